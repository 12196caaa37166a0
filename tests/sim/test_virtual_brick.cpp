#include "common/error_record.h"
#include "common/errors.h"
#include "fakes/fake_message_box.h"
#include "fakes/fake_steady_clock.h"
#include "link/brick_vocabulary.h"
#include "run/connection.h"
#include "run/status_text.h"
#include "sim/virtual_brick.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

using namespace korvalo;
using namespace std::chrono_literals;
using korvalo::test::FakeMessageBox;

Q_DECLARE_METATYPE(korvalo::WheelDrive)

using korvalo::test::FakeSteadyClock;

namespace {

const QStringList kSensorSetUp = {"sent 0,1",   "sent 1,3",   "sent 2,1",
                                  "senm 0,1,0", "senm 1,4,0", "senm 2,1,0"};

// A virtual brick on a hand-driven clock, opened and set up the way the connection sequence does,
// with the game's tick: advance 75 ms, send the drive value, poll.
struct Rig {
    std::shared_ptr<FakeSteadyClock> clock = std::make_shared<FakeSteadyClock>();
    VirtualBrick brick{clock};

    Rig()
    {
        QString port;
        brick.LocatePort(port);
        brick.OpenPort(port);
        for (const QString& command : kSensorSetUp)
            brick.SendCommand(command, 2, 0);
    }
    void drive(int driveValue) { brick.SendCommand(QStringLiteral("setv 31,2,%1").arg(driveValue), 2, 0); }
    int32_t poll() { return brick.SendCommand(QStringLiteral("poll 0,21"), 2, 0, QVariant()); }
    int32_t tick(int driveValue)
    {
        clock->time += 75ms;
        drive(driveValue);
        return poll();
    }
    // Ticks for the given time; returns the poll values.
    QList<int32_t> hold(int driveValue, std::chrono::milliseconds duration)
    {
        QList<int32_t> polls;
        for (auto t = 0ms; t < duration; t += 75ms)
            polls << tick(driveValue);
        return polls;
    }
};

double angleBetween(double from, double to)
{
    return std::remainder(to - from, 2 * std::numbers::pi);
}

// A careful stick: aims the robot at the next corner of the track's centre line, turning on the
// spot whenever it is off by more than a few degrees. Returns the ticks it took, or -1 when it
// had not finished after two minutes; counts the polls that read off the track.
int driveToFinish(Rig& rig, int* offTrackPolls = nullptr)
{
    const QList<QPointF> corners = rig.brick.course().centreLine();
    qsizetype next = 1;
    int offTrack = 0;
    for (int ticks = 1; ticks <= 1600; ++ticks) {
        const Pose p = rig.brick.pose();
        const QPointF target = corners[next];
        if (std::hypot(target.x() - p.x, target.y() - p.y) < 4 && next + 1 < corners.size())
            ++next;
        const QPointF aim = corners[next];
        const double error = angleBetween(p.heading, std::atan2(aim.y() - p.y, aim.x() - p.x));
        const int value = error > 0.12 ? 49 : error < -0.12 ? 50 : 51;
        const int32_t polled = rig.tick(value);
        if (polled % 101 < 34 || polled == 101)
            ++offTrack;
        if (polled > 101) {
            if (offTrackPolls)
                *offTrackPolls = offTrack;
            return ticks;
        }
    }
    return -1;
}

void expectFailure(const std::function<void()>& operation, int32_t number)
{
    try {
        operation();
    } catch (const Failure& failure) {
        QCOMPARE(QString::number(uint32_t(failure.record().number), 16),
                 QString::number(uint32_t(number), 16));
        QVERIFY(uint32_t(number) >= 0x80040100u && uint32_t(number) <= 0x800401FFu);
        QVERIFY(failure.record().description.size() > 10);
        QVERIFY(failure.record().helpFile.isEmpty());
        return;
    }
    QFAIL("the operation did not fail");
}

}  // namespace

class TestVirtualBrick : public QObject {
    Q_OBJECT
private slots:
    // The port is named for what it is; kind 5 always, link status 3 until opened and after closing.
    void portAndStatus()
    {
        auto clock = std::make_shared<FakeSteadyClock>();
        VirtualBrick brick(clock);
        QString port;
        brick.LocatePort(port);
        QCOMPARE(port, QStringLiteral("virtual brick"));
        QCOMPARE(brick.QueryInfo(6), 5);
        QCOMPARE(brick.QueryInfo(3), 3);
        brick.OpenPort(port);
        QCOMPARE(brick.QueryInfo(3), 1);
        brick.ClosePort();
        QCOMPARE(brick.QueryInfo(3), 3);
        brick.ClosePort();  // closing a closed port is harmless: the game closes it at exit regardless
    }

