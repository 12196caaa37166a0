// The search for the brick as real hardware meets it: a board that is still in its boot loader
// when its port is opened, ports that answer wrongly, a publish file under /dev, a brick that
// appears while the game drives the virtual brick, and a brick that refuses every request.

#include "common/errors.h"
#include "common/help_file.h"
#include "fakes/emulator_process.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_joystick.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "fakes/pty_peer.h"
#include "link/brick_vocabulary.h"
#include "link/tower/emulator_publish.h"
#include "link/tower/tower_finder.h"
#include "link/tower/tower_link.h"
#include "run/brick_factory.h"
#include "run/run_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvalo;
using namespace korvalo::test;
using std::chrono::milliseconds;

namespace {

// Budgets for the machine CI runs on, busy: a search that succeeds ends at the answer, so only a
// failing test waits them out.
const TowerTiming kTiming{.replyTimeout = milliseconds(1000),
                          .search = {.quick = milliseconds(3000), .patient = milliseconds(10000)}};

}  // namespace

class TestBrickSearch : public QObject {
    Q_OBJECT
private slots:
    // A board that drops what comes for 1.2 s after the open is greeted again until it answers;
    // the port that answered is the one the link goes on with, not opened a second time. With
    // its boot announcement it is greeted at once.
    void patientSearchWaitsOutTheBootLoader_data()
    {
        QTest::addColumn<bool>("banner");
        QTest::newRow("silent boot") << false;
        QTest::newRow("boot announced") << true;
    }
    void patientSearchWaitsOutTheBootLoader()
    {
        QFETCH(bool, banner);
        PtyPeer board;
        board.boot(1200, banner);
        int keptAlive = 0;
        TowerSearch search = searchTowers({TowerCandidate{board.path, kTiming.search.patient, true}},
                                          *systemSteadyClock(), [&] { ++keptAlive; });
        QVERIFY(search.found());
        QCOMPARE(search.port, board.path);
        QVERIFY2(board.dropped.load() >= 1, "no greeting went to the boot loader");
        QVERIFY(keptAlive > 10);  // the window could paint while the search waited
        QVERIFY(search.passedOver.isEmpty());

        // The link takes the open port from the search.
        QSerialPort* handed = search.serial.get();
        int handOvers = 0;
        TowerLink link(kTiming, systemSteadyClock(), [&](const QString& path) {
            ++handOvers;
            return path == search.port ? std::move(search.serial) : nullptr;
        });
        link.OpenPort(board.path);
        QCOMPARE(handOvers, 1);
        QVERIFY(handed != nullptr);
        QCOMPARE(link.QueryInfo(brick::kSelectorBrickKind), 5);
    }

    // The quick budget of a built-in port does not wait for a board's boot loader: silent.
    void quickSearchGivesUpOnABootingBoard()
    {
        PtyPeer board;
        board.boot(60000, false);
        const TowerSearch search = searchTowers({TowerCandidate{board.path, milliseconds(150), false}});
        QVERIFY(!search.found());
        QCOMPARE(search.passedOver.size(), 1);
        QCOMPARE(search.passedOver.value(0).verdict, PortVerdict::Silent);
        // Not meant to be a brick: nothing to tell.
        QCOMPARE(virtualBrickNotice(search.passedOver), QString());
    }

    // What a port that is not our brick answers decides what the status box says of it.
    void wrongAnswersAreNamed_data()
    {
        QTest::addColumn<PtyPeer::Greeting>("greeting");
        QTest::addColumn<PortVerdict>("verdict");
        QTest::addColumn<QString>("why");
        QTest::newRow("version 1") << PtyPeer::Greeting::VersionOne << PortVerdict::WrongVersion
                                   << "spreekt een andere protocolversie";
        QTest::newRow("garbled") << PtyPeer::Greeting::Garbled << PortVerdict::Garbled
                                 << "geeft geen leesbaar antwoord";
    }
    void wrongAnswersAreNamed()
    {
        QFETCH(PtyPeer::Greeting, greeting);
        QFETCH(PortVerdict, verdict);
        QFETCH(QString, why);
        PtyPeer port;
        port.greeting = greeting;
        // A patient port: a well-formed wrong answer ends its search at once, nonsense only when
        // its time is up (a boot loader may talk nonsense first).
        const milliseconds budget = verdict == PortVerdict::WrongVersion ? kTiming.search.patient
                                                                          : milliseconds(600);
        const TowerSearch search = searchTowers({TowerCandidate{port.path, budget, true}});
        QVERIFY(!search.found());
        QCOMPARE(search.passedOver.size(), 1);
        QCOMPARE(search.passedOver.value(0).verdict, verdict);
        QCOMPARE(virtualBrickNotice(search.passedOver),
                 QStringLiteral("Virtuele brick, geen robot: %1 %2").arg(port.path, why));
    }

