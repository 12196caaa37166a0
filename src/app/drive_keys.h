#pragma once

#include <QObject>

namespace korvalo {

class KeyboardJoystick;

// The drive keys during a run, wherever the focus is. Installed on the application, it takes each
// drive key's press and release before any widget sees it (the list would move its selection, a
// box would take the letter) and hands it to the keyboard joystick. Other keys, and drive keys
// with Ctrl, Alt or Meta, pass on as before; Escape still reaches the window. A modal box keeps
// its keys: while one is open nothing drives, and since the keys may come up inside it, every key
// counts as up. So does each key when the game loses the keyboard to another program.
class DriveKeys : public QObject {
    Q_OBJECT
public:
    explicit DriveKeys(KeyboardJoystick& keys, QObject* parent = nullptr);
    ~DriveKeys() override;

    // Listens from now on, or no longer; either way every key starts up.
    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardJoystick& m_keys;
    bool m_active = false;
};

}  // namespace korvalo
