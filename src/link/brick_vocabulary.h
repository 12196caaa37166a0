#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The brick's language: every command text the game sends, the information selectors, the link
// status codes, the brick kinds, the link value, and the drive value with its encoding and decoding.
// Both sides of the link (the game and the bricks that answer it) take their words from here.
namespace korvalo::brick {

// QueryInfo selectors
constexpr int kSelectorLinkStatus = 3;
constexpr int kSelectorBrickKind = 6;

// Link status codes (selector 3)
constexpr int32_t kStatusDownloading = 0;
constexpr int32_t kStatusReady = 1;
constexpr int32_t kStatusNotOpened = 3;
constexpr int32_t kStatusNoTower = 4;
constexpr int32_t kStatusBadTower = 5;
constexpr int32_t kStatusNoBrick = 6;
constexpr int32_t kStatusNoFirmware = 7;
constexpr int32_t kStatusBadBattery = 8;
constexpr int32_t kStatusBadComms = 11;
constexpr int32_t kStatusBusy = 12;

// The text shown for a link status code.
QString linkStatusText(int32_t code);

// Brick kinds the game can drive; kind 5 beeps differently from the others.
constexpr int32_t kFirstBrickKind = 5;
constexpr int32_t kLastBrickKind = 7;
constexpr bool isKnownBrickKind(int32_t kind)
{
    return kind >= kFirstBrickKind && kind <= kLastBrickKind;
}

// What SetLinkValueA and SetLinkValueB are given, and what a brick accepts.
constexpr int kLinkValue = 2400;
constexpr int kFirstLinkValue = 1;
constexpr int kLastLinkValue = 65535;

// The port name under which the built-in virtual brick is driven.
QString virtualBrickPort();

// Command texts. Every command goes out with second argument kCommandArg2 and third argument 0,
// except the beep, which goes out with 0 and 0.
constexpr int32_t kCommandArg2 = 2;
QString pollCommand();  // the answer is the poll value
QString endCommand();   // ends a run: the robot stops and is ready for the next one
// The beep of the brick check for a ready brick of the given kind.
QString beepCommand(int32_t kind);
// Is the text one of the beeps?
bool isBeepCommand(const QString& command);
// The six sensor set-up commands, in the order they are sent.
const QStringList& sensorSetUpCommands();

// The poll value: the light reading, plus kFinishOffset once the brick has crossed the finish. A value
// of 0 or less carries no reading. A reading under the penalty threshold costs points.
constexpr int32_t kFinishOffset = 101;
struct Poll {
    int32_t reading = 0;
    bool finished = false;
    friend bool operator==(const Poll&, const Poll&) = default;
};
int32_t encodePoll(Poll poll);
// Nothing for a value that carries no reading.
std::optional<Poll> decodePoll(int32_t pollValue);
constexpr bool costsPenalty(int32_t reading, int32_t penaltyThreshold)
{
    return reading < penaltyThreshold;
}
// What one poll that costsPenalty adds to the run's points.
constexpr double kPenaltyPoints = 10;

// The drive value: 32 + motor code + 8 x direction code.
// Motor codes: 1 only the right wheel (a swing to the left), 2 only the left wheel, 3 both, 4 none.
// Direction codes: 2 forward, 0 backward.
struct DriveCode {
    int16_t motorCode = 4;
    int16_t directionCode = 0;
    friend bool operator==(const DriveCode&, const DriveCode&) = default;
};
constexpr int16_t kMotorRightOnly = 1;
constexpr int16_t kMotorLeftOnly = 2;
constexpr int16_t kMotorBoth = 3;
constexpr int16_t kMotorNone = 4;
constexpr int16_t kDirectionBackward = 0;
constexpr int16_t kDirectionForward = 2;

int16_t encodeDrive(DriveCode code);
// Nothing for a value that no motor and direction code make.
std::optional<DriveCode> decodeDrive(int value);

// The drive command: its prefix, then the drive value in decimal.
QString drivePrefix();
QString driveCommand(int16_t driveValue);
// The text after the drive command's prefix when the command is one, else nothing.
std::optional<QString> driveValueText(const QString& command);

}  // namespace korvalo::brick
