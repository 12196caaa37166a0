#include "fakes/virtual_sticks.h"
#include "platform/sdl_joystick.h"
#include "run/drive_rules.h"

#include <QTest>

#include <SDL.h>

#include <csignal>
#include <memory>

using namespace korvalo;

using korvalo::test::VirtualPad;
using korvalo::test::VirtualStick;

class TestSdlJoystick : public QObject {
    Q_OBJECT
private slots:
    // Opening the joystick layer leaves SIGINT and SIGTERM alone, so Ctrl+C and kill still end the game.
    void leavesSignalsAlone()
    {
        // SDL takes over only signals at their default, as a game's are; the test runner has its own.
        struct sigaction runnerInt {}, runnerTerm {}, fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGINT, &fallback, &runnerInt);
        sigaction(SIGTERM, &fallback, &runnerTerm);
        SdlJoystick joystick;
        joystick.read();
        struct sigaction nowInt {}, nowTerm {};
        sigaction(SIGINT, &runnerInt, &nowInt);
        sigaction(SIGTERM, &runnerTerm, &nowTerm);
        QVERIFY(nowInt.sa_handler == SIG_DFL);
        QVERIFY(nowTerm.sa_handler == SIG_DFL);
    }

    // The name follows the stick as it is plugged in and out, between reads too.
    void nameFollowsTheStick()
    {
        SdlJoystick joystick;
        QCOMPARE(joystick.name(), QString());
        {
            VirtualStick stick;
            const QString name = joystick.name();
            QVERIFY(!name.isEmpty());
            QCOMPARE(name, QString::fromUtf8(SDL_JoystickName(stick.handle)));
            stick.detach();
            QCOMPARE(joystick.name(), QString());
        }
    }

    // Without any stick the reading says so, with both axes 0.
    void noStickReadsAsMissing()
    {
        SdlJoystick joystick;
        const JoystickReading r = joystick.read();
        QVERIFY(!r.answered);
        QCOMPARE(r.x, 0u);
        QCOMPARE(r.y, 0u);
    }

    // A plain stick (no mapping in SDL) keeps its raw axes, moved onto the game's 0-65535 scale.
    void axesMapToGameScale_data()
    {
        QTest::addColumn<int>("sdlX");
        QTest::addColumn<int>("sdlY");
        QTest::addColumn<uint>("x");
        QTest::addColumn<uint>("y");
        QTest::newRow("corner low") << -32768 << -32768 << 0u << 0u;
        QTest::newRow("corner high") << 32767 << 32767 << 65535u << 65535u;
        QTest::newRow("rest") << 0 << 0 << 32768u << 32768u;
        QTest::newRow("game centre") << -40 << -40 << 32728u << 32728u;
        QTest::newRow("mixed") << 14961 << -5001 << 47729u << 27767u;
    }
    void axesMapToGameScale()
    {
        QFETCH(int, sdlX);
        QFETCH(int, sdlY);
        QFETCH(uint, x);
        QFETCH(uint, y);
        SdlJoystick joystick;
        VirtualStick stick;
        QVERIFY(stick.handle);
        stick.set(static_cast<Sint16>(sdlX), static_cast<Sint16>(sdlY));
        const JoystickReading r = joystick.read();
        QVERIFY(r.answered);
        QCOMPARE(r.x, x);
        QCOMPARE(r.y, y);
    }

    // A pad SDL knows drives with its left stick past a dead zone (a worn stick at rest does not
    // creep), scaled so that a full push reaches the end of the scale, and with its d-pad, a full
    // push on its axis that wins over the stick. The readings go through the drive rules as any
    // stick's.
    void padDrivesWithLeftStickAndDpad_data()
    {
        QTest::addColumn<int>("leftX");
        QTest::addColumn<int>("leftY");
        QTest::addColumn<QString>("dpad");
        QTest::addColumn<uint>("x");
        QTest::addColumn<uint>("y");
        QTest::addColumn<int>("driveValue");
        const uint centre = 32728;
        QTest::newRow("rest") << 0 << 0 << "" << centre << centre << 36;
        QTest::newRow("worn, inside the dead zone") << 8000 << -8000 << "" << centre << centre << 36;
        QTest::newRow("just past the dead zone") << 8001 << -8001 << "" << centre + 1 << centre - 1 << 36;
        QTest::newRow("full forward") << 0 << -32768 << "" << centre << 0u << 51;
        QTest::newRow("full back") << 0 << 32767 << "" << centre << 65535u << 35;
        QTest::newRow("forward left") << -32768 << -32768 << "" << 0u << 0u << 49;
        QTest::newRow("forward right") << 32767 << -32768 << "" << 65535u << 0u << 50;
        // Half way from the dead zone to the end is half way from the centre to the end of the scale.
        QTest::newRow("half right, half back") << 20384 << 20384 << "" << 49132u << 49132u << 34;
        QTest::newRow("d-pad up") << 0 << 0 << "up" << centre << 0u << 51;
        QTest::newRow("d-pad up+left") << 0 << 0 << "up+left" << 0u << 0u << 49;
        QTest::newRow("d-pad down+right") << 0 << 0 << "down+right" << 65535u << 65535u << 34;
        QTest::newRow("d-pad left over the stick right") << 32767 << -32768 << "left" << 0u << 0u << 49;
        QTest::newRow("d-pad left+right: the stick") << 32767 << -32768 << "left+right" << 65535u << 0u << 50;
    }
    void padDrivesWithLeftStickAndDpad()
    {
        QFETCH(int, leftX);
        QFETCH(int, leftY);
        QFETCH(QString, dpad);
        QFETCH(uint, x);
        QFETCH(uint, y);
        QFETCH(int, driveValue);
        SdlJoystick joystick;
        VirtualPad pad;
        QVERIFY(pad.handle);
        QVERIFY(SDL_IsGameController(pad.index));
        pad.set(static_cast<Sint16>(leftX), static_cast<Sint16>(leftY), dpad);
        const JoystickReading r = joystick.read();
        QVERIFY(r.answered);
        QCOMPARE(r.x, x);
        QCOMPARE(r.y, y);
        QCOMPARE(driveFor(r).driveValue, int16_t(driveValue));
    }

    // The pad's name is the one SDL's mapping gives it; unplugged, a plain stick that takes its
    // place reads its raw axes again.
    void padComesAndGoes()
    {
        SdlJoystick joystick;
        auto pad = std::make_unique<VirtualPad>();
        QCOMPARE(joystick.name(), QString("Testpad"));
        pad->set(0, 0, "up");
        QCOMPARE(joystick.read().y, 0u);
        pad.reset();
        QVERIFY(!joystick.read().answered);
        QCOMPARE(joystick.name(), QString());

        VirtualStick stick;
        stick.set(5000, 0);
        QCOMPARE(joystick.read().x, 37768u);
        pad = std::make_unique<VirtualPad>();  // the second stick SDL lists: the first still drives
        pad->set(0, 0, "up");
        QCOMPARE(joystick.read().y, 32768u);
    }

    // Unplugging reads as missing on the next read; plugging back in reads again, no restart.
    void survivesUnplugAndReplug()
    {
        SdlJoystick joystick;
        auto stick = std::make_unique<VirtualStick>();
        stick->set(1000, -1000);
        QCOMPARE(joystick.read().x, 33768u);

        stick->detach();
        QVERIFY(!joystick.read().answered);
        QVERIFY(!joystick.read().answered);

        stick = std::make_unique<VirtualStick>();
        stick->set(-2000, 2000);
        const JoystickReading r = joystick.read();
        QVERIFY(r.answered);
        QCOMPARE(r.x, 30768u);
        QCOMPARE(r.y, 34768u);
    }

    // A second stick plugged in leaves joystick 1 the first one SDL lists.
    void readsFirstListedStick()
    {
        SdlJoystick joystick;
        VirtualStick first;
        first.set(100, 100);
        QCOMPARE(joystick.read().x, 32868u);
        VirtualStick second;
        second.set(-100, -100);
        QCOMPARE(joystick.read().x, 32868u);
    }
};

QTEST_MAIN(TestSdlJoystick)
#include "test_sdl_joystick.moc"
