/*
 * Simulates a robot on the course and answers link calls for it. No timer runs: opening, closing,
 * querying and sending first bring the simulation up to the clock through update(). A drive
 * command sets the wheel directions, update() moves the pose in fixed steps, and a poll turns the
 * nose position into a reading that also carries the finish flag. A reset puts the robot back at
 * the start and clears that flag.
 */
#include "brick/virtual_brick.h"

#include "common/error_record.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalo {

namespace {

const QString kDrivePrefix = QStringLiteral("setv 31,2,");

// A command text inside an error line: quoted, kept short, control characters made visible.
QString quoted(const QString& text)
{
    // Longer text is cut to 37 characters plus three dots, which makes 40 again.
    QString shown = text.size() > 40 ? text.left(37) + QStringLiteral("...") : text;
    for (QChar& c : shown) {
        if (!c.isPrint())
            c = u'?';
    }
    return u'"' + shown + u'"';
}

[[noreturn]] void fail(int32_t number, const QString& description)
{
    throw Failure(number, description);
}

}  // namespace

std::optional<WheelDrive> wheelDriveFor(int driveValue)
{
    // The value less 32 holds the motor choice in its low three bits and the direction above them.
    // 51 gives 19, so motor 3 and direction 2: both wheels forward. 33 gives motor 1 and direction
    // 0: the right wheel backward. 41 gives direction 1 and is refused.
    const int code = driveValue - 32;
    const int motor = code % 8;
    const int direction = code / 8;
    if (code < 0 || motor < 1 || motor > 4 || (direction != 0 && direction != 2))
        return std::nullopt;
    const int sense = direction == 2 ? 1 : -1;
    switch (motor) {
    case 1: return WheelDrive{0, sense};  // only the right wheel: the robot swings to the left
    case 2: return WheelDrive{sense, 0};
    case 3: return WheelDrive{sense, sense};
    default: return WheelDrive{0, 0};
    }
}

// The time is read through m_clock because the parameter has been moved from, so m_clock must be
// declared before m_simTime. Starting at the present keeps the first update() from simulating
// earlier time.
VirtualBrick::VirtualBrick(std::shared_ptr<SteadyClock> clock)
    : m_clock(std::move(clock)), m_simTime(m_clock->now())
{
}

QString VirtualBrick::portLabel()
{
    return QStringLiteral("virtual brick");
}

void VirtualBrick::LocatePort(QString& portName)
{
    portName = portLabel();
}

void VirtualBrick::OpenPort(QString portName)
{
    update();
    // A wrong name throws without touching m_open, so a port that was open stays open.
    if (portName != portLabel()) {
        fail(kNoSuchPortError, QStringLiteral("No port named %1: the virtual brick's port is \"%2\"")
                                   .arg(quoted(portName), portLabel()));
    }
    m_open = true;
}

void VirtualBrick::ClosePort()
{
    // Moves the robot up to this moment while the wheels still have their old setting; clearing
    // them first would lose that stretch.
    update();
    m_open = false;
    m_wheels = {};  // a robot must not drive on once its host has hung up
}

int32_t VirtualBrick::QueryInfo(int selector)
{
    update();
    switch (selector) {
    // These are the codes that linkStatusText shows as "Ready" and "Not opened".
    case 3: return m_open ? 1 : 3;
    case 6: return 5;
    default:
        fail(kUnknownSelectorError,
             QStringLiteral("The virtual brick has no information for selector %1 (only 3 and 6)")
                 .arg(selector));
    }
}

int32_t VirtualBrick::SendCommand(const QString& command, int32_t, int32_t,
                                  const std::optional<QVariant>&)
{
    // The time already passed belongs to the previous drive setting, so it is simulated before the
    // command can change the wheels.
    update();
    if (!m_open) {
        fail(kPortNotOpenError,
             QStringLiteral("The virtual brick's port is not open: %1 was not sent").arg(quoted(command)));
    }
    if (command.startsWith(kDrivePrefix)) {
        drive(command.mid(kDrivePrefix.size()));
        return 0;
    }
    if (command == QLatin1String("poll 0,21"))
        return poll();
    if (command == QLatin1String("out 1,7")) {
        resetRun();
        return 0;
    }
    if (command == QLatin1String("sound 25") || command == QLatin1String("sound 3"))
        return 0;
    if (command.startsWith(QLatin1String("sent ")) || command.startsWith(QLatin1String("senm "))) {
        configureSensor(command);
        return 0;
    }
    fail(kUnknownCommandError,
         QStringLiteral("The virtual brick does not know the command %1").arg(quoted(command)));
}

void VirtualBrick::SetBrickKind(int16_t kind)
{
    if (kind < 5 || kind > 7) {
        fail(kUnsupportedKindError,
             QStringLiteral("The virtual brick cannot be driven as brick kind %1 (only 5, 6 and 7)")
                 .arg(kind));
    }
}

void VirtualBrick::SetLinkValueA(int value)
{
    if (value < 1 || value > 65535)
        fail(kLinkValueError, QStringLiteral("Link value A %1 is outside 1 to 65535").arg(value));
}

void VirtualBrick::SetLinkValueB(int value)
{
    if (value < 1 || value > 65535)
        fail(kLinkValueError, QStringLiteral("Link value B %1 is outside 1 to 65535").arg(value));
}

