#pragma once

#include "common/message_box.h"

#include <QStringList>

#include <functional>

namespace korvalo::test {

// Records the text of every box in order; onShow runs while the "box" is open.
class FakeMessageBox : public MessageBox {
public:
    QStringList shown;
    std::function<void(const QString&)> onShow;

    void show(const QString& text) override
    {
        shown << text;
        if (onShow)
            onShow(text);
    }
};

}  // namespace korvalo::test
