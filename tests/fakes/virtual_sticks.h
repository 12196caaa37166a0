#pragma once

#include <QString>
#include <QStringList>

#include <SDL.h>

namespace korvalo::test {

// A plain stick with two axes on SDL's virtual joystick: SDL knows no mapping for it, so the game
// reads its raw axes. Attached for its lifetime unless detached. SDL's joystick layer must be up
// (an SdlJoystick made before it).
struct VirtualStick {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 0, 0);
    SDL_Joystick* handle = index >= 0 ? SDL_JoystickOpen(index) : nullptr;

    VirtualStick() = default;
    VirtualStick(const VirtualStick&) = delete;
    VirtualStick& operator=(const VirtualStick&) = delete;
    ~VirtualStick()
    {
        if (handle)
            detach();
    }

    // The axes as SDL gives them, -32768 to 32767.
    void set(Sint16 x, Sint16 y)
    {
        SDL_JoystickSetVirtualAxis(handle, 0, x);
        SDL_JoystickSetVirtualAxis(handle, 1, y);
    }
    // The game's 0-65535 scale, as a plain stick reads on it.
    void setOnGameScale(uint32_t x, uint32_t y)
    {
        set(static_cast<Sint16>(int(x) - 32768), static_cast<Sint16>(int(y) - 32768));
    }
    void detach()
    {
        SDL_JoystickClose(handle);
        handle = nullptr;
        SDL_JoystickDetachVirtual(index);
    }
};

// A pad that SDL takes for a game controller, with every axis and button of one: SDL maps it as it
// maps a known make, the left stick on its first two axes and the d-pad on its buttons.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* handle = nullptr;

    explicit VirtualPad(const char* name = "Testpad")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        index = SDL_JoystickAttachVirtualEx(&desc);
        handle = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    ~VirtualPad()
    {
        SDL_JoystickClose(handle);
        SDL_JoystickDetachVirtual(index);
    }

    // The left stick, -32768 to 32767, and the d-pad's buttons held ("up", "left+down", ...).
    void set(Sint16 x, Sint16 y, const QString& dpad = {})
    {
        SDL_JoystickSetVirtualAxis(handle, SDL_CONTROLLER_AXIS_LEFTX, x);
        SDL_JoystickSetVirtualAxis(handle, SDL_CONTROLLER_AXIS_LEFTY, y);
        const QStringList held = dpad.split(u'+', Qt::SkipEmptyParts);
        SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_DPAD_UP, held.contains("up"));
        SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_DPAD_DOWN, held.contains("down"));
        SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_DPAD_LEFT, held.contains("left"));
        SDL_JoystickSetVirtualButton(handle, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, held.contains("right"));
    }
};

}  // namespace korvalo::test
