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

// How far an axis may stray from the centre, on the same scale, and still count as at rest: a
// game pad's dead zone, and the point from which a stick's reading wins over the drive keys.
constexpr uint32_t kStickDeadZone = 8000;

class Joystick {
public:
    virtual ~Joystick() = default;
    virtual JoystickReading read() = 0;
    // The name of the stick that read() uses, empty when there is none. Looks for sticks plugged
    // in or out since the last look, so a display can follow them between runs too.
    virtual QString name() { return {}; }
};

}  // namespace korvalo
