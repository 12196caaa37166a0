/*
 * Turns the brick's codes and values into text or numbers and back, so that the game and whatever
 * answers it share one spelling. Poll and drive values each have an encoder and a decoder that
 * must change together. The decoders return nothing for values outside their rules. No function
 * here changes shared state.
 */
#include "link/brick_vocabulary.h"

namespace korvalo::brick {

QString linkStatusText(int32_t code)
{
    switch (code) {
    case kStatusDownloading: return QStringLiteral("Downloading");
    case kStatusReady: return QStringLiteral("Ready");
    case kStatusNotOpened: return QStringLiteral("Not opened");
    case kStatusNoTower: return QStringLiteral("No tower");
    case kStatusBadTower: return QStringLiteral("Bad tower");
    case kStatusNoBrick: return QStringLiteral("No brick");
    case kStatusNoFirmware: return QStringLiteral("No firmware");
    case kStatusBadBattery: return QStringLiteral(" bad battery");
    case kStatusBadComms: return QStringLiteral("Bad comms");
    case kStatusBusy: return QStringLiteral("Busy");
    default:
        // A code that is not negative gets a second space where the minus sign would stand: 9
        // gives "Status:  9", -1 gives "Status: -1".
        return QStringLiteral("Status: ") + (code >= 0 ? QStringLiteral(" ") : QString())
               + QString::number(code);
    }
}

QString virtualBrickPort()
{
    return QStringLiteral("virtual brick");
}

QString pollCommand()
{
    return QStringLiteral("poll 0,21");
}

QString endCommand()
{
    return QStringLiteral("out 1,7");
}

QString beepCommand(int32_t kind)
{
    return kind == kFirstBrickKind ? QStringLiteral("sound 25") : QStringLiteral("sound 3");
}

bool isBeepCommand(const QString& command)
{
    // Two comparisons cover every kind, since beepCommand gives all kinds but the first the same
    // text.
    return command == beepCommand(kFirstBrickKind) || command == beepCommand(kLastBrickKind);
}

const QStringList& sensorSetUpCommands()
{
    static const QStringList commands = {
        QStringLiteral("sent 0,1"),   QStringLiteral("sent 1,3"),   QStringLiteral("sent 2,1"),
        QStringLiteral("senm 0,1,0"), QStringLiteral("senm 1,4,0"), QStringLiteral("senm 2,1,0"),
    };
    return commands;
}

int32_t encodePoll(Poll poll)
{
    return poll.reading + (poll.finished ? kFinishOffset : 0);
}

std::optional<Poll> decodePoll(int32_t pollValue)
{
    if (pollValue <= 0)
        return std::nullopt;
    // The offset itself still counts as a plain reading: 101 gives 101 unfinished, 102 gives 1
    // finished.
    if (pollValue > kFinishOffset)
        return Poll{pollValue - kFinishOffset, true};
    return Poll{pollValue, false};
}

int16_t encodeDrive(DriveCode code)
{
    return static_cast<int16_t>(32 + code.motorCode + 8 * code.directionCode);
}

std::optional<DriveCode> decodeDrive(int value)
{
    // Undoes encodeDrive: 51 leaves 19, so motor 3 and direction 2. 43 leaves 11, whose direction
    // 1 is refused.
    const int code = value - 32;
    const int motor = code % 8;
    const int direction = code / 8;
    if (code < 0 || motor < kMotorRightOnly || motor > kMotorNone
        || (direction != kDirectionBackward && direction != kDirectionForward))
        return std::nullopt;
    return DriveCode{static_cast<int16_t>(motor), static_cast<int16_t>(direction)};
}

QString drivePrefix()
{
    return QStringLiteral("setv 31,2,");
}

QString driveCommand(int16_t driveValue)
{
    return drivePrefix() + QString::number(driveValue);
}

std::optional<QString> driveValueText(const QString& command)
{
    const QString prefix = drivePrefix();
    if (!command.startsWith(prefix))
        return std::nullopt;
    // The rest is returned unchecked, and is empty for the bare prefix; the caller must still
    // parse it.
    return command.mid(prefix.size());
}

}  // namespace korvalo::brick
