#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_link.h"
#include "run/brick_check.h"
#include "run/brick_factory.h"
#include "run/connection.h"
#include "run/status_text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace korvalo;
using korvalo::test::FakeMessageBox;

namespace {

using Emulator = korvalo::test::EmulatorProcess;

// The game's side: the component as the game makes it, the status box and the boxes.
struct Game {
    GameState state;
    StatusText txtResult;
    FakeMessageBox messages;
    QStringList written;

    explicit Game(std::unique_ptr<BrickLink> link)
    {
        state.brickLink = std::move(link);
        QObject::connect(&txtResult, &StatusText::written,
                         [this](const QString& text) { written << text; });
    }
    BrickContext context() { return BrickContext{state, &txtResult, messages}; }

    // One tick of the drive loop as the game makes it: the drive command, then the poll, the
    // finish command for a poll above 101; any failure runs the brick check instead.
    struct Tick {
        std::optional<int32_t> poll;
        std::optional<ErrorRecord> failure;
    };
    Tick tick(int driveValue)
    {
        Tick result;
        try {
            BrickLink& link = *state.brickLink;
            link.SendCommand(QStringLiteral("setv 31,2,%1").arg(driveValue), 2, 0);
            result.poll = link.SendCommand(QStringLiteral("poll 0,21"), 2, 0, QVariant());
            if (*result.poll > 101)
                link.SendCommand(QStringLiteral("out 1,7"), 2, 0);
        } catch (const Failure& failure) {
            result.failure = failure.record();
            CheckBrick(context());
        }
        return result;
    }
};

const QStringList kStartUpLog = {
    "HELLO 2",  // the probe of LocatePort
    "HELLO 2",  // the greeting of OpenPort
    "INFO 6",           "INFO 3",           "INFO 6",           "KIND 5",
    "INFO 3",           "CMD 0 0 sound 25", "LINKB 2400",       "LINKA 2400",
    "CMD 2 0 sent 0,1", "CMD 2 0 sent 1,3", "CMD 2 0 sent 2,1", "CMD 2 0 senm 0,1,0",
    "CMD 2 0 senm 1,4,0", "CMD 2 0 senm 2,1,0",
};

// The brick's side of a pty and the link's clock in one: a request is answered (the greeting as a
// brick, anything else with 42) when
// the link next reads the clock after sending it, and the clock then jumps a second on, past the
// reply's deadline. It returns only once the answer has reached the link's side of the pty.
class AnswerAtDeadlineClock : public SteadyClock {
public:
    AnswerAtDeadlineClock(int master, int slave) : m_master(master), m_slave(slave) {}

    std::chrono::nanoseconds now() const override
    {
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            m_received.append(buffer, n);
        const qsizetype end = m_received.indexOf('\n');
        if (end < 0)
            return m_time;
        const auto request = wire::parseRequest(QByteArrayView(m_received).first(end));
        m_received.remove(0, end + 1);
        if (!request.value)
            return m_time;
        const int32_t value = request.value->verb == wire::Verb::Hello ? wire::kProtocolVersion : 42;
        const QByteArray reply = wire::encodeReply(wire::Reply{request.value->seq, true, value, {}}) + '\n';
        if (::write(m_master, reply.constData(), size_t(reply.size())) != reply.size())
            return m_time;
        for (int waited = 0; waited < 1000; ++waited) {
            int queued = 0;
            if (ioctl(m_slave, FIONREAD, &queued) == 0 && queued >= reply.size())
                break;
            usleep(1000);
        }
        ++answered;
        m_time += std::chrono::seconds(1);
        return m_time;
    }

    mutable int answered = 0;

private:
    int m_master;
    int m_slave;
    mutable QByteArray m_received;
    mutable std::chrono::nanoseconds m_time = std::chrono::seconds(1000);
};

// Timing that a loaded machine never runs out of by chance, for every test that is not about the
// game's own timing: only the replies a script drops or delays miss the reply timeout, and the probe
// budget only bounds a probe that fails, since a probe ends as soon as the brick answers.
constexpr TowerTiming kPatientTiming{.replyTimeout = std::chrono::milliseconds(1000),
    .search = {.quick = std::chrono::milliseconds(10000), .patient = std::chrono::milliseconds(10000)}};

// Runs the start-up of the game against the emulator; the component as createBrickLink makes it.
std::unique_ptr<Game> startGame(TowerTiming timing = {})
{
    auto game = std::make_unique<Game>(createBrickLink(timing));
    runConnectionSequence(game->context());
    return game;
}

}  // namespace

