#include "common/error_record.h"
#include "fakes/fake_yes_no_box.h"
#include "fakes/run_rig.h"
#include "link/brick_vocabulary.h"
#include "run/drive_rules.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace korvalo;
using Fixture = korvalo::test::RunRig;
using korvalo::test::FakeBrickLink;

namespace {

const QString kPoll = "SendCommand(poll 0,21, 2, 0, <empty>)";
const QString kEnd = "SendCommand(out 1,7, 2, 0)";
QString drive(int value)
{
    return QStringLiteral("SendCommand(setv 31,2,%1, 2, 0)").arg(value);
}
// What CheckBrick asks of a ready kind-5 brick.
const QStringList kCheck = {"QueryInfo(6)",  "SetBrickKind(5)", "QueryInfo(3)",
                            "SendCommand(sound 25, 0, 0)", "SetLinkValueB(2400)",
                            "SetLinkValueA(2400)"};

}  // namespace

class TestRunSession : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Start begins a run only with all three fields non-empty (blanks count as text).
    void startRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("town");
        QTest::addColumn<bool>("starts");
        QTest::newRow("all filled") << "An" << "Dorpstraat 1" << "Oord" << true;
        QTest::newRow("name of blanks") << "   " << "Dorpstraat 1" << "Oord" << true;
        QTest::newRow("no name") << "" << "Dorpstraat 1" << "Oord" << false;
        QTest::newRow("no street") << "An" << "" << "Oord" << false;
        QTest::newRow("no town") << "An" << "Dorpstraat 1" << "" << false;
        QTest::newRow("nothing") << "" << "" << "" << false;
    }
    void startRun()
    {
        QFETCH(QString, name);
        QFETCH(QString, street);
        QFETCH(QString, town);
        QFETCH(bool, starts);
        Fixture f;
        f.run.setPlayer(Player{name, street, town});
        f.LblPunt = "70";
        f.LblTijd = "41";
        f.state.startSecond = 5;
        f.clock.now = QTime(10, 20, 30);

        f.run.StartRun();

        QCOMPARE(f.TmrRefresh.isActive(), starts);
        QCOMPARE(!f.startShown, starts);
        QCOMPARE(f.LblPunt, starts ? "0" : "70");
        QCOMPARE(f.state.startSecond, starts ? (10 * 60 + 20) * 60 + 30 : 5);
        QCOMPARE(f.LblTijd, "41");
        QCOMPARE(f.messages.shown,
                 starts ? QStringList() : QStringList{"geef eerst naam en volledig adres"});
        QVERIFY(f.link->calls.isEmpty());
    }

    // Raw stick positions to displays and drive command, across every limit and the missing stick;
    // an ordinary tick makes exactly the drive command and the poll.
    void tickDrives_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<uint>("x");
        QTest::addColumn<uint>("y");
        QTest::addColumn<QStringList>("shown");  // TxtX, TxtY, TxtDX, TxtDY, Text1, Text2
        QTest::addColumn<int>("driveValue");
        const auto row = [](const char* name, bool answered, uint x, uint y, QStringList shown,
                            int value) {
            QTest::newRow(name) << answered << x << y << shown << value;
        };
        row("centre", true, 32728, 32728, {"32728", "32728", "0", "0", "4", "0"}, 36);
        row("dx 150 forward", true, 47728, 27727, {"47728", "27727", "150", "50.01", "3", "2"}, 51);
        row("dx 150.01 forward", true, 47729, 27727, {"47729", "27727", "150.01", "50.01", "2", "2"}, 50);
        row("dx -150 forward", true, 17728, 27727, {"17728", "27727", "-150", "50.01", "3", "2"}, 51);
        row("dx -150.01 forward", true, 17727, 27727, {"17727", "27727", "-150.01", "50.01", "1", "2"}, 49);
        row("dy 50 left", true, 17727, 27728, {"17727", "27728", "-150.01", "50", "4", "0"}, 36);
        row("dy -50 right", true, 47729, 37728, {"47729", "37728", "150.01", "-50", "4", "0"}, 36);
        row("dy -50.01 left", true, 17727, 37729, {"17727", "37729", "-150.01", "-50.01", "1", "0"}, 33);
        row("dy -50.01 straight", true, 32728, 37729, {"32728", "37729", "0", "-50.01", "3", "0"}, 35);
        row("dy -50.01 right", true, 47729, 37729, {"47729", "37729", "150.01", "-50.01", "2", "0"}, 34);
        row("stick at 0,0", true, 0, 0, {"0", "0", "-327.28", "327.28", "1", "2"}, 49);
        row("stick at max", true, 65535, 65535, {"65535", "65535", "328.07", "-328.07", "2", "0"}, 34);
        row("no stick", false, 123, 456, {"0", "0", "0", "0", "4", "0"}, 36);
    }
    void tickDrives()
    {
        QFETCH(bool, answered);
        QFETCH(uint, x);
        QFETCH(uint, y);
        QFETCH(QStringList, shown);
        QFETCH(int, driveValue);
        Fixture f;
        f.joystick.reading = {x, y, answered};

        f.run.RefreshTick();

        QCOMPARE(f.displays().mid(0, 6), shown);
        QCOMPARE(f.link->calls, QStringList({drive(driveValue), kPoll}));
    }

    // No reading of Y narrows the 32-bit dy onto the other side of a limit: the codes follow the
    // limits in raw units for every X and Y around them.
    void codesFollowRawLimits()
    {
        for (uint32_t y = 0; y <= 65535; ++y) {
            for (uint32_t x : {0u, 17727u, 17728u, 32728u, 47728u, 47729u, 65535u}) {
                const Drive d = driveFor({x, y, true});
                const int motor = x >= 47729 ? 2 : x <= 17727 ? 1 : 3;
                const int expectedMotor = (y <= 27727 || y >= 37729) ? motor : 4;
                const int expectedDirection = y <= 27727 ? 2 : 0;
                if (d.code.motorCode != expectedMotor || d.code.directionCode != expectedDirection)
                    QFAIL(qPrintable(QStringLiteral("x %1 y %2").arg(x).arg(y)));
            }
        }
    }

    // The scaled values use the user's decimal separator.
    void scaledValuesUseLocaleSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
        Fixture f;
        f.joystick.reading = {0, 0, true};
        f.run.RefreshTick();
        QCOMPARE(f.displays().mid(2, 2), QStringList({"-327,28", "327,28"}));
    }

    // Elapsed seconds run on the steady clock and step when the wall clock's second would (the
    // start's fraction of a second is kept); the wall clock jumping or passing midnight mid-run
    // changes nothing.
    void elapsedSeconds_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<int>("steadyMs");  // steady time passed until the tick
        QTest::addColumn<QTime>("now");     // the wall clock at the tick
        QTest::addColumn<QString>("shown");
        QTest::newRow("same instant") << QTime(12, 0, 0) << 0 << QTime(12, 0, 0) << "0";
        QTest::newRow("0.3 s after .700") << QTime(12, 0, 0, 700) << 299 << QTime(12, 0, 0, 999) << "0";
        QTest::newRow("second of .700 turns") << QTime(12, 0, 0, 700) << 300 << QTime(12, 0, 1) << "1";
        QTest::newRow(".999 + 1 ms") << QTime(12, 0, 0, 999) << 1 << QTime(12, 0, 1) << "1";
        QTest::newRow("0.999 s after .000") << QTime(12, 0, 0) << 999 << QTime(12, 0, 0, 999) << "0";
        QTest::newRow("65 s") << QTime(12, 0, 0) << 65000 << QTime(12, 1, 5) << "65";
        QTest::newRow("hours") << QTime(8, 0, 0) << 9001000 << QTime(10, 30, 1) << "9001";
        QTest::newRow("past midnight") << QTime(23, 59, 50) << 20000 << QTime(0, 0, 10) << "20";
        QTest::newRow("at midnight") << QTime(23, 59, 59) << 1000 << QTime(0, 0, 0) << "1";
        QTest::newRow("clock set back an hour") << QTime(2, 59, 0) << 90000 << QTime(2, 0, 30) << "90";
        QTest::newRow("clock set forward an hour") << QTime(1, 59, 0) << 90000 << QTime(3, 0, 30) << "90";
        QTest::newRow("clock set to midnight") << QTime(12, 0, 0) << 7000 << QTime(0, 0, 0) << "7";
    }
    void elapsedSeconds()
    {
        QFETCH(QTime, start);
        QFETCH(int, steadyMs);
        QFETCH(QTime, now);
        QFETCH(QString, shown);
        Fixture f;
        f.clock.now = start;
        f.run.StartRun();
        f.clock.now = now;
        f.steady.time += std::chrono::milliseconds(steadyMs);
        f.run.RefreshTick();
        QCOMPARE(f.LblTijd, shown);
        QCOMPARE(f.state.elapsedSeconds, shown.toInt());
    }

    // A run's seconds follow the steady clock tick by tick while the wall clock is set back an
    // hour in the middle of it; the score comes from them.
    void clockSetBackMidRun()
    {
        Fixture f;
        f.clock.now = QTime(2, 59, 58, 500);
        f.run.StartRun();
        QStringList shown;
        for (int tick = 0; tick < 40; ++tick) {
            f.steady.time += std::chrono::milliseconds(75);
            f.clock.now = f.clock.now.addMSecs(75);
            if (f.clock.now >= QTime(3, 0, 0))
                f.clock.now = f.clock.now.addSecs(-3600);
            f.run.RefreshTick();
            shown << f.LblTijd;
        }
        QCOMPARE(shown.first(), "0");
        QCOMPARE(shown.at(5), "0");   // 450 ms after .500
        QCOMPARE(shown.at(6), "1");   // 525 ms: the wall clock's second would have turned
        QCOMPARE(shown.last(), "3");  // 3.0 s
        f.link->answer("SendCommand(poll 0,21)", 135);
        f.steady.time += std::chrono::milliseconds(75);
        f.run.RefreshTick();
        QCOMPARE(f.finished.value(0).score, int16_t(3));
    }

    // Poll values and thresholds to what Text6 shows, the points charged and the finish.
    void poll_data()
    {
        QTest::addColumn<int>("pollValue");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("points");
        QTest::addColumn<bool>("finishes");
        QTest::newRow("0") << 0 << 34 << "0" << false;
        QTest::newRow("-5, high threshold") << -5 << 200 << "0" << false;
        QTest::newRow("33 below 34") << 33 << 34 << "10" << false;
        QTest::newRow("34 at 34") << 34 << 34 << "0" << false;
        QTest::newRow("101 no finish") << 101 << 34 << "0" << false;
        QTest::newRow("101 under 102") << 101 << 102 << "10" << false;
        QTest::newRow("102 finish, remainder 1") << 102 << 34 << "10" << true;
        QTest::newRow("135 finish, remainder 34") << 135 << 34 << "0" << true;
        QTest::newRow("236 finish, threshold 135") << 236 << 135 << "0" << true;
        QTest::newRow("235 finish, threshold 135") << 235 << 135 << "10" << true;
        QTest::newRow("1, threshold 0") << 1 << 0 << "0" << false;
        QTest::newRow("102, threshold 0") << 102 << 0 << "0" << true;
        QTest::newRow("negative threshold") << 5 << -3 << "0" << false;
    }
    void poll()
    {
        QFETCH(int, pollValue);
        QFETCH(int, threshold);
        QFETCH(QString, points);
        QFETCH(bool, finishes);
        Fixture f;
        f.state.penaltyThreshold = static_cast<int16_t>(threshold);
        f.link->answer("SendCommand(poll 0,21)", pollValue);
        QString pointsAtFinish;
        f.onFinish = [&] { pointsAtFinish = f.LblPunt; };

        f.run.RefreshTick();

        QCOMPARE(f.Text6, QString::number(pollValue));
        QCOMPARE(f.LblPunt, points);
        QCOMPARE(f.finishes, finishes ? 1 : 0);
        if (finishes)
            QCOMPARE(pointsAtFinish, "0");  // the finish's charge comes after the score
        QCOMPARE(f.link->calls, finishes ? QStringList({drive(36), kPoll, kEnd})
                                         : QStringList({drive(36), kPoll}));
    }

    // Every charged tick adds the penalty's points, and the score takes them, whatever the region writes
    // digits and the minus sign with: the points are the run's own number, the caption only
    // shows them in ASCII digits.
    void pointsReachTheScore_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("the user's region (LC_ALL)") << "system";
        QTest::newRow("C") << "C";
        QTest::newRow("Dutch") << "nl_NL";
        QTest::newRow("Persian") << "fa_IR";
        QTest::newRow("Arabic") << "ar_EG";
        QTest::newRow("Swedish") << "sv_SE";
        QTest::newRow("Norwegian") << "nb_NO";
    }
    void pointsReachTheScore()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(locale == u"system" ? QLocale::system() : QLocale(locale));
        Fixture f;
        f.run.StartRun();
        QStringList seen;
        for (int i = 0; i < 3; ++i) {
            f.link->answer("SendCommand(poll 0,21)", 20);
            f.run.RefreshTick();
            seen << f.LblPunt;
        }
        const int charge = static_cast<int>(brick::kPenaltyPoints);
        QCOMPARE(seen, QStringList({QString::number(charge), QString::number(2 * charge),
                                    QString::number(3 * charge)}));
        QVERIFY(f.messages.shown.isEmpty());  // no tick failed: no brick check beeped
        f.link->answer("SendCommand(poll 0,21)", 150);
        f.run.RefreshTick();
        QCOMPARE(f.finishes, 1);
        const QString entry = QStringLiteral("%1  An Dorpstraat 1 1234 AB Oord").arg(3 * charge, 3, 10, QChar('0'));
        QCOMPARE(f.finished.first().entry, entry);
        QCOMPARE(f.file(), entry.toLatin1() + "\r\n");
    }

    // A failure anywhere in the tick skips the rest and runs the brick check, silently; what was
    // done stands and the timer runs on.
    void failurePath_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("text6");
        QTest::addColumn<int>("finishes");
        QTest::newRow("drive command") << "SendCommand(setv 31,2,49)" << QStringList{drive(49)}
                                       << "7" << 0;
        QTest::newRow("poll") << "SendCommand(poll 0,21)" << QStringList{drive(49), kPoll} << "7" << 0;
        QTest::newRow("finish") << "SendCommand(out 1,7)" << QStringList{drive(49), kPoll, kEnd}
                                << "103" << 0;
    }
    void failurePath()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        QFETCH(QString, text6);
        QFETCH(int, finishes);
        Fixture f;
        f.joystick.reading = {0, 0, true};
        f.Text6 = "7";
        f.LblTijd = "99";
        f.TmrRefresh.start();
        if (failing == "SendCommand(out 1,7)")
            f.link->answer("SendCommand(poll 0,21)", 103);  // remainder 2 would cost points
        f.link->fail(failing, 0x80040205, "no answer");

        f.run.RefreshTick();

        QCOMPARE(f.link->calls, calls + kCheck);
        QCOMPARE(f.displays(), QStringList({"0", "0", "-327.28", "327.28", "1", "2", "0"}));
        QCOMPARE(f.Text6, text6);
        QCOMPARE(f.LblPunt, "0");
        QCOMPARE(f.finishes, finishes);
        QCOMPARE(f.status(), "Ok");
        QVERIFY(f.messages.shown.isEmpty());
        QVERIFY(f.TmrRefresh.isActive());

        // The next tick starts afresh.
        f.link->calls.clear();
        f.run.RefreshTick();
        QCOMPARE(f.link->calls, QStringList({drive(49), kPoll}));
    }

    // Voiding a run stops the timer, sends the finish's end command and shows Start; it scores
    // nothing and saves nothing. A failing end command runs the brick check, as a tick would.
    // Without a run it does nothing.
    void voidRun_data()
    {
        QTest::addColumn<bool>("endFails");
        QTest::newRow("end command answered") << false;
        QTest::newRow("end command fails") << true;
    }
    void voidRun()
    {
        QFETCH(bool, endFails);
        Fixture f;
        QList<bool> running;
        QObject::connect(&f.run, &RunSession::runningChanged, [&](bool on) { running << on; });
        f.run.VoidRun();
        QVERIFY(f.link->calls.isEmpty());
        QVERIFY(running.isEmpty());

        f.run.StartRun();
        f.steady.time += std::chrono::seconds(4);
        f.link->answer("SendCommand(poll 0,21)", 20);
        f.run.RefreshTick();
        f.link->calls.clear();
        f.run.status().setText("before");
        if (endFails)
            f.link->fail("SendCommand(out 1,7)", 0x80040205, "no answer");

        f.run.VoidRun();

        QCOMPARE(f.link->calls, endFails ? QStringList{kEnd} + kCheck : QStringList{kEnd});
        QCOMPARE(f.status(), endFails ? "Ok" : "before");
        QVERIFY(!f.TmrRefresh.isActive());
        QVERIFY(f.startShown);
        QVERIFY(!f.run.isRunning());
        QCOMPARE(running, QList<bool>({true, false}));
        QCOMPARE(f.finishes, 0);
        QCOMPARE(f.scores.rowCount(), 0);
        QCOMPARE(f.file(), QByteArray("<none>"));
        QVERIFY(f.messages.shown.isEmpty());
        QCOMPARE(f.LblTijd, "4");  // the voided run's numbers stay in view
        QCOMPARE(f.LblPunt, QString::number(brick::kPenaltyPoints));
    }

    // The void question holds the run's clock: while it waits no tick runs and its time is not
    // counted; "Nee" goes on from the seconds shown before it, "Ja" voids the run there.
    void voidQuestionHoldsTheClock_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("Nee") << false;
        QTest::newRow("Ja") << true;
    }
    void voidQuestionHoldsTheClock()
    {
        QFETCH(bool, answer);
        Fixture f;
        f.run.StartRun();
        f.steady.time += std::chrono::seconds(30);
        f.run.RefreshTick();
        QCOMPARE(f.LblTijd, "30");
        f.link->calls.clear();
        f.run.askToVoid([&] {
            f.steady.time += std::chrono::seconds(16);
            f.run.RefreshTick();  // a tick that falls due meanwhile is skipped
            return answer;
        });
        QCOMPARE(f.link->calls, answer ? QStringList{kEnd} : QStringList{});
        QCOMPARE(f.run.isRunning(), !answer);
        QCOMPARE(f.LblTijd, "30");
        if (answer)
            return;
        f.steady.time += std::chrono::milliseconds(1500);
        f.run.RefreshTick();
        QCOMPARE(f.LblTijd, "31");
        f.link->answer("SendCommand(poll 0,21)", 135);
        f.run.RefreshTick();
        QCOMPARE(f.finished.value(0).score, int16_t(31));
    }

    // A run in which the brick did not answer for a while keeps its clock running (its score
    // counts the outage, as both windows showed it); at its finish the operator is told how long
    // and decides: "Nee" (the default) scores it, "Ja" voids it.
    void outageMarkedAtTheFinish_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("voided") << false;
    }
    void outageMarkedAtTheFinish()
    {
        QFETCH(bool, keep);
        Fixture f;
        korvalo::test::FakeYesNoBox questions;
        questions.answer = !keep;
        f.run.setQuestions(&questions);
        QList<bool> outages;
        QObject::connect(&f.run, &RunSession::outageChanged, [&](bool out) { outages << out; });
        f.run.StartRun();
        f.steady.time += std::chrono::seconds(3);
        f.run.RefreshTick();
        f.link->fail("SendCommand(setv 31,2,36)", 0x80040205, "no answer");
        f.run.RefreshTick();
        QVERIFY(f.run.outage());
        f.steady.time += std::chrono::seconds(10);
        f.link->fail("SendCommand(setv 31,2,36)", 0x80040205, "no answer");
        f.run.RefreshTick();
        QCOMPARE(f.LblTijd, "13");  // the clock runs on through the outage
        f.run.RefreshTick();
        QVERIFY(!f.run.outage());
        QCOMPARE(outages, (QList<bool>{true, false}));
        f.steady.time += std::chrono::seconds(2);
        f.link->answer("SendCommand(poll 0,21)", 135);
        f.run.RefreshTick();

        const QString line = outageText(10, 15);
        QVERIFY(line.contains("10 s") && line.contains("15"));
        QCOMPARE(questions.asked, QStringList{line + "\n\nRit ongeldig maken?"});
        QCOMPARE(f.status(), line);
        QVERIFY(!f.run.isRunning());
        QCOMPARE(f.finishes, keep ? 1 : 0);
        QCOMPARE(f.scores.rowCount(), keep ? 1 : 0);
        QCOMPARE(f.run.phase(), keep ? RunSession::Phase::Finished : RunSession::Phase::Voided);
        if (keep)
            QCOMPARE(f.finished.value(0).outageSeconds, 10);
    }

    // A box open inside a tick or inside another handler runs an event loop in which the timer
    // fires: those ticks are skipped, not nested and not made up afterwards.
    void ticksNeverNest()
    {
        Fixture f;
        f.TmrRefresh.setInterval(5);
        f.TmrRefresh.start();
        f.link->answer("SendCommand(poll 0,21)", 150);
        f.onFinish = [&] { QTest::qWait(100); };  // the congratulation box waits for the player

        f.run.RefreshTick();
        QCOMPARE(f.link->calls, QStringList({drive(36), kPoll, kEnd}));
        f.TmrRefresh.start();  // the finish stopped it

        f.link->calls.clear();
        f.run.runBetweenTicks([&] { QTest::qWait(100); });  // e.g. Test's help box
        QVERIFY(f.link->calls.isEmpty());

        // Ticks resume afterwards, one per interval.
        f.link->calls.clear();
        QTRY_VERIFY(!f.link->calls.isEmpty());
    }

    // A tick held up far beyond its interval is followed by one tick, not a burst to catch up.
    void missedTicksNotMadeUp()
    {
        Fixture f;
        int ticks = 0;
        f.joystick.onRead = [&](JoystickReading&) { ++ticks; };  // the first step of a tick
        f.TmrRefresh.setInterval(10);
        f.TmrRefresh.start();
        f.link->onCall = [&](const QString& call) {
            if (call == kPoll && ticks == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        QTRY_COMPARE(ticks, 1);
        // Catching up would bring some 20 ticks at once.
        QTest::qWait(30);
        QVERIFY2(ticks <= 6, qPrintable(QString::number(ticks)));
    }

    // The session knows where the run stands: idle, running, finished or voided, and whether the
    // link went down by itself; the views read it from there.
    void phaseAndLink()
    {
        Fixture f;
        QCOMPARE(f.run.phase(), RunSession::Phase::Idle);
        f.run.StartRun();
        QCOMPARE(f.run.phase(), RunSession::Phase::Running);
        f.run.VoidRun();
        QCOMPARE(f.run.phase(), RunSession::Phase::Voided);
        f.run.StartRun();
        f.link->answer("SendCommand(poll 0,21)", 150);
        f.run.RefreshTick();
        QCOMPARE(f.run.phase(), RunSession::Phase::Finished);
        QCOMPARE(f.run.lastPoll(), std::optional<int32_t>(150));

        auto link = std::make_unique<FakeBrickLink>();
        FakeBrickLink* fake = link.get();
        f.run.useLink(std::move(link));
        QStringList notices;
        QObject::connect(&f.run, &RunSession::linkNoticeChanged, [&](const QString& n) { notices << n; });
        fake->notice = "the brick hung up";
        fake->noticeHandler(BrickLink::LinkChange{ErrorRecord{int32_t(0x80040201), "Down", {}}, 0});
        QVERIFY(f.run.linkDown());
        QCOMPARE(f.status(), "Error 80040201 Down\nthe brick hung up");
        fake->notice.clear();
        fake->noticeHandler(BrickLink::LinkChange{std::nullopt, 1});
        QVERIFY(!f.run.linkDown());
        QCOMPARE(f.status(), "Ready");
        QCOMPARE(notices, QStringList({"the brick hung up", ""}));
    }

    // A click on Text6 takes its number as the threshold, rounded half to even; any other text,
    // or a value outside 16 bits, leaves the threshold as it was.
    void thresholdClick_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("threshold");
        QTest::newRow("40") << "40" << 40;
        QTest::newRow("135") << "135" << 135;
        QTest::newRow("blanks around") << "  40 " << 40;
        QTest::newRow("negative") << "-5" << -5;
        QTest::newRow("2.5 to even") << "2.5" << 2;
        QTest::newRow("3.5 to even") << "3.5" << 4;
        QTest::newRow("top") << "32767" << 32767;
        QTest::newRow("bottom") << "-32768" << -32768;
        QTest::newRow("empty") << "" << 34;
        QTest::newRow("abc") << "abc" << 34;
        QTest::newRow("40000") << "40000" << 34;
        QTest::newRow("rounds out of range") << "32767.5" << 34;
        QTest::newRow("exponent") << "1e3" << 34;
        QTest::newRow("trailing text") << "40x" << 34;
    }
    void thresholdClick()
    {
        QFETCH(QString, text);
        QFETCH(int, threshold);
        Fixture f;
        f.run.Text6_Click(text);
        QCOMPARE(f.state.penaltyThreshold, int16_t(threshold));
        QVERIFY(f.link->calls.isEmpty());
    }
};

QTEST_MAIN(TestRunSession)
#include "test_run_session.moc"
