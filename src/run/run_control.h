#pragma once

#include "common/steady_clock.h"
#include "run/brick_context.h"
#include "scores/score_location.h"
#include "run/joystick.h"
#include "run/run_stopwatch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace korvalo {

class Clock;
class Joystick;
class ScoreList;

// A run that reached the finish: its entry and where the list placed it.
struct FinishedRun {
    QString entry;
    int16_t score = 0;
    int row = 0;
};

// Starting a run, the 75 ms drive loop, the brick poll with its penalties, the threshold, and the
// finish of a run. The run's numbers live in the game state; the form's controls only show them.
class RunControl : public QObject {
    Q_OBJECT
public:
    // The run's seconds are counted on steadyClock; clock gives only the fraction of a second at
    // the start, so that they step with the wall clock's seconds.
    RunControl(FormControls controls, GameState& state, MessageBox& messages, Joystick& joystick,
               const Clock& clock, ScoreList& scores, ScoreLocation scoreLocation,
               const SteadyClock& steadyClock = *systemSteadyClock());

    // Click of CmdStart.
    void StartRun();
    // Timer event of TmrRefresh. A tick that falls due while a tick or a handler run through
    // runBetweenTicks is in progress is skipped, not made up.
    void RefreshTick();
    // The last step of a tick; its failures pass to the caller.
    void PollBrick();
    // The end of a run at the finish: the end command, the score, the congratulation when it
    // beats the last entry, the new entry, timer off, Start shown, the list saved. A failure ends
    // it at its step and passes on; a failed save first tells the operator in a box.
    void FinishRun();
    // Saves the list again when a finished run's save failed; on failure shows the entries that
    // are about to be lost. For the window's closing.
    void saveUnsavedScores();
    const QStringList& unsavedEntries() const { return m_unsaved; }

    // Click of Text6: its number becomes penaltyThreshold; any other text changes nothing.
    void Text6_Click();
    // The one addition to the run's control: ends a run without scoring it (the operator's way out
    // when no joystick answers or the robot is stuck). Timer off, the finish's end command, Start
    // shown; no entry, no save. A failing end command runs the brick check, as a failing tick does.
    void VoidRun();
    // While the timer runs.
    bool isRunning() const;

    // Runs another control's handler so that no tick falls inside it, even while it waits in a
    // modal box (whose event loop lets the timer fire).
    void runBetweenTicks(const std::function<void()>& handler);

    BrickContext brickContext() const { return BrickContext{m_state, m_controls.txtResult, m_messages}; }

signals:
    // After a finish has placed its entry, whether or not the save then succeeded.
    void runFinished(const korvalo::FinishedRun& run);
    // A run starts (just before Start hides) or ends, finished or voided (Start shown again).
    void runningChanged(bool running);
    // The brick answered a poll; sent before the finish or the penalty it may bring is handled.
    // stick is the reading the tick drove with.
    void brickPolled(const korvalo::JoystickReading& stick, int32_t pollValue);
    // Penalty points were charged; points is the run's new total.
    void pointsCharged(double points);

private:
    void showPoints();

    FormControls m_controls;
    GameState& m_state;
    MessageBox& m_messages;
    Joystick& m_joystick;
    const Clock& m_clock;
    ScoreList& m_scores;
    ScoreLocation m_scoreLocation;
    RunStopwatch m_stopwatch;
    QStringList m_unsaved;  // entries of finished runs that the score file does not hold yet
    bool m_busy = false;
    JoystickReading m_lastReading;
};

}  // namespace korvalo
