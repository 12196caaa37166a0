#include "platform/sdl_joystick.h"

#include "run/drive_rules.h"

#include <SDL.h>

#include <cstdlib>

namespace korvalo {

namespace {

// SDL axes run from -32768 to 32767; the game expects 0 to 65535.
constexpr int32_t kAxisOffset = 32768;
constexpr int32_t kAxisLow = 32768;
constexpr int32_t kAxisHigh = 32767;
constexpr uint32_t kGameHigh = 65535;

// A pad's axis on the game's scale: at rest within the dead zone, then from the centre to the end
// of the scale over the rest of the travel, so that the first step out of the dead zone is a small
// one and a full push reaches the end, as a full key does.
uint32_t padAxis(Sint16 value)
{
    const int32_t off = std::abs(static_cast<int32_t>(value));
    const auto deadZone = static_cast<int32_t>(kStickDeadZone);
    if (off <= deadZone)
        return kStickCentre;
    const int64_t beyond = off - deadZone;
    if (value < 0)
        return static_cast<uint32_t>(kStickCentre - beyond * kStickCentre / (kAxisLow - deadZone));
    return static_cast<uint32_t>(kStickCentre + beyond * (kGameHigh - kStickCentre) / (kAxisHigh - deadZone));
}

// One axis of a pad: the d-pad held on that axis is a full push, as a key is; otherwise the left
// stick.
uint32_t padAxis(SDL_GameController* pad, SDL_GameControllerAxis axis, SDL_GameControllerButton low,
                 SDL_GameControllerButton high)
{
    const bool lowHeld = SDL_GameControllerGetButton(pad, low) != 0;
    const bool highHeld = SDL_GameControllerGetButton(pad, high) != 0;
    if (lowHeld != highHeld)
        return lowHeld ? 0 : kGameHigh;
    return padAxis(SDL_GameControllerGetAxis(pad, axis));
}

}  // namespace

SdlJoystick::SdlJoystick()
{
    // The game window belongs to Qt, not SDL: without this hint SDL would drop stick input
    // whenever it thinks its own (absent) window lacks focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue, which nobody reads
    // here: Ctrl+C or a plain kill could no longer end the game.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The game controller subsystem brings the joystick's with it, and SDL's mapping database.
    m_initialised = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (m_initialised) {
        // The state is read by polling; queued events would only pile up unread.
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
    }
}

SdlJoystick::~SdlJoystick()
{
    close();
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlJoystick::close()
{
    if (m_pad)
        SDL_GameControllerClose(m_pad);  // closes its joystick too
    else if (m_stick)
        SDL_JoystickClose(m_stick);
    m_pad = nullptr;
    m_stick = nullptr;
}

void SdlJoystick::attach()
{
    // Also detects sticks that came or went since the last read.
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    const bool detached = m_stick && !SDL_JoystickGetAttached(m_stick);
    if (detached || count != m_count) {
        close();
        m_count = count;
        if (count > 0 && SDL_IsGameController(0)) {
            m_pad = SDL_GameControllerOpen(0);
            m_stick = m_pad ? SDL_GameControllerGetJoystick(m_pad) : nullptr;
        }
        if (count > 0 && !m_stick)
            m_stick = SDL_JoystickOpen(0);
        if (m_stick)
            SDL_JoystickUpdate();
    }
}

QString SdlJoystick::name()
{
    if (!m_initialised)
        return {};
    attach();
    // The mapping's name says what kind of pad it is ("PS4 Controller"); a mapping without one
    // leaves the stick's own.
    const char* padName = m_pad ? SDL_GameControllerName(m_pad) : nullptr;
    if (padName && *padName)
        return QString::fromUtf8(padName);
    return m_stick ? QString::fromUtf8(SDL_JoystickName(m_stick)) : QString();
}

JoystickReading SdlJoystick::read()
{
    if (!m_initialised)
        return {};
    attach();
    if (m_pad) {
        return JoystickReading{
            padAxis(m_pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                    SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            padAxis(m_pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_BUTTON_DPAD_UP,
                    SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            true,
        };
    }
    if (!m_stick)
        return {};
    return JoystickReading{
        static_cast<uint32_t>(SDL_JoystickGetAxis(m_stick, 0) + kAxisOffset),
        static_cast<uint32_t>(SDL_JoystickGetAxis(m_stick, 1) + kAxisOffset),
        true,
    };
}

}  // namespace korvalo