void VirtualBrick::update()
{
    const std::chrono::nanoseconds now = m_clock->now();
    // Only whole steps are taken; the rest stays between m_simTime and now for the next call, so
    // frequent calls lose no time.
    while (m_simTime + kStep <= now) {
        // Without a new drive command for kFailSafe the wheels stop, so a host must repeat its
        // command to keep driving; polling does not extend the time.
        if (m_simTime - m_lastDrive >= kFailSafe)
            m_wheels = {};
        // The jump below is rounded down to whole steps: with 2.7 steps outstanding it advances 2
        // and leaves 0.7.
        if (m_wheels == WheelDrive{}) {
            // Nothing moves until the next command: skip the idle steps at once.
            m_simTime += (now - m_simTime) / kStep * kStep;
            break;
        }
        step(std::chrono::duration<double>(kStep).count());
        m_simTime += kStep;
    }
}

QPointF VirtualBrick::nose() const
{
    return {m_pose.x + kNoseOffset * std::cos(m_pose.heading),
            m_pose.y + kNoseOffset * std::sin(m_pose.heading)};
}

void VirtualBrick::step(double seconds)
{
    // Must be taken before the pose changes: the finish test needs the nose at both ends of the
    // step.
    const QPointF noseBefore = nose();
    const double left = kWheelSpeed * m_wheels.left;
    const double right = kWheelSpeed * m_wheels.right;
    const double speed = (left + right) / 2;
    // Equal wheels give 0, a straight line; the right wheel alone running forward gives a positive
    // rate, so the heading grows.
    const double turnRate = (right - left) / kWheelBase;
    // Midpoint heading keeps the arc of a one-wheel turn close to the true circle.
    const double heading = m_pose.heading + turnRate * seconds / 2;
    m_pose.x += speed * std::cos(heading) * seconds;
    m_pose.y += speed * std::sin(heading) * seconds;
    // The remainder keeps the heading between -pi and pi however long the robot turns.
    m_pose.heading = std::remainder(m_pose.heading + turnRate * seconds, 2 * std::numbers::pi);
    // The flag is only set here, never cleared, so driving on past the line keeps the run finished
    // until resetRun().
    if (m_course.crossesFinish(noseBefore, nose()))
        m_finished = true;
}

void VirtualBrick::drive(const QString& valueText)
{
    // Nine digits at most, so the largest value, 999999999, fits an int and toInt() cannot
    // overflow. Signs and spaces are refused as well.
    const bool digitsOnly = !valueText.isEmpty() && valueText.size() <= 9
                            && std::all_of(valueText.begin(), valueText.end(),
                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly) {
        fail(kMalformedCommandError,
             QStringLiteral("Malformed drive command %1: a decimal drive value must follow \"%2\"")
                 .arg(quoted(kDrivePrefix + valueText), kDrivePrefix));
    }
    const int value = valueText.toInt();
    const std::optional<WheelDrive> wheels = wheelDriveFor(value);
    if (!wheels) {
        fail(kDriveValueError,
             QStringLiteral("Drive value %1 is not one of 33 to 36 or 49 to 52").arg(value));
    }
    // Set only after the value has passed every check, so a refused command neither changes the
    // wheels nor renews the fail-safe time.
    m_wheels = *wheels;
    m_lastDrive = m_clock->now();
}

void VirtualBrick::configureSensor(const QString& command)
{
    struct SetUp {
        const char* text;
        int input;
        int* setting;
        int value;
    };
    // Each row names the one array element its command sets. The whole text must match, so "sent
    // 0,2" falls through to the failure although its prefix was accepted.
    const SetUp known[] = {
        {"sent 0,1", 0, m_sensorType, 1},   {"sent 1,3", 1, m_sensorType, 3},
        {"sent 2,1", 2, m_sensorType, 1},   {"senm 0,1,0", 0, m_sensorMode, 1},
        {"senm 1,4,0", 1, m_sensorMode, 4}, {"senm 2,1,0", 2, m_sensorMode, 1},
    };
    for (const SetUp& s : known) {
        if (command == QLatin1String(s.text)) {
            s.setting[s.input] = s.value;
            return;
        }
    }
    fail(kUnknownCommandError,
         QStringLiteral("The virtual brick does not know the sensor set-up %1").arg(quoted(command)));
}

int32_t VirtualBrick::poll()
{
    const int base = m_course.isLight(nose()) ? kTrackReading : kFloorReading;
    const int reading = std::clamp(base + noise(), 1, 100);
    // The clamped reading is 1 to 100, and a finished run adds 101, giving 102 to 201. The ranges
    // do not overlap, so one number carries both facts: 40 becomes 141.
    return reading + (m_finished ? 101 : 0);
}

void VirtualBrick::resetRun()
{
    // Stops the wheels as well, so the robot waits at the start for a new drive command. The noise
    // sequence is not restarted.
    m_wheels = {};
    m_pose = m_course.startPose();
    m_finished = false;
}

int VirtualBrick::noise()
{
    // xorshift32: cheap, and the same sequence every time for the same calls.
    m_noiseState ^= m_noiseState << 13;
    m_noiseState ^= m_noiseState >> 17;
    m_noiseState ^= m_noiseState << 5;
    // The remainder runs from 0 to 2 * kNoise, and the subtraction centres it: a kNoise of 3 would
    // give -3 to 3. The state must never start at 0, from which xorshift cannot leave.
    return static_cast<int>(m_noiseState % (2 * kNoise + 1)) - kNoise;
}

}  // namespace korvalo
