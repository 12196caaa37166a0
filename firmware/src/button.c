/*
 * Turns the level of a pulled-up pin into one event per press: a change counts once it has held
 * for 30 ms, and a release is noted but returns false.
 */
#include "button.h"

#include <avr/io.h>

#define DEBOUNCE_MS 30

static bool s_down;
static bool s_lastLevel;
static uint32_t s_since;

void buttonInit(void)
{
    DDRD &= (uint8_t)~_BV(PD2);
    PORTD |= _BV(PD2);
}

bool buttonPressed(uint32_t now)
{
    const bool level = !(PIND & _BV(PD2));  // pressed pulls the pin low
    if (level != s_lastLevel) {
        s_lastLevel = level;
        s_since = now;
        return false;
    }
    if (level == s_down || now - s_since < DEBOUNCE_MS)
        return false;
    s_down = level;
    return s_down;
}
