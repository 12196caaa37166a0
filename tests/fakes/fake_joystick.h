#pragma once

#include "run/joystick.h"

#include <functional>

namespace korvalo::test {

// A stick that gives what the test sets; onRead runs before each reading is given (a test can
// move a clock there, or change the reading).
class FakeJoystick : public Joystick {
public:
    JoystickReading reading{32728, 32728, true};
    std::function<void(JoystickReading&)> onRead;
    int reads = 0;
    QString stickName;

    JoystickReading read() override
    {
        ++reads;
        if (onRead)
            onRead(reading);
        return reading;
    }
    QString name() override { return stickName; }
};

}  // namespace korvalo::test
