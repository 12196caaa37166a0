#pragma once

#include "run/joystick.h"

struct _SDL_Joystick;

namespace korvalo {

// Joystick 1 is the first stick SDL lists. Only SDL's joystick subsystem is used (no video, so no
// display is needed). Unplugging and plugging back in are followed on the next read.
class SdlJoystick final : public Joystick {
public:
    SdlJoystick();
    ~SdlJoystick() override;
    SdlJoystick(const SdlJoystick&) = delete;
    SdlJoystick& operator=(const SdlJoystick&) = delete;

    JoystickReading read() override;
    QString name() override;

private:
    void close();
    // Follows sticks plugged in or out: reopens joystick 0 when the list changed.
    void attach();

    bool m_initialised = false;
    _SDL_Joystick* m_stick = nullptr;
    int m_count = -1;
};

}  // namespace korvalo
