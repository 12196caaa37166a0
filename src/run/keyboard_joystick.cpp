/*
 * Merges the held drive keys and a real stick into one joystick reading. Key events are mapped to
 * directions by driveKeyDirection and held in m_held; read() then decides on each call whether the
 * stick or the keys count, so neither side needs to know of the other.
 */
#include "run/keyboard_joystick.h"

#include "run/drive_rules.h"

#include <Qt>

#include <cstdlib>

namespace korvalo {

namespace {

constexpr uint32_t kFullLow = 0;
constexpr uint32_t kFullHigh = 65535;

// The dead zone's edge is still at rest: x 40728 (32728 + 8000) does not move, 40729 does. The
// 64-bit difference keeps values below the centre from wrapping round.
bool moves(const JoystickReading& stick)
{
    const auto away = [](uint32_t value) {
        return static_cast<uint32_t>(std::abs(static_cast<int64_t>(value) - kStickCentre)) > kStickDeadZone;
    };
    return stick.answered && (away(stick.x) || away(stick.y));
}

}  // namespace

std::optional<KeyDirection> driveKeyDirection(int key, bool keypad)
{
    switch (key) {
    // The keypad's arrows (Num Lock off) come as arrow keys.
    case Qt::Key_Left:
        return KeyDirection::Left;
    case Qt::Key_Right:
        return KeyDirection::Right;
    case Qt::Key_Up:
        return KeyDirection::Up;
    case Qt::Key_Down:
        return KeyDirection::Down;
    case Qt::Key_A:
        return KeyDirection::Left;
    case Qt::Key_D:
        return KeyDirection::Right;
    case Qt::Key_W:
        return KeyDirection::Up;
    case Qt::Key_S:
        return KeyDirection::Down;
    // Qt gives a digit the same key code on the top row and on the keypad, so only the flag tells
    // them apart.
    case Qt::Key_4:
        return keypad ? std::optional(KeyDirection::Left) : std::nullopt;
    case Qt::Key_6:
        return keypad ? std::optional(KeyDirection::Right) : std::nullopt;
    case Qt::Key_8:
        return keypad ? std::optional(KeyDirection::Up) : std::nullopt;
    case Qt::Key_2:
        return keypad ? std::optional(KeyDirection::Down) : std::nullopt;
    default:
        return std::nullopt;
    }
}

JoystickReading KeyboardJoystick::keysReading() const
{
    // Two held keys may share a direction, such as A and the left arrow. They count once, and
    // letting go of one leaves the other in force.
    bool left = false, right = false, up = false, down = false;
    for (const auto& [key, direction] : m_held) {
        switch (direction) {
        case KeyDirection::Left:
            left = true;
            break;
        case KeyDirection::Right:
            right = true;
            break;
        case KeyDirection::Up:
            up = true;
            break;
        case KeyDirection::Down:
            down = true;
            break;
        }
    }
    // Neither or both ends held gives the centre: Left alone reads 0, Left with Right 32728.
    const auto axis = [](bool low, bool high) {
        return low == high ? static_cast<uint32_t>(kStickCentre) : low ? kFullLow : kFullHigh;
    };
    // Up is the stick pushed away, towards the low end of Y.
    return JoystickReading{axis(left, right), axis(up, down), true};
}

JoystickReading KeyboardJoystick::read()
{
    const JoystickReading stick = m_stick.read();
    // With no key held the stick reads as it stands, and no stick as none: the form shows 0, 0.
    if (moves(stick) || m_held.empty())
        return stick;
    // Here a key is held and the stick is at rest or missing. The keys' reading is marked as
    // answered, so driveFor uses it even without a stick.
    return keysReading();
}

}  // namespace korvalo
