#include "run/drive_rules.h"

#include "common/clock.h"

namespace korvalo {

namespace {
constexpr double kScale = 100;
constexpr double kTurnLimit = 150;
constexpr float kDriveLimit = 50;
}  // namespace

Drive driveFor(const JoystickReading& reading)
{
    const int64_t x = reading.answered ? reading.x : kStickCentre;
    const int64_t y = reading.answered ? reading.y : kStickCentre;
    Drive drive;
    drive.dx = static_cast<double>(x - kStickCentre) / kScale;
    drive.dy = static_cast<float>(static_cast<double>(kStickCentre - y) / kScale);

    drive.directionCode = 0;
    if (drive.dx > kTurnLimit)
        drive.motorCode = 2;
    else if (drive.dx < -kTurnLimit)
        drive.motorCode = 1;
    else
        drive.motorCode = 3;
    if (drive.dy < -kDriveLimit)
        drive.directionCode = 0;
    else if (drive.dy > kDriveLimit)
        drive.directionCode = 2;
    else
        drive.motorCode = 4;
    drive.driveValue = static_cast<int16_t>(drive.motorCode + 8 * drive.directionCode + 32);
    return drive;
}

QString driveCommand(int16_t driveValue)
{
    return QStringLiteral("setv 31,2,") + QString::number(driveValue);
}

int32_t elapsedSeconds(int32_t now, int32_t startSecond)
{
    const int64_t difference = (static_cast<int64_t>(now) - startSecond) % kSecondsPerDay;
    return static_cast<int32_t>(difference < 0 ? difference + kSecondsPerDay : difference);
}

}  // namespace korvalo
