#pragma once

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
};

}  // namespace korvalo
