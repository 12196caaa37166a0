/*
 * Runs a game from its start to the saved score. While the timer is active, RefreshTick reads the
 * joystick, sends the drive command and calls PollBrick, whose answer can charge points or end the
 * run through FinishRun. The active timer is what marks a run as going, and m_busy keeps a second
 * tick out while one is at work. Entries that could not be saved stay in m_unsaved for a later
 * attempt.
 */
#include "run/run_control.h"

#include "common/clock.h"
#include "common/error_record.h"
#include "common/number_text.h"
#include "link/brick_link.h"
#include "link/brick_vocabulary.h"
#include "run/brick_check.h"
#include "run/drive_rules.h"
#include "run/joystick.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"
#include "scores/score_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace korvalo {

namespace {

constexpr double kPenaltyPoints = 10;

// Holds ticks off for as long as it lives; a handler that finds the flag set does not run.
class BusyGuard {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    // Clears the flag instead of restoring its old value, so a guard may only be made while the
    // flag is clear; a nested one would let ticks in too early.
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

// Writes a box only when its text changes: QLineEdit repaints (and tells an accessibility
// client) on every setText, even of the text it already shows, and most boxes keep theirs from
// one tick to the next. A label already skips an unchanged text by itself.
void showText(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

}  // namespace

RunControl::RunControl(FormControls controls, GameState& state, MessageBox& messages,
                       Joystick& joystick, const Clock& clock, ScoreList& scores,
                       ScoreLocation scoreLocation, const SteadyClock& steadyClock)
    : m_controls(controls),
      m_state(state),
      m_messages(messages),
      m_joystick(joystick),
      m_clock(clock),
      m_scores(scores),
      m_scoreLocation(std::move(scoreLocation)),
      m_stopwatch(steadyClock)
{
}

void RunControl::StartRun()
{
    // Checked before anything changes, so a refused start leaves the timer, the points and the
    // start time as they were.
    if (m_controls.Text3->text().isEmpty() || m_controls.Text4->text().isEmpty()
        || m_controls.Text5->text().isEmpty()) {
        m_messages.show(QStringLiteral("geef eerst naam en volledig adres"));
        return;
    }
    m_controls.TmrRefresh->start();
    m_state.points = 0;
    showPoints();
    // Read once, so that startSecond and the stopwatch begin from the same moment.
    const QTime now = m_clock.currentTime();
    m_state.startSecond = secondOfDay(now);
    m_stopwatch.start(now.msec());
    emit runningChanged(true);
    m_controls.CmdStart->hide();
}

void RunControl::RefreshTick()
{
    // The timer can fire again if events are handled while a tick is still at work; that tick is
    // dropped, not queued.
    if (m_busy)
        return;
    const BusyGuard guard(m_busy);
    try {
        JoystickReading reading = m_joystick.read();
        // Shown as 0, 0, but answered stays false, so driveFor still takes the stick as centred.
        if (!reading.answered)
            reading.x = reading.y = 0;
        m_lastReading = reading;
        showText(m_controls.TxtX, integerText(reading.x));
        showText(m_controls.TxtY, integerText(reading.y));

        const Drive drive = driveFor(reading);
        showText(m_controls.TxtDX, floatText(drive.dx));
        showText(m_controls.TxtDY, floatText(drive.dy));
        showText(m_controls.Text1, integerText(drive.code.motor));
        showText(m_controls.Text2, integerText(drive.code.direction));

        // Must be set before PollBrick, since FinishRun works out the score from it.
        m_state.elapsedSeconds = m_stopwatch.seconds();
        m_controls.LblTijd->setText(integerText(m_state.elapsedSeconds));

        m_state.brickLink->SendCommand(brick::driveCommand(drive.driveValue), brick::kCommandArg2, 0);
        // Inside the try, so a failed poll, or a failed save that FinishRun passes on, also ends
        // in CheckBrick.
        PollBrick();
    } catch (const Failure&) {
        // The failure itself is not shown: the brick check tells what state the brick is in.
        CheckBrick(brickContext());
    }
}

void RunControl::PollBrick()
{
    const int32_t pollValue = m_state.brickLink->SendCommand(
        brick::pollCommand(), brick::kCommandArg2, 0, std::optional<QVariant>(QVariant()));
    showText(m_controls.Text6, integerText(pollValue));
    emit brickPolled(m_lastReading, pollValue);
    if (pollValue <= 0)
        return;
    int32_t tested = pollValue;
    // A value above the offset tells of the finish and carries a reading too: kFinishOffset + 20
    // finishes the run and leaves 20 to test, which is below the start threshold of 34.
    if (pollValue > brick::kFinishOffset) {
        FinishRun();
        tested = pollValue - brick::kFinishOffset;
    }
    // Strictly below: with a threshold of 34, a reading of 33 costs 10 points and 34 costs none.
    if (tested < m_state.penaltyThreshold) {
        m_state.points += kPenaltyPoints;
        showPoints();
        emit pointsCharged(m_state.points);
    }
}

void RunControl::FinishRun()
{
    // If this throws, nothing has been scored and the timer still runs, so the run goes on.
    m_state.brickLink->SendCommand(brick::endCommand(), brick::kCommandArg2, 0);

    const int16_t score = runScore(m_state.elapsedSeconds, m_state.points);
    const QString text = scoreText(score);
    // Has to come before the add below, after which the last entry could be this run's own.
    if (beatsLastEntry(text, m_scores.lastEntry()))
        m_messages.show(QStringLiteral("gefeliciteerd je bent de nieuwe topscorer"));

    FinishedRun finished{ScoreEntry(text, m_controls.Text3->text(), m_controls.Text4->text(),
                                    m_controls.Text5->text()),
                         score, 0};
    finished.row = m_scores.add(finished.entry).position;
    // The run is closed before the save is tried, so a failed save still leaves the form ready for
    // the next start.
    m_controls.TmrRefresh->stop();
    m_controls.CmdStart->show();
    emit runningChanged(false);

    try {
        SaveScores(m_scores, m_scoreLocation);
        // The whole list is saved, not just this entry, so one success also settles the runs whose
        // save failed earlier.
        m_unsaved.clear();
    } catch (const Failure& failure) {
        // The tick that ran the finish drops the failure; without this box a lost result would
        // go unnoticed.
        m_unsaved << finished.entry;
        m_messages.show(unsavedScoresText(failure.record().description, m_unsaved, false));
        // Emitted here as well because the throw skips the emit at the end.
        emit runFinished(finished);
        throw;
    }
    emit runFinished(finished);
}

// Tries the save again for runs that are still waiting. On failure m_unsaved is kept, so a later
// call can try once more.
void RunControl::saveUnsavedScores()
{
    if (m_unsaved.isEmpty())
        return;
    try {
        SaveScores(m_scores, m_scoreLocation);
        m_unsaved.clear();
    } catch (const Failure& failure) {
        m_messages.show(unsavedScoresText(failure.record().description, m_unsaved, true));
    }
}

// Makes the poll value shown in Text6 the new penalty threshold: with 40 in the box, readings of 1
// to 39 then cost points. Text that is no number, or a number toInt16 turns down, leaves the
// threshold alone.
void RunControl::Text6_Click()
{
    const std::optional<double> value = strictNumber(m_controls.Text6->text());
    if (!value)
        return;
    if (const std::optional<int16_t> threshold = toInt16(*value))
        m_state.penaltyThreshold = *threshold;
}

// Ends a run without a score or a list entry. The timer stops first, so no tick can send a drive
// command after the end command, and a failed send still brings the start button back.
void RunControl::VoidRun()
{
    if (!isRunning())
        return;
    m_controls.TmrRefresh->stop();
    try {
        m_state.brickLink->SendCommand(brick::endCommand(), brick::kCommandArg2, 0);
    } catch (const Failure&) {
        CheckBrick(brickContext());
    }
    m_controls.CmdStart->show();
    emit runningChanged(false);
}

bool RunControl::isRunning() const
{
    return m_controls.TmrRefresh->isActive();
}

void RunControl::runBetweenTicks(const std::function<void()>& handler)
{
    // Already inside a tick or another handler: a second guard would clear the flag on its way out
    // while the outer one still needs it.
    if (m_busy) {
        handler();
        return;
    }
    const BusyGuard guard(m_busy);
    handler();
}

void RunControl::showPoints()
{
    m_controls.LblPunt->setText(floatText(m_state.points));
}

}  // namespace korvalo