    // The notice names each port meant to be a brick, and those another user keeps us from.
    void virtualBrickNoticeNamesEachPort()
    {
        const QList<PassedPort> passed{
            {"/dev/ttyACM0", PortVerdict::Silent, {}, true},
            {"/dev/ttyS0", PortVerdict::Silent, {}, false},
            {"/dev/ttyUSB1", PortVerdict::Busy, "locked by process 7 of user bob", false,
             "locked by process 7 of user bob"},
            {"/dev/ttyS1", PortVerdict::Busy, "Permission error while locking the device", false},
            {"/run/user/1000/brick.port", PortVerdict::Refused, "it is a symbolic link", true,
             "it is a symbolic link"},
        };
        QCOMPARE(virtualBrickNotice(passed),
                 QStringLiteral("Virtuele brick, geen robot: /dev/ttyACM0 antwoordt niet; /dev/ttyUSB1 is "
                                "bezet; /run/user/1000/brick.port is geweigerd"));
    }

    // A publish file under /dev (in /dev/shm, say) is read as a publish file, not opened as a
    // serial port itself.
    void publishFileUnderDevIsReadAsOne()
    {
        if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("/dev/shm is not writable here");
        EmulatorProcess emulator;
        QVERIFY(emulator.isRunning());
        QTemporaryDir folder(QStringLiteral("/dev/shm/korvalo-test-XXXXXX"));
        QVERIFY(folder.isValid());
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
        const QString publish = folder.filePath("b.port");
        QVERIFY(writePublishedPort(publish, emulator.ptyPath, emulator.pid()));
        QVERIFY(isPublishFile(publish));
        QVERIFY(!isPublishFile(emulator.ptyPath));
        const TowerSearch search = searchTowers({TowerCandidate{publish, kTiming.search.patient, true}});
        QVERIFY(search.found());
        QCOMPARE(search.port, publish);
    }

    // The game drives the virtual brick; an emulator then starts and publishes where the game
    // looks: the game, idle, takes it, runs the brick check and says so.
    void brickThatAppearsWhileIdleIsTaken()
    {
        QTemporaryDir folder;
        const QString publish = folder.filePath("brick.port");
        FakeMessageBox messages;
        FakeJoystick stick;
        FakeClock clock;
        FakeSteadyClock steady;
        RunSession run(messages, stick, clock, ScoreLocation::inFolder(folder.path()), steady);
        run.useLink(createBrickLink(kTiming, publish));
        int connected = 0;
        connect(&run, &RunSession::brickConnected, [&] { ++connected; });
        run.connectBrick();
        QCOMPARE(run.state().portName, brick::virtualBrickPort());
        QCOMPARE(connected, 1);

        EmulatorProcess emulator({}, true, publish);
        QVERIFY(emulator.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(connected, 2, 20000);
        QCOMPARE(run.state().portName, publish);
        QCOMPARE(run.status().text(),
                 "Ok\nBrick gevonden op " + publish + "; de virtuele brick rijdt niet meer");
        QVERIFY(emulator.log().contains("CMD 0 0 sound 25"));  // the brick check's beep
        QCOMPARE(messages.shown, QStringList());
    }

    // F5 while a run is on does nothing; idle it searches again.
    void searchAgainOnlyWhenIdle()
    {
        QTemporaryDir folder;
        FakeMessageBox messages;
        FakeJoystick stick;
        FakeClock clock;
        FakeSteadyClock steady;
        RunSession run(messages, stick, clock, ScoreLocation::inFolder(folder.path()), steady);
        run.useLink(createBrickLink(kTiming, folder.filePath("none.port"), {}, {{}, {}, false}));
        run.connectBrick();
        run.setPlayer(Player{"An", "Dorpstraat 1", "Oord"});
        run.StartRun();
        QVERIFY(!run.searchAgain());
        run.VoidRun();
        QVERIFY(run.searchAgain());
        QCOMPARE(run.state().portName, brick::virtualBrickPort());
    }

    // A brick that answers ERR to every request, the brick check's own included: each failing
    // tick writes the brick's error in the status box, and no box opens.
    void brickThatRefusesEverythingOpensNoBox()
    {
        QString script;
        for (int n = 5; n <= 40; ++n)
            script += QStringLiteral("fail INFO %1 0x80040250 \"Motor driver fault\"\n").arg(n);
        for (int n = 1; n <= 20; ++n)
            script += QStringLiteral("fail CMD %1 0x80040250 \"Motor driver fault\"\n").arg(n + 7);
        EmulatorProcess emulator(script);
        QVERIFY(emulator.isRunning());
        QTemporaryDir folder;
        FakeMessageBox messages;
        FakeJoystick stick;
        FakeClock clock;
        FakeSteadyClock steady;
        RunSession run(messages, stick, clock, ScoreLocation::inFolder(folder.path()), steady);
        run.useLink(createBrickLink(kTiming, emulator.publishPath, {}, {{}, {}, false}));
        run.connectBrick();
        QCOMPARE(run.state().portName, emulator.publishPath);
        QCOMPARE(messages.shown, QStringList());
        run.setPlayer(Player{"An", "Dorpstraat 1", "Oord"});
        run.StartRun();
        run.refreshTimer().stop();
        for (int tick = 0; tick < 5; ++tick)
            run.RefreshTick();
        QCOMPARE(messages.shown, QStringList());
        QCOMPARE(run.status().text(), QStringLiteral("Error 80040250 Motor driver fault"));
    }
};

QTEST_MAIN(TestBrickSearch)
#include "test_brick_search.moc"
