/*
 * Turns one joystick reading into motor and direction codes and the drive value built from them.
 * The distance from the centre is scaled down by 100 on each axis; x then picks the motors and y
 * the direction.
 */
#include "run/drive_rules.h"

#include "common/clock.h"

namespace korvalo {

namespace {
constexpr double kScale = 100;
// In scaled units: x above 47728 (32728 + 15000) or below 17728 counts as a turn.
constexpr double kTurnLimit = 150;
constexpr float kDriveLimit = 50;
}  // namespace

Drive driveFor(const JoystickReading& reading)
{
    // Signed 64-bit values, because an unsigned difference would wrap round below the centre.
    const int64_t x = reading.answered ? reading.x : kStickCentre;
    const int64_t y = reading.answered ? reading.y : kStickCentre;
    Drive drive;
    drive.dx = static_cast<double>(x - kStickCentre) / kScale;
    drive.dy = static_cast<float>(static_cast<double>(kStickCentre - y) / kScale);

    brick::DriveCode& code = drive.code;
    code.directionCode = brick::kDirectionBackward;
    if (drive.dx > kTurnLimit)
        code.motorCode = brick::kMotorLeftOnly;
    else if (drive.dx < -kTurnLimit)
        code.motorCode = brick::kMotorRightOnly;
    else
        code.motorCode = brick::kMotorBoth;
    // Y within 5000 of the centre overrules the motor choice above: x 65535 with y 32728 gives
    // kMotorNone.
    if (drive.dy < -kDriveLimit)
        code.directionCode = brick::kDirectionBackward;
    else if (drive.dy > kDriveLimit)
        code.directionCode = brick::kDirectionForward;
    else
        code.motorCode = brick::kMotorNone;
    drive.driveValue = brick::encodeDrive(code);
    return drive;
}

}  // namespace korvalo
