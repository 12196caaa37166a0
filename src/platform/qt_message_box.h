#pragma once

#include "common/message_box.h"

class QWidget;

namespace korvalo {

// The real boxes: modal, one OK button, no icon, title "Korvalo".
class QtMessageBox final : public MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void show(const QString& text) override;

private:
    QWidget* m_parent = nullptr;
};

}  // namespace korvalo
