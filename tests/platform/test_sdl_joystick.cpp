#include "platform/sdl_joystick.h"

#include <QTest>

#include <SDL.h>

#include <csignal>

using namespace korvalo;

namespace {

// A virtual stick with two axes, attached for the test's lifetime unless detached.
struct VirtualStick {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 0, 0);
    SDL_Joystick* handle = index >= 0 ? SDL_JoystickOpen(index) : nullptr;

    void set(Sint16 x, Sint16 y)
    {
        SDL_JoystickSetVirtualAxis(handle, 0, x);
        SDL_JoystickSetVirtualAxis(handle, 1, y);
    }
    void detach()
    {
        SDL_JoystickClose(handle);
        handle = nullptr;
        SDL_JoystickDetachVirtual(index);
    }
    ~VirtualStick()
    {
        if (handle)
            detach();
    }
};

}  // namespace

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

    // SDL's axis values land on the 0-65535 scale of the game.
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
