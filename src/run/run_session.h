#pragma once

#include "common/message_box.h"
#include "common/steady_clock.h"
#include "run/brick_context.h"
#include "run/drive_rules.h"
#include "run/game_state.h"
#include "run/joystick.h"
#include "run/run_stopwatch.h"
#include "run/status_text.h"
#include "scores/score_keeper.h"
#include "scores/score_list.h"
#include "scores/score_location.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace korvalo {

class BrickLink;
class Clock;

// A run that reached the finish: its entry, where the list placed it (-1 until it has), and the
// name box's text at the finish.
struct FinishedRun {
    QString entry;
    int16_t score = 0;
    int row = -1;
    QString playerName;
    int32_t outageSeconds = 0;  // how long the brick did not answer during the run
    // Made at the finish, for the event store: the run's own id, when it started and finished
    // (the wall clock), its seconds and points as the windows showed them.
    QUuid runId;
    QDateTime startedAt;
    QDateTime finishedAt;
    int32_t seconds = 0;
    double points = 0;
};

// What the player typed: name, street and number, postcode and town.
struct Player {
    QString name;
    QString street;
    QString town;
};

// The operator's line at the finish of a run in which the brick did not answer for a while.
QString outageText(int32_t outageSeconds, int16_t score);

// The game's run as a model: the brick and its link, the shared state, the list, the status box's
// text, the 75 ms drive loop with its rules (drive, poll, penalty, finish, void) and the brick
// check. It writes no control: it tells what changed, in the order the form writes it, and the
// windows draw it. The operator's actions come in as calls.
class RunSession : public QObject {
    Q_OBJECT
public:
    enum class Phase { Idle, Running, Finished, Voided };

    // The run's seconds are counted on steadyClock; clock gives only the fraction of a second at
    // the start, so that they step with the wall clock's seconds.
    RunSession(MessageBox& messages, Joystick& joystick, const Clock& clock,
               ScoreLocation scoreLocation, const SteadyClock& steadyClock = *systemSteadyClock());
    // Closes the port whether or not it was ever opened.
    ~RunSession() override;

    // Takes the link to the brick; its notices show in the status box from now on.
    void useLink(std::unique_ptr<BrickLink> link);
    // The connection sequence: find, open, status, check, sensors, then the penalty threshold.
    void connectBrick();
    // Click of cmdTest: the brick check, between ticks.
    void checkBrick();
    // The search for the brick again, as at start-up (the connection sequence, the brick check
    // included), when no run is on: the operator's F5, or a port that appeared while the game
    // drives the virtual brick or its link is down. False when it did nothing (a run is on, or a
    // search is already under way).
    bool searchAgain();

    // The texts of the three address boxes as they stand.
    void setPlayer(const Player& player) { m_player = player; }
    const Player& player() const { return m_player; }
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
    // Saves the list again when a finished run's save failed; on failure tells where the runs the
    // list lacks are kept (the rescue file), in a box or where report shows them. For the game's end.
    void saveUnsavedScores();
    void saveUnsavedScores(MessageBox& report);
    const QStringList& unsavedEntries() const { return m_keeper.unsaved(); }
    // The rescue file and the rolling backups around the list's saves.
    const ScoreKeeper& scoreKeeper() const { return m_keeper; }

    // Click of Text6 with the text it shows: its number becomes penaltyThreshold; any other text
    // changes nothing.
    void Text6_Click(const QString& text);
    // The one addition to the run's control: ends a run without scoring it (the operator's way out
    // when no joystick answers or the robot is stuck). Timer off, the finish's end command, Start
    // shown; no entry, no save. A failing end command runs the brick check, as a failing tick does.
    void VoidRun();
    // Escape during a run: ask (the operator's yes or no) waits with the run's clock held and no
    // tick, so its time is not the player's; yes voids the run, no goes on from where it was.
    void askToVoid(const std::function<bool()>& ask);
    bool isRunning() const { return m_timer.isActive(); }
    Phase phase() const { return m_phase; }

    // Runs another control's handler so that no tick falls inside it, even while it waits in a
    // modal box (whose event loop lets the timer fire).
    void runBetweenTicks(const std::function<void()>& handler);

