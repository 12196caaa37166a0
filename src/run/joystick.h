#pragma once

#include <QString>

#include <cstdint>

namespace korvalo {

// One reading of joystick 1 on the 0-65535 scale of the classic joystick interface.
struct JoystickReading {
    uint32_t x = 0;
    uint32_t y = 0;
    bool answered = false;  // false: no joystick answered, x and y are 0
};

class Joystick {
public:
    virtual ~Joystick() = default;
    virtual JoystickReading read() = 0;
    // The name of the stick that read() uses, empty when there is none. Looks for sticks plugged
    // in or out since the last look, so a display can follow them between runs too.
    virtual QString name() { return {}; }
};

}  // namespace korvalo
