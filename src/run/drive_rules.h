#pragma once

#include "run/joystick.h"

#include <QString>

#include <cstdint>

namespace korvalo {

// What one tick makes of one joystick reading.
struct Drive {
    double dx = 0;
    float dy = 0;
    int16_t motorCode = 4;
    int16_t directionCode = 0;
    int16_t driveValue = 36;
};

// The stick's centre on both axes of the 0-65535 scale.
constexpr int32_t kStickCentre = 32728;

// dx and dy, the motor and direction codes and the drive value. A reading that no joystick
// answered drives as the stick at rest: a missing stick must never move the robot.
Drive driveFor(const JoystickReading& reading);

// "setv 31,2," followed by the drive value.
QString driveCommand(int16_t driveValue);

// Seconds from startSecond to now, both seconds of the day, counted across midnight: never
// negative, less than a day.
int32_t elapsedSeconds(int32_t now, int32_t startSecond);

}  // namespace korvalo
