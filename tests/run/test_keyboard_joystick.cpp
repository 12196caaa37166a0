#include "fakes/fake_joystick.h"
#include "run/drive_rules.h"
#include "run/keyboard_joystick.h"

#include <QTest>

using namespace korvalo;
using korvalo::test::FakeJoystick;

namespace {

// "Up+A+KP6": arrow keys by name, letters and digits as typed, the keypad's keys with KP.
void pressKeys(KeyboardJoystick& joystick, const QString& keys)
{
    static const QMap<QString, int> named{{"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
                                          {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}};
    uint32_t id = 0;
    for (QString key : keys.split(u'+', Qt::SkipEmptyParts)) {
        const bool keypad = key.startsWith("KP");
        if (keypad)
            key.remove(0, 2);
        const int code = named.value(key, key.at(0).unicode());
        if (const std::optional<KeyDirection> direction = driveKeyDirection(code, keypad))
            joystick.press(++id, *direction);
    }
}

}  // namespace

class TestKeyboardJoystick : public QObject {
    Q_OBJECT
private slots:
    // Each drive key held is a full push on its axis, two on different axes a diagonal, opposite
    // ones cancel; the reading goes through the drive rules as a stick's does. Other keys, the top
    // row's digits among them, do not drive.
    void keysDrive_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<uint>("x");
        QTest::addColumn<uint>("y");
        QTest::addColumn<int>("driveValue");
        const uint low = 0, centre = 32728, high = 65535;
        QTest::newRow("none") << "" << centre << centre << 36;
        QTest::newRow("Up") << "Up" << centre << low << 51;
        QTest::newRow("Down") << "Down" << centre << high << 35;
        QTest::newRow("Left") << "Left" << low << centre << 36;
        QTest::newRow("Right") << "Right" << high << centre << 36;
        QTest::newRow("Up+Left") << "Up+Left" << low << low << 49;
        QTest::newRow("Up+Right") << "Up+Right" << high << low << 50;
        QTest::newRow("Down+Left") << "Down+Left" << low << high << 33;
        QTest::newRow("Down+Right") << "Down+Right" << high << high << 34;
        QTest::newRow("Left+Right") << "Left+Right" << centre << centre << 36;
        QTest::newRow("Up+Down+Right") << "Up+Down+Right" << high << centre << 36;
        QTest::newRow("Up+Left+Right") << "Up+Left+Right" << centre << low << 51;
        QTest::newRow("W") << "W" << centre << low << 51;
        QTest::newRow("S") << "S" << centre << high << 35;
        QTest::newRow("W+A") << "W+A" << low << low << 49;
        QTest::newRow("W+D") << "W+D" << high << low << 50;
        QTest::newRow("S+A") << "S+A" << low << high << 33;
        QTest::newRow("Up+W") << "Up+W" << centre << low << 51;
        QTest::newRow("keypad 8") << "KP8" << centre << low << 51;
        QTest::newRow("keypad 2") << "KP2" << centre << high << 35;
        QTest::newRow("keypad 8+4") << "KP8+KP4" << low << low << 49;
        QTest::newRow("keypad 8+6") << "KP8+KP6" << high << low << 50;
        QTest::newRow("keypad 2+6") << "KP2+KP6" << high << high << 34;
        QTest::newRow("Up+keypad 6") << "Up+KP6" << high << low << 50;
        QTest::newRow("top row 8") << "8" << centre << centre << 36;
        QTest::newRow("top row 8+4") << "8+4" << centre << centre << 36;
        QTest::newRow("keypad 5") << "KP5" << centre << centre << 36;
        QTest::newRow("Q+E") << "Q+E" << centre << centre << 36;
    }
    void keysDrive()
    {
        QFETCH(QString, keys);
        QFETCH(uint, x);
        QFETCH(uint, y);
        QFETCH(int, driveValue);
        FakeJoystick none;
        none.reading = {};
        KeyboardJoystick joystick(none);
        pressKeys(joystick, keys);
        // The keys alone; with none held, what the stick reads stands (stickOrKeys).
        const JoystickReading reading = joystick.keysReading();
        QVERIFY(reading.answered);
        QCOMPARE(reading.x, x);
        QCOMPARE(reading.y, y);
        QCOMPARE(driveFor(reading).driveValue, int16_t(driveValue));
    }

