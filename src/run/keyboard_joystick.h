#pragma once

#include "run/joystick.h"

#include <optional>
#include <map>

namespace korvalo {

enum class KeyDirection { Left, Right, Up, Down };

// The drive keys: the arrow keys, W A S D, and the keypad's 8 4 6 2 (keypad: the key came from
// the keypad, Qt's KeypadModifier). Any other key, the top row's digits among them, is none.
std::optional<KeyDirection> driveKeyDirection(int key, bool keypad);

// Joystick 1 as the player has it: the drive keys, read as a stick on the same 0-65535 scale, and
// the stick itself. Each drive key held is a full deflection on its axis, two keys on different
// axes a diagonal, two opposite keys cancel; none held is the centre. A stick that moves (beyond
// kStickDeadZone) takes precedence while it moves; a stick at rest gives way to a held key. With
// no key held the stick's own reading stands, an unanswered one when there is no stick.
class KeyboardJoystick final : public Joystick {
public:
    explicit KeyboardJoystick(Joystick& stick) : m_stick(stick) {}

    // A drive key went down; keyId tells one key from another (the same key pressed again by the
    // keyboard's own repeat stays one key).
    void press(uint32_t keyId, KeyDirection direction) { m_held[keyId] = direction; }
    // A key came up; false when it was not held.
    bool release(uint32_t keyId) { return m_held.erase(keyId) > 0; }
    // Every key counts as up, for when the game can no longer hear them come up.
    void releaseAll() { m_held.clear(); }
    bool anyHeld() const { return !m_held.empty(); }

    // The keys alone.
    JoystickReading keysReading() const;

    JoystickReading read() override;
    // The stick's name: the keys need none.
    QString name() override { return m_stick.name(); }

private:
    Joystick& m_stick;
    std::map<uint32_t, KeyDirection> m_held;
};

}  // namespace korvalo
