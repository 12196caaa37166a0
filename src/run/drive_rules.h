#pragma once

#include "link/brick_vocabulary.h"
#include "run/joystick.h"

#include <cstdint>

namespace korvalo {

// What one tick makes of one joystick reading.
struct Drive {
    double dx = 0;
    float dy = 0;
    brick::DriveCode code;
    int16_t driveValue = brick::encodeDrive({});
};

// The stick's centre on both axes of the 0-65535 scale.
constexpr int32_t kStickCentre = 32728;

// dx and dy, the motor and direction codes and the drive value. A reading that no joystick
// answered drives as the stick at rest: a missing stick must never move the robot.
Drive driveFor(const JoystickReading& reading);

}  // namespace korvalo
