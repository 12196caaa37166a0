#include "app/drive_keys.h"

#include "run/keyboard_joystick.h"

#include <QApplication>
#include <QKeyEvent>

namespace korvalo {

namespace {

// One physical key, the same on its press and its release: the scan code where the platform
// gives one (Num Lock may change what the keypad's 8 says between the two), else key and keypad.
uint32_t keyId(const QKeyEvent& event)
{
    if (event.nativeScanCode() != 0)
        return event.nativeScanCode();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    return static_cast<uint32_t>(event.key()) | (keypad ? uint32_t(Qt::KeypadModifier) : 0u);
}

}  // namespace

DriveKeys::DriveKeys(KeyboardJoystick& keys, QObject* parent) : QObject(parent), m_keys(keys)
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_keys.releaseAll();
    });
}

DriveKeys::~DriveKeys()
{
    setActive(false);
}

void DriveKeys::setActive(bool active)
{
    m_keys.releaseAll();
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool DriveKeys::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    if (QApplication::activeModalWidget()) {
        m_keys.releaseAll();
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const uint32_t id = keyId(key);
    if (type == QEvent::KeyRelease) {
        // The keyboard's own repeat sends a release before each repeated press: the key is still
        // down.
        if (key.isAutoRepeat())
            return driveKeyDirection(key.key(), key.modifiers().testFlag(Qt::KeypadModifier)).has_value();
        return m_keys.release(id);
    }
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const std::optional<KeyDirection> direction =
        driveKeyDirection(key.key(), key.modifiers().testFlag(Qt::KeypadModifier));
    if (!direction)
        return false;
    m_keys.press(id, *direction);
    return true;
}

}  // namespace korvalo
