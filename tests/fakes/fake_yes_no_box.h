#pragma once

#include "common/message_box.h"

#include <QStringList>

#include <functional>

namespace korvalo::test {

// Records every question in order and gives the set answer; onAsk runs while the "box" is open.
class FakeYesNoBox : public YesNoBox {
public:
    QStringList asked;
    bool answer = false;
    std::function<void(const QString&)> onAsk;

    bool ask(const QString& question) override
    {
        asked << question;
        if (onAsk)
            onAsk(question);
        return answer;
    }
};

}  // namespace korvalo::test
