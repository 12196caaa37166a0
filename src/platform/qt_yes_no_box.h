#pragma once

#include "common/message_box.h"

class QWidget;

namespace korvalo {

// The real yes/no question: modal, "Ja" and "Nee" with "Nee" the default and the Escape answer,
// no icon, title "Korvalo".
class QtYesNoBox final : public YesNoBox {
public:
    explicit QtYesNoBox(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    bool ask(const QString& question) override;

private:
    QWidget* m_parent = nullptr;
};

}  // namespace korvalo