    GameState& state() { return m_state; }
    const GameState& state() const { return m_state; }
    ScoreList& scores() { return m_scores; }
    const ScoreList& scores() const { return m_scores; }
    const ScoreLocation& scoreLocation() const { return m_scoreLocation; }
    StatusText& status() { return m_status; }
    BrickContext brickContext() { return BrickContext{m_state, &m_status, m_messages}; }
    // The drive loop's timer (TmrRefresh, 75 ms): frames of other windows keep clear of its ticks.
    const QTimer& refreshTimer() const { return m_timer; }
    QTimer& refreshTimer() { return m_timer; }
    // The last tick's stick and what it made of it; the run's last poll value, none before its
    // first poll.
    const JoystickReading& stick() const { return m_stick; }
    const Drive& drive() const { return m_drive; }
    std::optional<int32_t> lastPoll() const { return m_lastPoll; }
    // The link went down by itself and has not come back.
    bool linkDown() const { return m_linkDown; }
    // During a run: the brick has not answered since a tick failed (an outage), or the link says
    // it is down.
    bool outage() const { return m_outageSince.has_value() || (m_phase == Phase::Running && m_linkDown); }
    // The whole seconds of this run (the last run, once it ended) in which the brick did not answer.
    int32_t outageSeconds() const;
    // Asked at the finish of a run that had an outage, before it is scored: yes scores it, no
    // voids it. None: such a run is scored, and the status box says how long the outage was.
    void setQuestions(YesNoBox* questions) { m_questions = questions; }

signals:
    // A tick read the stick (no answer reads 0, 0) and made its drive of it.
    void stickRead(const korvalo::JoystickReading& stick, const korvalo::Drive& drive);
    // The run's seconds as a tick counted them.
    void secondsChanged(int32_t seconds);
    // The brick answered a poll; sent before the finish or the penalty it may bring is handled.
    void polled(int32_t pollValue);
    // The run's points: 0 at the start, the new total after a charge.
    void pointsChanged(double points);
    // Penalty points were charged, after pointsChanged.
    void penaltyCharged(double points);
    // A run starts (before Start is hidden) or ends, finished or voided (after the timer stops).
    void runningChanged(bool running);
    // The finish has its score, before the congratulation may wait for the player and before the
    // list takes the entry (row -1): a view may show the result at once.
    void runScored(const korvalo::FinishedRun& run);
    // After a finish has placed its entry, whether or not the save then succeeded.
    void runFinished(const korvalo::FinishedRun& run);
    // The threshold took a new value (the connection sequence, a click of Text6).
    void thresholdChanged(int16_t threshold);
    // The connection sequence has run: the port is chosen and the status box says how it went.
    void brickConnected();
    // The link's notice (BrickLink::linkNotice()) changed; empty when all is well.
    void linkNoticeChanged(const QString& notice);
    // An outage began (a tick failed, or the link went down) or ended.
    void outageChanged(bool outage);

private:
    void endRun(Phase phase);
    void outageTick(bool failed);
    void portArrived();

    MessageBox& m_messages;
    YesNoBox* m_questions = nullptr;
    Joystick& m_joystick;
    const SteadyClock& m_steadyClock;
    const Clock& m_clock;
    ScoreLocation m_scoreLocation;
    ScoreKeeper m_keeper;
    GameState m_state;
    ScoreList m_scores;
    StatusText m_status;
    RunStopwatch m_stopwatch;
    QTimer m_timer;
    Player m_player;
    Phase m_phase = Phase::Idle;
    QDateTime m_startedAt;  // the wall clock at this run's start
    bool m_busy = false;
    bool m_linkDown = false;
    bool m_searching = false;  // a connection sequence is under way (its search lets events in)
    JoystickReading m_stick;
    Drive m_drive;
    std::optional<int32_t> m_lastPoll;
    std::optional<std::chrono::nanoseconds> m_outageSince;  // the first failed tick of an outage
    std::chrono::nanoseconds m_outage{0};  // this run's outages that have ended
};

}  // namespace korvalo
