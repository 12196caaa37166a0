/*
 * Runs the game's drive loop on a timer and reports each result as a signal. A tick reads the
 * stick, sends the drive command and polls the brick; the poll may charge points or finish the
 * run, which scores it, adds it to the list and saves. Failures travel as exceptions to the tick,
 * which answers them with the brick check. Ticks, finish and void share the game state, and m_busy
 * keeps ticks out of handlers that wait in a box. useLink must come before anything that sends a
 * command, since the link is used unchecked.
 */
#include "run/run_session.h"

#include "common/clock.h"
#include "common/error_record.h"
#include "common/number_text.h"
#include "link/brick_link.h"
#include "link/brick_vocabulary.h"
#include "run/brick_check.h"
#include "run/connection.h"
#include "run/error_report.h"
#include "scores/score_entry.h"
#include "scores/score_file.h"

#include <QCoreApplication>
#include <QTime>

namespace korvalo {

namespace {

constexpr int kRefreshIntervalMs = 75;

// Holds ticks off for as long as it lives; a handler that finds the flag set does not run.
class BusyGuard {
public:
    // The flag is no counter: an inner guard on the same flag would clear it while the outer one
    // still lives. That is why m_busy is tested before a guard is made on it.
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

}  // namespace

// The keeper is built from the member because the parameter has been moved from by then. This
// relies on m_scoreLocation being declared before m_keeper.
RunSession::RunSession(MessageBox& messages, Joystick& joystick, const Clock& clock,
                       ScoreLocation scoreLocation, const SteadyClock& steadyClock)
    : m_messages(messages),
      m_joystick(joystick),
      m_steadyClock(steadyClock),
      m_clock(clock),
      m_scoreLocation(std::move(scoreLocation)),
      m_keeper(m_scoreLocation),
      m_stopwatch(steadyClock)
{
    m_timer.setObjectName(QStringLiteral("TmrRefresh"));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kRefreshIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RunSession::RefreshTick);
}

RunSession::~RunSession()
{
    closeBrickPort(m_state);
}

void RunSession::useLink(std::unique_ptr<BrickLink> link)
{
    m_state.brickLink = std::move(link);
    // An empty name makes portArrived search, so a port that turns up before the first connection
    // is tried.
    m_state.portName.clear();
    m_state.brickLink->setNoticeHandler([this](const std::optional<BrickLink::LinkChange>& change) {
        if (change) {
            // The state is compared before and after, as the link may drop while ticks already
            // fail, or outside a run; neither changes outage(), so no signal goes out.
            const bool before = outage();
            m_linkDown = change->failure.has_value();
            if (outage() != before)
                emit outageChanged(outage());
        }
        showLinkNotice(brickContext(), change);
        emit linkNoticeChanged(m_state.brickLink->linkNotice());
    });
    m_state.brickLink->setArrivalHandler([this] { portArrived(); });
}

void RunSession::connectBrick()
{
    // connectBrick can be called without runBetweenTicks, so m_busy alone would not stop a port
    // that arrives during the search from starting a second one.
    const BusyGuard searching(m_searching);
    runConnectionSequence(brickContext());
    m_linkDown = false;
    emit thresholdChanged(m_state.penaltyThreshold);
    emit brickConnected();
}

bool RunSession::searchAgain()
{
    // m_busy is tested here because runBetweenTicks would not refuse: it would run the search at
    // once, inside the handler in progress.
    if (m_searching || isRunning() || m_busy)
        return false;
    runBetweenTicks([this] { connectBrick(); });
    return true;
}

void RunSession::portArrived()
{
    // A brick that is up stays the one in use; a new port is worth a look only while the game
    // drives the virtual brick, or its own brick is gone.
    if (m_state.portName == brick::virtualBrickPort() || m_state.portName.isEmpty() || m_linkDown)
        searchAgain();
}

void RunSession::checkBrick()
{
    runBetweenTicks([this] { CheckBrick(brickContext()); });
}

void RunSession::StartRun()
{
    if (m_player.name.isEmpty() || m_player.street.isEmpty() || m_player.town.isEmpty()) {
        m_messages.show(QStringLiteral("geef eerst naam en volledig adres"));
        return;
    }
    m_timer.start();
    m_state.points = 0;
    emit pointsChanged(m_state.points);
    // One reading serves both the start second and its fraction; two readings could fall on either
    // side of a second's boundary.
    const QTime now = m_clock.currentTime();
    m_state.startSecond = secondOfDay(now);
    m_stopwatch.start(now.msec());
    m_startedAt = QDateTime::currentDateTimeUtc();
    m_lastPoll.reset();
    m_outageSince.reset();
    m_outage = {};
    m_phase = Phase::Running;
    emit runningChanged(true);
}

void RunSession::RefreshTick()
{
    if (m_busy)
        return;
    const BusyGuard guard(m_busy);
    try {
        JoystickReading reading = m_joystick.read();
        if (!reading.answered)
            reading.x = reading.y = 0;
        m_stick = reading;
        m_drive = driveFor(reading);
        emit stickRead(m_stick, m_drive);

        // The seconds are stored before the poll because a finish in this same tick scores
        // m_state.elapsedSeconds.
        m_state.elapsedSeconds = m_stopwatch.seconds();
        emit secondsChanged(m_state.elapsedSeconds);

        m_state.brickLink->SendCommand(brick::driveCommand(m_drive.driveValue), brick::kCommandArg2, 0);
        // This stands before the poll so that an outage is closed, and its time added, before a
        // finish reads the total. A poll that then fails opens a new outage in the same tick.
        outageTick(false);
        PollBrick();
    } catch (const Failure&) {
        // The failure itself is not shown: the brick check tells what state the brick is in.
        outageTick(true);
        CheckBrick(brickContext());
    }
}

void RunSession::outageTick(bool failed)
{
    // An outage runs from the first tick that failed to the next whose drive command got through.
    if (failed == m_outageSince.has_value())
        return;
    // Only a change gets this far. If ticks fail at 10.000 s and 10.075 s and the drive command
    // succeeds at 10.150 s, the second failure returned above, the start stayed at 10.000 s, and
    // 150 ms are added.
    const bool before = outage();
    if (failed) {
        m_outageSince = m_steadyClock.now();
    } else {
        m_outage += m_steadyClock.now() - *m_outageSince;
        m_outageSince.reset();
    }
    if (outage() != before)
        emit outageChanged(outage());
}

int32_t RunSession::outageSeconds() const
{
    // The parts are summed before rounding down, so two outages of 0.6 s give 1, not 0. One still
    // open counts up to now.
    auto total = m_outage;
    if (m_outageSince)
        total += m_steadyClock.now() - *m_outageSince;
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
}

void RunSession::PollBrick()
{
    const int32_t pollValue = m_state.brickLink->SendCommand(
        brick::pollCommand(), brick::kCommandArg2, 0, std::optional<QVariant>(QVariant()));
    m_lastPoll = pollValue;
    emit polled(pollValue);
    const std::optional<brick::Poll> poll = brick::decodePoll(pollValue);
    if (!poll)
        return;
    if (poll->finished)
        FinishRun();
    // Charging has no memory: while successive polls cost a penalty, each of them adds the points
    // again.
    if (brick::costsPenalty(poll->reading, m_state.penaltyThreshold)) {
        m_state.points += brick::kPenaltyPoints;
        emit pointsChanged(m_state.points);
        emit penaltyCharged(m_state.points);
    }
}

// The timer is still active while the boxes below wait. Called from a tick, m_busy turns those
// timeouts away; a direct call needs runBetweenTicks around it.
void RunSession::FinishRun()
{
    // A failure here leaves the run unscored and the timer going, so a later tick that again polls
    // a finish tries once more.
    m_state.brickLink->SendCommand(brick::endCommand(), brick::kCommandArg2, 0);

    const int16_t score = runScore(m_state.elapsedSeconds, m_state.points);
    const QString text = scoreText(score);
    // The box is modal and the boxes cannot change while it waits: the entry is as it would be
    // after it.
    FinishedRun finished{ScoreEntry(text, m_player.name, m_player.street, m_player.town), score, -1,
                         m_player.name, outageSeconds(), QUuid::createUuid(), m_startedAt,
                         QDateTime::currentDateTimeUtc(), m_state.elapsedSeconds, m_state.points};
    // Whole seconds decide: 0.9 s of outage gives 0, and the run is scored without a question.
    if (finished.outageSeconds > 0) {
        // The run's clock ran on through the outage, as both windows showed: the operator decides
        // whether such a run counts. Asked so that "Nee", the box's default, keeps the score: a
        // key pressed by chance never loses a player's run.
        const QString line = outageText(finished.outageSeconds, score);
        m_status.setText(line);
        if (m_questions && m_questions->ask(line + tr("\n\nRit ongeldig maken?"))) {
            endRun(Phase::Voided);
            return;
        }
    }
    emit runScored(finished);
    // The comparison precedes the add, so the new entry is measured against the list as it stood
    // and not against itself.
    if (beatsLastEntry(text, m_scores.lastEntry(3)))
        m_messages.show(QStringLiteral("gefeliciteerd je bent de nieuwe topscorer"));

    finished.row = m_scores.add(finished.entry).position;
    // The run ends before the save, so it is over even when the save throws.
    endRun(Phase::Finished);

    try {
        SaveScores(m_scores, m_scoreLocation);
    } catch (const Failure& failure) {
        // The tick that ran the finish drops the failure; the run goes to the rescue file at once,
        // and the box says where.
        m_messages.show(m_keeper.keepUnsaved(finished.entry, failure.record().description));
        emit runFinished(finished);
        throw;
    }
    // A save that worked can still bring back a problem; it is shown, but nothing is thrown.
    if (const std::optional<QString> problem = m_keeper.saved(m_scores))
        m_messages.show(*problem);
    emit runFinished(finished);
}

QString outageText(int32_t outageSeconds, int16_t score)
{
    return QCoreApplication::translate("korvalo::RunSession",
                                       "Let op: de brick gaf tijdens deze rit %1 s geen antwoord; "
                                       "die tijd telt mee in de score %2.")
        .arg(integerText(outageSeconds), integerText(score));
}

void RunSession::saveUnsavedScores()
{
    saveUnsavedScores(m_messages);
}

void RunSession::saveUnsavedScores(MessageBox& report)
{
    if (m_keeper.unsaved().isEmpty())
        return;
    // Unlike in FinishRun, a failure stops here as a report and is not passed on.
    try {
        SaveScores(m_scores, m_scoreLocation);
    } catch (const Failure& failure) {
        report.show(m_keeper.closingText(failure.record().description));
        return;
    }
    if (const std::optional<QString> problem = m_keeper.saved(m_scores, false))
        report.show(*problem);
}

void RunSession::Text6_Click(const QString& text)
{
    const std::optional<double> value = strictNumber(text);
    if (!value)
        return;
    if (const std::optional<int16_t> threshold = toInt16(*value)) {
        m_state.penaltyThreshold = *threshold;
        emit thresholdChanged(m_state.penaltyThreshold);
    }
}

void RunSession::VoidRun()
{
    if (!isRunning())
        return;
    // isRunning() is false from here, but m_phase stays Running until endRun, which still needs it
    // to see an outage caused by the link.
    m_timer.stop();
    try {
        m_state.brickLink->SendCommand(brick::endCommand(), brick::kCommandArg2, 0);
    } catch (const Failure&) {
        CheckBrick(brickContext());
    }
    endRun(Phase::Voided);
}

void RunSession::askToVoid(const std::function<bool()>& ask)
{
    if (!isRunning())
        return;
    runBetweenTicks([this, &ask] {
        // A question asked at 12.4 s and answered 5 s later lets the run go on from 12.4 s.
        m_stopwatch.pause();
        const bool voidIt = ask();
        m_stopwatch.resume();
        if (voidIt)
            VoidRun();
    });
}

void RunSession::endRun(Phase phase)
{
    // Taken first, because the lines below clear m_outageSince and change m_phase, and outage()
    // depends on both.
    const bool outageBefore = outage();
    m_timer.stop();
    // An outage left open would keep outageSeconds() growing after the run.
    if (m_outageSince) {
        m_outage += m_steadyClock.now() - *m_outageSince;
        m_outageSince.reset();
    }
    if (outageBefore)
        emit outageChanged(false);
    m_phase = phase;
    emit runningChanged(false);
}

void RunSession::runBetweenTicks(const std::function<void()>& handler)
{
    // The handler runs at once either way; nothing is queued. Here an outer guard already holds
    // the flag and will clear it.
    if (m_busy) {
        handler();
        return;
    }
    const BusyGuard guard(m_busy);
    handler();
}

}  // namespace korvalo
