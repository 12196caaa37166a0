/*
 * Simulates a robot that takes command texts and answers with numbers, on no thread or timer of
 * its own. Simulated time moves only when update() runs: it catches up with the clock in fixed
 * steps, moving the pose by the wheel state and latching the finish. SendCommand() does that first
 * and then hands over to drive(), poll() or resetRun(), which rely on the state being current.
 * Wheel state outlives the command that set it, until another command, a closed port or the
 * fail-safe clears it.
 */
#include "sim/virtual_brick.h"

#include "common/error_record.h"
#include "common/errors.h"
#include "link/brick_vocabulary.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalo {

namespace {

// Its words for the operator, in Dutch; i18n/ holds their English.
struct Words {
    Q_DECLARE_TR_FUNCTIONS(VirtualBrick)
};

// A command text inside an error line: quoted, kept short, control characters made visible.
QString quoted(const QString& text)
{
    // A text of 40 characters stays whole; one of 41 becomes its first 37 plus three dots, so the
    // result never exceeds 40 between the quotes.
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

// A failure whose description would not fit the status box with the text in it: the text goes to
// standard error.
[[noreturn]] void fail(int32_t number, const QString& description, const QString& detail)
{
    writeFailureDetail(number, description, detail);
    fail(number, description);
}

}  // namespace

std::optional<WheelDrive> wheelDriveFor(int driveValue)
{
    const std::optional<brick::DriveCode> code = brick::decodeDrive(driveValue);
    if (!code)
        return std::nullopt;
    // Any direction code other than forward counts as reverse.
    const int sense = code->directionCode == brick::kDirectionForward ? 1 : -1;
    switch (code->motorCode) {
    case brick::kMotorRightOnly: return WheelDrive{0, sense};  // the robot swings to the left
    case brick::kMotorLeftOnly: return WheelDrive{sense, 0};
    case brick::kMotorBoth: return WheelDrive{sense, sense};
    // A value that decodes but names none of these motors is still a valid command: both wheels
    // stand still, and drive() accepts it rather than failing.
    default: return WheelDrive{0, 0};
    }
}

// Simulated time starts at the clock's present, so the first update() has no earlier time to catch
// up on. It is read through m_clock because the parameter has been moved from by then, which
// relies on m_clock being declared before m_simTime.
VirtualBrick::VirtualBrick(std::shared_ptr<SteadyClock> clock)
    : m_clock(std::move(clock)), m_simTime(m_clock->now())
{
}

void VirtualBrick::LocatePort(QString& portName)
{
    portName = brick::virtualBrickPort();
}

void VirtualBrick::OpenPort(QString portName)
{
    update();
    if (portName != brick::virtualBrickPort()) {
        fail(errors::kNoSuchPort,
             Words::tr("Die poort bestaat niet: de poort van de virtuele brick is \"%1\"").arg(brick::virtualBrickPort()),
             quoted(portName));
    }
    m_open = true;
}

void VirtualBrick::ClosePort()
{
    // Catching up comes before the wheels are cleared, so the distance driven until the close
    // still counts. Pose and finish survive the close.
    update();
    m_open = false;
    m_wheels = {};  // a robot must not drive on once its host has hung up
}

int32_t VirtualBrick::QueryInfo(int selector)
{
    update();
    if (selector == brick::kSelectorLinkStatus)
        return m_open ? brick::kStatusReady : brick::kStatusNotOpened;
    if (selector == brick::kSelectorBrickKind)
        return brick::kFirstBrickKind;
    fail(errors::kUnknownSelector,
         Words::tr("De virtuele brick heeft geen gegevens voor selector %1 (alleen %2 en %3)")
             .arg(selector)
             .arg(brick::kSelectorLinkStatus)
             .arg(brick::kSelectorBrickKind));
}

int32_t VirtualBrick::SendCommand(const QString& command, int32_t, int32_t,
                                  const std::optional<QVariant>&)
{
    // The time gone by belongs to the old wheel state, so it is simulated before the command can
    // change that state or read the sensor.
    update();
    if (!m_open) {
        fail(errors::kPortNotOpen,
             Words::tr("De poort van de virtuele brick is niet open: de opdracht is niet verstuurd"),
             quoted(command));
    }
    // A drive command with a bad value fails inside drive() with its own error and never reaches
    // the unknown-command failure below.
    if (const std::optional<QString> valueText = brick::driveValueText(command)) {
        drive(*valueText);
        return 0;
    }
    if (command == brick::pollCommand())
        return poll();
    if (command == brick::endCommand()) {
        resetRun();
        return 0;
    }
    if (brick::isBeepCommand(command))
        return 0;
    // The brick's program sets its inputs up at power-on as the set-up does, so that a brick
    // restarted during a run (the game sets the sensors up only at start-up) still reads.
    if (brick::sensorSetUpCommands().contains(command))
        return 0;
    fail(errors::kUnknownCommand, Words::tr("De virtuele brick kent deze opdracht niet"),
         quoted(command));
}

void VirtualBrick::SetBrickKind(int16_t kind)
{
    // The kind is only checked, not kept: QueryInfo() reports the first kind whatever is set here.
    if (!brick::isKnownBrickKind(kind)) {
        fail(errors::kUnsupportedKind,
             Words::tr("De virtuele brick kan niet rijden als bricktype %1 (alleen %2 tot %3)")
                 .arg(kind)
                 .arg(brick::kFirstBrickKind)
                 .arg(brick::kLastBrickKind));
    }
}

void VirtualBrick::SetLinkValueA(int value)
{
    checkLinkValue(QStringLiteral("A"), value);
}

void VirtualBrick::SetLinkValueB(int value)
{
    checkLinkValue(QStringLiteral("B"), value);
}

void VirtualBrick::checkLinkValue(const QString& which, int value)
{
    if (value < brick::kFirstLinkValue || value > brick::kLastLinkValue) {
        fail(errors::kLinkValueOutOfRange, Words::tr("Verbindingswaarde %1 %2 ligt buiten %3 tot %4")
                                               .arg(which)
                                               .arg(value)
                                               .arg(brick::kFirstLinkValue)
                                               .arg(brick::kLastLinkValue));
    }
}

void VirtualBrick::update()
{
    const std::chrono::nanoseconds now = m_clock->now();
    // Only whole steps are taken; a remainder shorter than kStep stays behind in m_simTime for the
    // next call, so frequent calls lose no time.
    while (m_simTime + kStep <= now) {
        // Tested before each step in simulated time, so a long gap between calls still stops the
        // robot about 300 ms after its last drive command, some 6 cm on at full speed, and not at
        // the end of the gap.
        if (m_simTime - m_lastDrive >= kFailSafe)
            m_wheels = {};
        // The integer division counts whole steps: 12 ms behind gives 2 steps, so m_simTime moves
        // 10 ms and 2 ms remain.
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

// Equal wheel speeds give a straight line, 0.1 cm per 5 ms step. With the right wheel alone, speed
// is 10 cm/s and turnRate 20 / 12, about 1.67 rad/s counter-clockwise.
void VirtualBrick::step(double seconds)
{
    // Taken before the pose changes: the finish test needs the nose's path over this step, since
    // the sensor crosses the line and not the axle.
    const QPointF noseBefore = nose();
    const double left = kWheelSpeed * m_wheels.left;
    const double right = kWheelSpeed * m_wheels.right;
    const double speed = (left + right) / 2;
    const double turnRate = (right - left) / kWheelBase;
    // Midpoint heading keeps the arc of a one-wheel turn close to the true circle.
    const double heading = m_pose.heading + turnRate * seconds / 2;
    m_pose.x += speed * std::cos(heading) * seconds;
    m_pose.y += speed * std::sin(heading) * seconds;
    // Wraps the heading into -pi to pi, so 3.2 becomes about -3.08 and long turning does not let
    // it grow.
    m_pose.heading = std::remainder(m_pose.heading + turnRate * seconds, 2 * std::numbers::pi);
    if (m_course.crossesFinish(noseBefore, nose()))
        m_finished = true;
}

void VirtualBrick::drive(const QString& valueText)
{
    // At most nine digits keeps the value within an int (999999999 fits), so toInt() cannot
    // overflow. Signs, spaces and non-ASCII digits are refused too.
    const bool digitsOnly = !valueText.isEmpty() && valueText.size() <= 9
                            && std::all_of(valueText.begin(), valueText.end(),
                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly) {
        fail(errors::kMalformedCommand,
             Words::tr("Onjuiste rijopdracht: na \"%1\" moet een decimale rijwaarde staan")
                 .arg(brick::drivePrefix()),
             quoted(brick::drivePrefix() + valueText));
    }
    const int value = valueText.toInt();
    const std::optional<WheelDrive> wheels = wheelDriveFor(value);
    if (!wheels) {
        fail(errors::kBadDriveValue,
             Words::tr("Rijwaarde %1 is niet een van 33 tot 36 of 49 tot 52").arg(value));
    }
    // Reached only by a valid value: a refused one leaves the previous wheels and their fail-safe
    // time as they were. Each accepted command restarts the 300 ms, so steady driving needs
    // repeated commands.
    m_wheels = *wheels;
    m_lastDrive = m_clock->now();
}

int32_t VirtualBrick::poll()
{
    const int base = m_course.isLight(nose()) ? kTrackReading : kFloorReading;
    // With noise of up to 3 the track reads 59 to 65 and the floor 13 to 19; the clamp matters
    // only if those constants move near the ends.
    const int reading = std::clamp(base + noise(), 1, 100);
    return brick::encodePoll({reading, m_finished});
}

// The noise sequence is not restarted, so a second run continues it, and the port stays open.
void VirtualBrick::resetRun()
{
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
    // The remainder is 0 to 6, shifted to -3 to 3. The cast comes before the subtraction because
    // an unsigned result would wrap instead of going negative.
    return static_cast<int>(m_noiseState % (2 * kNoise + 1)) - kNoise;
}

}  // namespace korvalo