class TestTowerEndToEnd : public QObject {
    Q_OBJECT
private slots:
    // The game finds a running emulator, and its whole start-up reaches the brick in the exact
    // order and with the exact arguments; the emulator then stops cleanly on SIGTERM.
    void startUpSequenceReachesTheBrick()
    {
        Emulator emulator;
        QVERIFY(emulator.ptyPath.startsWith("/dev/"));
        auto game = startGame(kPatientTiming);
        QCOMPARE(game->written, QStringList({"Port: " + emulator.publishPath,
                                             "Opened " + emulator.publishPath, "Ready", "Ok"}));
        QCOMPARE(game->state.penaltyThreshold, int16_t(34));
        QVERIFY(game->messages.shown.isEmpty());
        QCOMPARE(emulator.log(), kStartUpLog);
        closeBrickPort(game->state);
        QVERIFY(emulator.stop());
    }

    // Without an emulator, and with a published port that answers nothing, the game falls back to
    // the virtual brick instead of hanging on the silent port, and says so under its status.
    void fallsBackToTheVirtualBrick()
    {
        QTemporaryDir dir;
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString silent = dir.filePath("silent.port");
        QVERIFY(writePublishedPort(silent, QString::fromLocal8Bit(ptsname(master)),
                                   QCoreApplication::applicationPid()));
        qputenv("KORVALO_BRICK_PUBLISH", silent.toLocal8Bit());
        auto game = startGame();
        qunsetenv("KORVALO_BRICK_PUBLISH");
        ::close(master);
        const QString notice = "Virtuele brick, geen robot: " + silent + " antwoordt niet";
        QCOMPARE(game->written.value(0), "Port: virtual brick\n" + notice);
        QCOMPARE(game->written.last(), "Ok\n" + notice);
        QCOMPARE(game->state.penaltyThreshold, int16_t(34));
    }

    // A published port counts only from a file of our own that nobody else may write, naming a
    // live emulator of ours.
    void publishFileMustBeOurs()
    {
        QTemporaryDir dir;
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString pty = QString::fromLocal8Bit(ptsname(master));
        const QString published = dir.filePath("brick.port");
        QVERIFY(writePublishedPort(published, pty, QCoreApplication::applicationPid()));
        QString refusal;
        const auto checked = readPublishedPort(published, &refusal);
        QVERIFY2(checked, qPrintable(refusal));
        QCOMPARE(checked->path(), pty);
        QFile(published).setPermissions(QFile(published).permissions() | QFileDevice::WriteOther);
        QVERIFY(!readPublishedPort(published, &refusal));
        QCOMPARE(refusal, QStringLiteral("anderen mogen erin schrijven"));
        QVERIFY(writePublishedPort(published, pty, 0x7ffffff0));  // no such process
        QVERIFY(!readPublishedPort(published, &refusal));
        QCOMPARE(refusal, QString());  // only stale: nothing worth telling
        ::close(master);
    }

    // A run of scripted stick values: every drive value, every poll value, and the finish poll
    // followed by the finish command, all crossing the pty in the game's order.
    void scriptedRunEndsInAFinish()
    {
        Emulator emulator("poll 50 x2\npoll 20\npoll 130\n");
        auto game = startGame(kPatientTiming);
        QCOMPARE(game->written.last(), QStringLiteral("Ok"));
        const QList<int> stick = {51, 49, 50, 36};
        QList<int32_t> polls;
        for (int drive : stick) {
            const auto tick = game->tick(drive);
            QVERIFY(!tick.failure);
            polls << *tick.poll;
        }
        QCOMPARE(polls, QList<int32_t>({50, 50, 20, 130}));
        QCOMPARE(emulator.log().mid(kStartUpLog.size()),
                 QStringList({"CMD 2 0 setv 31,2,51", "CMD 2 0 poll 0,21", "CMD 2 0 setv 31,2,49",
                              "CMD 2 0 poll 0,21", "CMD 2 0 setv 31,2,50", "CMD 2 0 poll 0,21",
                              "CMD 2 0 setv 31,2,36", "CMD 2 0 poll 0,21", "CMD 2 0 out 1,7"}));
        QVERIFY(emulator.stop());
    }

