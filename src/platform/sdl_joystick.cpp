#include "platform/sdl_joystick.h"

#include <SDL.h>

namespace korvalo {

namespace {
// SDL axes run from -32768 to 32767; the game expects 0 to 65535.
constexpr int32_t kAxisOffset = 32768;
}

SdlJoystick::SdlJoystick()
{
    // The game window belongs to Qt, not SDL: without this hint SDL would drop stick input
    // whenever it thinks its own (absent) window lacks focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue, which nobody reads
    // here: Ctrl+C or a plain kill could no longer end the game.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_initialised = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    if (m_initialised) {
        // The state is read by polling; queued events would only pile up unread.
        SDL_JoystickEventState(SDL_IGNORE);
    }
}

SdlJoystick::~SdlJoystick()
{
    close();
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlJoystick::close()
{
    if (m_stick) {
        SDL_JoystickClose(m_stick);
        m_stick = nullptr;
    }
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
        if (count > 0)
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
    return m_stick ? QString::fromUtf8(SDL_JoystickName(m_stick)) : QString();
}

JoystickReading SdlJoystick::read()
{
    if (!m_initialised)
        return {};
    attach();
    if (!m_stick)
        return {};
    return JoystickReading{
        static_cast<uint32_t>(SDL_JoystickGetAxis(m_stick, 0) + kAxisOffset),
        static_cast<uint32_t>(SDL_JoystickGetAxis(m_stick, 1) + kAxisOffset),
        true,
    };
}

}  // namespace korvalo
