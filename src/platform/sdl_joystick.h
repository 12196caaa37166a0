#pragma once

#include "run/joystick.h"

struct _SDL_GameController;
struct _SDL_Joystick;

namespace korvalo {

// Joystick 1 is the first stick SDL lists. A pad that SDL knows as a game controller (its mapping
// database names the left stick and the d-pad of each make alike) drives with its left stick,
// past a dead zone, and its d-pad; any other stick with its first two axes, as they come. Only
// SDL's joystick and game controller subsystems are used (no video, so no display is needed).
// Unplugging and plugging back in are followed on the next read.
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
    _SDL_GameController* m_pad = nullptr;  // joystick 0 as a game controller, when SDL knows it
    _SDL_Joystick* m_stick = nullptr;      // joystick 0 (the pad's own when there is a pad)
    int m_count = -1;
};

}  // namespace korvalo