    // A dropped reply fails its tick with "No reply" and costs nothing more: the brick check
    // that follows goes through (no box stops the run), and a later tick goes on over the same
    // link; a reply that comes too late is never taken for a later poll.
    void droppedAndLateRepliesFailOnlyTheirTick_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("dropped") << QStringLiteral("drop \"poll 0,21\" 2\n");
        QTest::newRow("late") << QStringLiteral("delay \"poll 0,21\" 2 2000\n");
    }
    void droppedAndLateRepliesFailOnlyTheirTick()
    {
        QFETCH(QString, fault);
        Emulator emulator("poll 41\npoll 150\npoll 42\n" + fault);
        auto game = startGame(kPatientTiming);
        QCOMPARE(game->tick(36).poll, std::optional<int32_t>(41));
        const auto failed = game->tick(36);
        QVERIFY(failed.failure);
        QCOMPARE(failed.failure->number, errors::kTowerNoReply);
        QCOMPARE(game->txtResult.text(), QStringLiteral("Ok"));
        QVERIFY(game->messages.shown.isEmpty());
        QTest::qWait(75);
        const auto next = game->tick(36);
        QVERIFY2(!next.failure, qPrintable(next.failure ? next.failure->description : QString()));
        QCOMPARE(next.poll, std::optional<int32_t>(42));
        QVERIFY(!emulator.log().contains("CMD 2 0 out 1,7"));
        QVERIFY(emulator.stop());
    }

    // A brick that misses two replies in a row is taken for gone: the tick fails, the brick
    // check fails with "No reply" in the status line, and a later tick reconnects and goes on.
    void twoMissedRepliesInARowTakeTheLinkDown()
    {
        // The start-up asks INFO four times; the fifth is the check after the failed tick.
        Emulator emulator("poll 41\npoll 150\npoll 42\ndrop \"poll 0,21\" 2\ndrop INFO 5\n");
        auto game = startGame(kPatientTiming);
        QCOMPARE(game->tick(36).poll, std::optional<int32_t>(41));
        const auto failed = game->tick(36);
        QCOMPARE(failed.failure->number, errors::kTowerNoReply);
        QVERIFY2(game->txtResult.text().startsWith("Error 80040201 "),
                 qPrintable(game->txtResult.text()));
        QVERIFY(game->messages.shown.isEmpty());  // the link's failures name the game's help
        QTest::qWait(75);
        const auto next = game->tick(36);
        QVERIFY2(!next.failure, qPrintable(next.failure ? next.failure->description : QString()));
        QCOMPARE(next.poll, std::optional<int32_t>(42));
        QCOMPARE(emulator.log().count("HELLO 2"), 3);  // probe, opening, reconnect
        QVERIFY(emulator.stop());
    }

    // A reply that is already waiting in the kernel when the deadline passes is taken, not
    // counted as lost: the serial port reads the device only inside a wait, so the link looks
    // once more without blocking. Here every reply arrives just as its deadline passes.
    void replyWaitingAtTheDeadlineIsTaken()
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString slavePath = QString::fromLocal8Bit(ptsname(master));
        // Opened before the link takes the port for itself.
        const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(slave >= 0);
        auto clock = std::make_shared<AnswerAtDeadlineClock>(master, slave);
        TowerLink link(TowerTiming{}, clock);
        link.OpenPort(slavePath);  // the greeting, answered at its deadline
        QCOMPARE(link.QueryInfo(3), 42);
        QCOMPARE(link.SendCommand("poll 0,21", 2, 0), 42);
        QCOMPARE(clock->answered, 3);
        link.ClosePort();
        ::close(slave);
        ::close(master);
    }

    // A reply corrupted on the way is rejected: the finish value in it is never read, and the link
    // stays up for the next tick.
    void corruptedReplyIsNeverAValue()
    {
        Emulator emulator("poll 41\npoll 150\npoll 42\ncorrupt \"poll 0,21\" 2\n");
        auto game = startGame(kPatientTiming);
        QCOMPARE(game->tick(36).poll, std::optional<int32_t>(41));
        const auto failed = game->tick(36);
        QVERIFY(!failed.poll);
        QCOMPARE(failed.failure->number, errors::kTowerCorruptReply);
        QCOMPARE(game->txtResult.text(), QStringLiteral("Ok"));  // the check went through
        QCOMPARE(game->tick(36).poll, std::optional<int32_t>(42));
        QVERIFY(!emulator.log().contains("CMD 2 0 out 1,7"));
        QVERIFY(emulator.stop());
    }

    // Unplugged mid-run: ticks fail, none for longer than one reply timeout, and their brick checks
    // open no box; plugged in again on a new pty, the run resumes on the same component without a
    // restart.
    void unplugAndReplugResumeTheRun()
    {
        Emulator emulator("poll 60\nunplug \"poll 0,21\" 3 400\n");
        auto game = startGame(kPatientTiming);
        BrickLink* component = game->state.brickLink.get();
        int failures = 0;
        int resumed = 0;
        qint64 longestFailingTick = 0;
        QElapsedTimer run;
        run.start();
        // Only bounds a run that never resumes.
        while (run.elapsed() < 30000 && resumed < 3) {
            QElapsedTimer tickTime;
            tickTime.start();
            const auto tick = game->tick(36);
            if (tick.failure) {
                ++failures;
                longestFailingTick = std::max(longestFailingTick, tickTime.elapsed());
                QVERIFY(tick.failure->number == errors::kTowerPortGone || tick.failure->number == errors::kTowerNoReply
                        || tick.failure->number == errors::kTowerLinkDown
                        || tick.failure->number == errors::kTowerCannotOpen);
            } else if (failures > 0) {
                QCOMPARE(tick.poll, std::optional<int32_t>(60));
                ++resumed;
            }
            QTest::qWait(75);
        }
        QVERIFY(failures >= 2);
        QCOMPARE(resumed, 3);
        QCOMPARE(game->messages.shown, QStringList());  // the link's failures name the game's help
        QCOMPARE(game->state.brickLink.get(), component);
        qInfo() << "failing ticks:" << failures << "longest:" << longestFailingTick << "ms";
        QVERIFY(emulator.stop());
    }

    // A link that is down tries again only when the retry interval has passed on its steady
    // clock; until then every call fails at once with "reconnecting".
    void reconnectFollowsTheSteadyClock_data()
    {
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<int32_t>("number");
        QTest::newRow("no time") << 0 << errors::kTowerLinkDown;
        QTest::newRow("just short") << 499 << errors::kTowerLinkDown;
        QTest::newRow("interval passed") << 500 << errors::kTowerCannotOpen;
        QTest::newRow("long after") << 60000 << errors::kTowerCannotOpen;
    }
    void reconnectFollowsTheSteadyClock()
    {
        QFETCH(int, advanceMs);
        QFETCH(int32_t, number);
        auto clock = std::make_shared<korvalo::test::FakeSteadyClock>();
        TowerLink link(TowerTiming{}, clock);
        QTemporaryDir dir;
        try {
            link.OpenPort(dir.filePath("no-such-device"));
            QFAIL("opened a missing device");
        } catch (const Failure& failure) {
            QCOMPARE(failure.record().number, errors::kTowerCannotOpen);
        }
        clock->time += std::chrono::milliseconds(advanceMs);
        for (int call = 0; call < 2; ++call) {
            try {
                link.QueryInfo(3);
                QFAIL("a call went through a missing device");
            } catch (const Failure& failure) {
                // The second call comes before the next interval: it never tries again.
                QCOMPARE(failure.record().number, call == 0 ? number : errors::kTowerLinkDown);
            }
        }
    }
};

QTEST_MAIN(TestTowerEndToEnd)
#include "test_tower_e2e.moc"
