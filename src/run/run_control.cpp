#include "run/run_control.h"

#include "brick/brick_check.h"
#include "brick/brick_link.h"
#include "common/clock.h"
#include "common/error_record.h"
#include "common/number_text.h"
#include "run/drive_rules.h"
#include "run/joystick.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace korvalo {

namespace {

constexpr int32_t kFinishAbove = 101;
constexpr double kPenaltyPoints = 10;

// Holds ticks off for as long as it lives; a handler that finds the flag set does not run.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

RunControl::RunControl(RunControls controls, BrickContext context, Joystick& joystick,
                       const Clock& clock, std::function<void()> finishRun)
    : m_controls(controls),
      m_context(context),
      m_joystick(joystick),
      m_clock(clock),
      m_finishRun(std::move(finishRun))
{
}

void RunControl::StartRun()
{
    if (m_controls.Text3->text().isEmpty() || m_controls.Text4->text().isEmpty()
        || m_controls.Text5->text().isEmpty()) {
        m_context.messages.show(QStringLiteral("geef eerst naam en volledig adres"));
        return;
    }
    m_controls.TmrRefresh->start();
    m_controls.LblPunt->setText(QStringLiteral("0"));
    m_context.state.startSecond = secondOfDay(m_clock);
    m_controls.CmdStart->hide();
}

void RunControl::RefreshTick()
{
    if (m_busy)
        return;
    const BusyGuard guard(m_busy);
    try {
        JoystickReading reading = m_joystick.read();
        if (!reading.answered)
            reading.x = reading.y = 0;
        m_controls.TxtX->setText(integerText(reading.x));
        m_controls.TxtY->setText(integerText(reading.y));

        const Drive drive = driveFor(reading);
        m_controls.TxtDX->setText(floatText(drive.dx));
        m_controls.TxtDY->setText(floatText(drive.dy));
        m_controls.Text1->setText(integerText(drive.motorCode));
        m_controls.Text2->setText(integerText(drive.directionCode));

        const int32_t elapsed = elapsedSeconds(secondOfDay(m_clock), m_context.state.startSecond);
        m_controls.LblTijd->setText(integerText(elapsed));

        m_context.state.brickLink->SendCommand(driveCommand(drive.driveValue), 2, 0);
        PollBrick();
    } catch (const Failure&) {
        // The failure itself is not shown: the brick check tells what state the brick is in.
        CheckBrick(m_context);
    }
}

void RunControl::PollBrick()
{
    const int32_t pollValue = m_context.state.brickLink->SendCommand(
        QStringLiteral("poll 0,21"), 2, 0, std::optional<QVariant>(QVariant()));
    m_controls.Text6->setText(integerText(pollValue));
    if (pollValue <= 0)
        return;
    int32_t tested = pollValue;
    if (pollValue > kFinishAbove) {
        if (m_finishRun)
            m_finishRun();
        tested = pollValue - kFinishAbove;
    }
    if (tested < m_context.state.penaltyThreshold)
        chargePenalty();
}

void RunControl::chargePenalty()
{
    const QString caption = m_controls.LblPunt->text();
    const std::optional<double> points = strictNumber(caption);
    if (!points) {
        throw Failure(kPointsNotANumberError,
                      QStringLiteral("Penalty points \"%1\" are not a number").arg(caption));
    }
    m_controls.LblPunt->setText(floatText(*points + kPenaltyPoints));
}

void RunControl::Text6_Click()
{
    const std::optional<double> value = strictNumber(m_controls.Text6->text());
    if (!value)
        return;
    if (const std::optional<int16_t> threshold = toInt16(*value))
        m_context.state.penaltyThreshold = *threshold;
}

void RunControl::runBetweenTicks(const std::function<void()>& handler)
{
    if (m_busy) {
        handler();
        return;
    }
    const BusyGuard guard(m_busy);
    handler();
}

}  // namespace korvalo