    // A stick that moves beyond the dead zone takes precedence over held keys; one at rest gives
    // way to them and, with no key held, reads as it stands. No stick and no key is no answer.
    void stickOrKeys_data()
    {
        QTest::addColumn<bool>("stick");
        QTest::addColumn<uint>("stickX");
        QTest::addColumn<uint>("stickY");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<uint>("x");
        QTest::addColumn<uint>("y");
        const uint centre = 32728, edge = centre + kStickDeadZone;
        QTest::newRow("no stick, no key") << false << 0u << 0u << "" << 0u << 0u;
        QTest::newRow("no stick, Up") << false << 0u << 0u << "Up" << centre << 0u;
        QTest::newRow("stick at rest") << true << 32768u << 32700u << "" << 32768u << 32700u;
        QTest::newRow("stick at rest, Up") << true << 32768u << 32700u << "Up" << centre << 0u;
        QTest::newRow("stick on the dead zone, Up") << true << edge << centre << "Up" << centre << 0u;
        QTest::newRow("stick past the dead zone, Up")
            << true << edge + 1 << centre << "Up" << edge + 1 << centre;
        QTest::newRow("stick pulled back, Up+Left")
            << true << centre << 65535u << "Up+Left" << centre << 65535u;
        QTest::newRow("stick pushed left, no key") << true << 0u << centre << "" << 0u << centre;
    }
    void stickOrKeys()
    {
        QFETCH(bool, stick);
        QFETCH(uint, stickX);
        QFETCH(uint, stickY);
        QFETCH(QString, keys);
        QFETCH(uint, x);
        QFETCH(uint, y);
        FakeJoystick fake;
        fake.reading = stick ? JoystickReading{stickX, stickY, true} : JoystickReading{};
        KeyboardJoystick joystick(fake);
        pressKeys(joystick, keys);
        const JoystickReading reading = joystick.read();
        // No stick and no key: no answer, as without the keys (the form shows 0, 0).
        QCOMPARE(reading.answered, stick || !keys.isEmpty());
        QCOMPARE(reading.x, x);
        QCOMPARE(reading.y, y);
        QCOMPARE(fake.reads, 1);
    }

    // Letting go returns an axis to the centre; a key pressed again by the keyboard's repeat is
    // still one key, and another key on the same axis keeps it pushed.
    void releaseReturnsToTheCentre()
    {
        FakeJoystick fake;
        KeyboardJoystick joystick(fake);
        joystick.press(1, KeyDirection::Up);
        joystick.press(1, KeyDirection::Up);
        joystick.press(2, KeyDirection::Left);
        joystick.press(3, KeyDirection::Up);  // W beside the arrow
        QCOMPARE(joystick.read().x, 0u);
        QVERIFY(joystick.release(2));
        QCOMPARE(joystick.read().x, 32728u);
        QVERIFY(joystick.release(1));
        QCOMPARE(joystick.read().y, 0u);
        QVERIFY(joystick.release(3));
        QVERIFY(!joystick.release(3));
        QVERIFY(!joystick.anyHeld());
        QCOMPARE(joystick.read().y, 32728u);

        joystick.press(4, KeyDirection::Down);
        joystick.releaseAll();
        QCOMPARE(joystick.read().y, 32728u);
    }

    // The name is the stick's: an empty one means the keys drive alone.
    void nameIsTheSticks()
    {
        FakeJoystick fake;
        fake.stickName = "Gamepad F310";
        KeyboardJoystick joystick(fake);
        QCOMPARE(joystick.name(), QString("Gamepad F310"));
    }
};

QTEST_MAIN(TestKeyboardJoystick)
#include "test_keyboard_joystick.moc"