    // Each drive value moves the wheels it names, and the robot turns and travels accordingly.
    void driveValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<WheelDrive>("wheels");
        QTest::addColumn<int>("turn");     // sign of the heading change, + is to the left
        QTest::addColumn<int>("advance");  // sign of the travel along the starting heading
        QTest::newRow("33 back, left stick") << 33 << WheelDrive{0, -1} << -1 << -1;
        QTest::newRow("34 back, right stick") << 34 << WheelDrive{-1, 0} << 1 << -1;
        QTest::newRow("35 straight back") << 35 << WheelDrive{-1, -1} << 0 << -1;
        QTest::newRow("36 stop") << 36 << WheelDrive{0, 0} << 0 << 0;
        QTest::newRow("49 forward left") << 49 << WheelDrive{0, 1} << 1 << 1;
        QTest::newRow("50 forward right") << 50 << WheelDrive{1, 0} << -1 << 1;
        QTest::newRow("51 straight ahead") << 51 << WheelDrive{1, 1} << 0 << 1;
        QTest::newRow("52 stop, forward code") << 52 << WheelDrive{0, 0} << 0 << 0;
    }
    void driveValues()
    {
        QFETCH(int, value);
        QFETCH(WheelDrive, wheels);
        QFETCH(int, turn);
        QFETCH(int, advance);
        Rig rig;
        const Pose start = rig.brick.pose();
        rig.hold(value, 600ms);
        QCOMPARE(rig.brick.wheels(), wheels);
        const Pose end = rig.brick.pose();
        const double turned = angleBetween(start.heading, end.heading);
        const double travelled = (end.x - start.x) * std::cos(start.heading)
                                 + (end.y - start.y) * std::sin(start.heading);
        QCOMPARE(turned > 0.1 ? 1 : turned < -0.1 ? -1 : 0, turn);
        QCOMPARE(travelled > 1 ? 1 : travelled < -1 ? -1 : 0, advance);
        if (turn == 0 && advance != 0)  // from the first command, 75 ms in, to the last poll
            QVERIFY(std::abs(std::abs(travelled) - VirtualBrick::kWheelSpeed * 0.525) < 0.2);
    }

    // The light sensor reads well above 34 on the track and well below it on the floor, with noise.
    void readingOnAndOffTrack()
    {
        Rig rig;
        QList<int32_t> onTrack;
        for (int i = 0; i < 20; ++i)
            onTrack << rig.poll();
        const auto [onLow, onHigh] = std::minmax_element(onTrack.begin(), onTrack.end());
        QVERIFY2(*onLow >= 50 && *onHigh <= 75, qPrintable(QString::number(*onLow)));
        QVERIFY(*onLow != *onHigh);

        rig.hold(35, 3s);  // straight back, out of the start area onto the floor
        QVERIFY(!rig.brick.course().isLight(rig.brick.nose()));
        QList<int32_t> offTrack;
        for (int i = 0; i < 20; ++i)
            offTrack << rig.poll();
        const auto [offLow, offHigh] = std::minmax_element(offTrack.begin(), offTrack.end());
        QVERIFY(*offLow >= 1 && *offHigh <= 25);
    }

    // The floor's light parts: start area, track with its width and rounded corners, run-out.
    void course_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("light");
        QTest::newRow("start") << QPointF(0, 0) << true;
        QTest::newRow("start area corner") << QPointF(-29, 24) << true;
        QTest::newRow("behind start area") << QPointF(-35, 0) << false;
        QTest::newRow("track edge") << QPointF(80, 11.9) << true;
        QTest::newRow("beside track") << QPointF(80, 12.5) << false;
        QTest::newRow("inside first corner") << QPointF(139, 11) << true;
        QTest::newRow("outside first corner") << QPointF(161.5, -11.5) << true;
        QTest::newRow("past first corner") << QPointF(163, 0) << false;
        QTest::newRow("cut corner") << QPointF(100, 60) << false;
        QTest::newRow("between the turns") << QPointF(225, 60) << false;
        QTest::newRow("finish") << QPointF(420, 0) << true;
        QTest::newRow("run-out") << QPointF(471, 0) << true;
        QTest::newRow("past run-out") << QPointF(475, 0) << false;
    }
    void course()
    {
        QFETCH(QPointF, point);
        QFETCH(bool, light);
        QCOMPARE(Course().isLight(point), light);
    }

    // A careful scripted stick finishes in 30-60 s without leaving the track; the poll then reports
    // the reading plus 101, and keeps doing so until the run is reset.
    void scriptedDriveFinishes()
    {
        Rig rig;
        int offTrack = -1;
        const int ticks = driveToFinish(rig, &offTrack);
        QVERIFY(ticks > 0);
        const double seconds = ticks * 0.075;
        QVERIFY2(seconds >= 30 && seconds <= 60, qPrintable(QString::number(seconds)));
        QCOMPARE(offTrack, 0);
        QVERIFY(rig.brick.finished());
        const int32_t polled = rig.tick(36);
        QVERIFY2(polled >= 101 + 50 && polled <= 101 + 75, qPrintable(QString::number(polled)));
    }

    // Only a forward crossing of the finish line counts, not one driving back over it.
    void finishCountsForwardOnly()
    {
        Course course;
        QVERIFY(course.crossesFinish({419, 0}, {421, 0}));
        QVERIFY(!course.crossesFinish({421, 0}, {419, 0}));
        QVERIFY(!course.crossesFinish({419, 20}, {421, 20}));  // beside the track
    }

    // "out 1,7" stops the robot and puts it back at the start with the finish forgotten; the next run
    // can be finished again.
    void outResetsForNextRun()
    {
        Rig rig;
        QVERIFY(driveToFinish(rig) > 0);
        rig.brick.SendCommand(QStringLiteral("out 1,7"), 2, 0);
        QVERIFY(!rig.brick.finished());
        QCOMPARE(rig.brick.wheels(), WheelDrive{});
        QCOMPARE(rig.brick.pose().x, rig.brick.course().startPose().x);
        QCOMPARE(rig.brick.pose().y, rig.brick.course().startPose().y);
        QCOMPARE(rig.brick.pose().heading, rig.brick.course().startPose().heading);
        rig.clock->time += 1s;
        QVERIFY(rig.poll() <= 100);
        QVERIFY(driveToFinish(rig) > 0);
    }

    // With no drive command for 300 ms the robot stops by itself, and the next command drives again.
    void failSafeStops()
    {
        Rig rig;
        rig.drive(51);
        rig.clock->time += 250ms;
        rig.drive(51);  // commands in time keep it going
        rig.clock->time += 5s;
        rig.brick.update();
        QCOMPARE(rig.brick.wheels(), WheelDrive{});
        // 250 ms, then 300 ms after the last command, at full speed.
        QVERIFY(std::abs(rig.brick.pose().x - VirtualBrick::kWheelSpeed * 0.55) < 0.15);

        rig.drive(51);
        QCOMPARE(rig.brick.wheels(), (WheelDrive{1, 1}));
        rig.clock->time += 100ms;
        rig.brick.update();
        QVERIFY(rig.brick.pose().x > VirtualBrick::kWheelSpeed * 0.55 + 1.5);
    }

    // The simulation steps in fixed time, so how often the brick is called does not change the result.
    void independentOfCallRate()
    {
        Rig sparse;
        Rig busy;
        const int script[] = {51, 51, 49, 49, 49, 51, 50, 50, 35, 51, 51, 51};
        for (int value : script) {
            sparse.clock->time += 75ms;
            sparse.drive(value);
            for (int i = 0; i < 25; ++i) {
                busy.clock->time += 3ms;
                busy.brick.QueryInfo(3);
            }
            busy.drive(value);
        }
        sparse.clock->time += 400ms;
        busy.clock->time += 400ms;
        sparse.brick.update();
        busy.brick.update();
        QCOMPARE(busy.brick.pose().x, sparse.brick.pose().x);
        QCOMPARE(busy.brick.pose().y, sparse.brick.pose().y);
        QCOMPARE(busy.brick.pose().heading, sparse.brick.pose().heading);
    }

    // Malformed and unknown command texts fail with a clear error, and the brick goes on working.
    void badCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int32_t>("number");
        QTest::newRow("no drive value") << "setv 31,2," << errors::kMalformedCommand;
        QTest::newRow("letters") << "setv 31,2,5a" << errors::kMalformedCommand;
        QTest::newRow("sign") << "setv 31,2,-51" << errors::kMalformedCommand;
        QTest::newRow("blank") << "setv 31,2, 51" << errors::kMalformedCommand;
        QTest::newRow("huge") << "setv 31,2,99999999999999999999" << errors::kMalformedCommand;
        QTest::newRow("no motor code") << "setv 31,2,32" << errors::kBadDriveValue;
        QTest::newRow("motor code 5") << "setv 31,2,37" << errors::kBadDriveValue;
        QTest::newRow("direction code 1") << "setv 31,2,43" << errors::kBadDriveValue;
        QTest::newRow("above range") << "setv 31,2,53" << errors::kBadDriveValue;
        QTest::newRow("other variable") << "setv 30,2,51" << errors::kUnknownCommand;
        QTest::newRow("upper case") << "POLL 0,21" << errors::kUnknownCommand;
        QTest::newRow("empty") << "" << errors::kUnknownCommand;
        QTest::newRow("trailing blank") << "out 1,7 " << errors::kUnknownCommand;
        QTest::newRow("other sound") << "sound 7" << errors::kUnknownCommand;
        QTest::newRow("other sensor type") << "sent 1,4" << errors::kUnknownCommand;
        QTest::newRow("control characters") << QString("poll\n\t\x01") << errors::kUnknownCommand;
    }
    void badCommands()
    {
        QFETCH(QString, command);
        QFETCH(int32_t, number);
        Rig rig;
        rig.tick(51);
        const Pose before = rig.brick.pose();
        expectFailure([&] { rig.brick.SendCommand(command, 2, 0); }, number);
        QCOMPARE(rig.brick.wheels(), (WheelDrive{1, 1}));  // the last good command still holds
        QCOMPARE(rig.brick.pose().x, before.x);
        QVERIFY(rig.poll() > 0);
    }

    // The other operations fail cleanly outside what the brick knows.
    void badCalls()
    {
        auto clock = std::make_shared<FakeSteadyClock>();
        VirtualBrick brick(clock);
        expectFailure([&] { brick.SendCommand(QStringLiteral("sound 25"), 0, 0); }, errors::kPortNotOpen);
        expectFailure([&] { brick.OpenPort(QStringLiteral("COM1")); }, errors::kNoSuchPort);
        expectFailure([&] { brick.OpenPort(QString()); }, errors::kNoSuchPort);
        QCOMPARE(brick.QueryInfo(3), 3);
        brick.OpenPort(brick::virtualBrickPort());
        expectFailure([&] { brick.QueryInfo(4); }, errors::kUnknownSelector);
        expectFailure([&] { brick.SetBrickKind(4); }, errors::kUnsupportedKind);
        expectFailure([&] { brick.SetBrickKind(8); }, errors::kUnsupportedKind);
        for (int16_t kind : {5, 6, 7})
            brick.SetBrickKind(kind);
        expectFailure([&] { brick.SetLinkValueA(0); }, errors::kLinkValueOutOfRange);
        expectFailure([&] { brick.SetLinkValueB(70000); }, errors::kLinkValueOutOfRange);
        brick.SetLinkValueB(2400);
        brick.SetLinkValueA(2400);
        // A brick that restarted reads its light sensor before any set-up has come.
        QVERIFY(brick.SendCommand(QStringLiteral("poll 0,21"), 2, 0, QVariant()) > 34);
        brick.SendCommand(QStringLiteral("sent 1,3"), 2, 0);
        brick.SendCommand(QStringLiteral("senm 1,4,0"), 2, 0);
        QVERIFY(brick.SendCommand(QStringLiteral("poll 0,21"), 2, 0, QVariant()) > 34);
        brick.ClosePort();
        expectFailure([&] { brick.SendCommand(QStringLiteral("setv 31,2,51"), 2, 0); },
                      errors::kPortNotOpen);
    }

    // The game's connection sequence against the virtual brick ends with "Ok" and threshold 34.
    void connectionSequence()
    {
        GameState state;
        state.brickLink = std::make_unique<VirtualBrick>(std::make_shared<FakeSteadyClock>());
        StatusText txtResult;
        FakeMessageBox messages;
        QStringList written;
        QObject::connect(&txtResult, &StatusText::written,
                         [&](const QString& text) { written << text; });
        runConnectionSequence(BrickContext{state, &txtResult, messages});
        QCOMPARE(written, QStringList({"Port: virtual brick", "Opened virtual brick", "Ready", "Ok"}));
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(state.penaltyThreshold, int16_t(34));
    }
};

QTEST_MAIN(TestVirtualBrick)
#include "test_virtual_brick.moc"
