/*
 * Plays short tunes from flash without waiting. buzzerPlay only selects a tune, replacing one
 * still sounding; the next buzzerTick starts its first note, and later ticks move on as each
 * note's time runs out, until a zero length silences the pin.
 */
#include "buzzer.h"

#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdbool.h>
#include <stddef.h>

typedef struct {
    uint16_t hz;  // 0: a rest
    uint16_t ms;  // 0: the end of the tune
} Note;

static const Note kSound3[] PROGMEM = {{1000, 200}, {0, 0}};
static const Note kSound25[] PROGMEM = {{523, 100}, {659, 100}, {784, 160}, {0, 0}};
static const Note kLevelTaken[] PROGMEM = {{1600, 80}, {0, 0}};
static const Note kCalibrated[] PROGMEM = {{1000, 80}, {0, 40}, {2000, 120}, {0, 0}};
static const Note kRefused[] PROGMEM = {{300, 500}, {0, 0}};

// Indexed by Tune, so the order must match that enum.
static const Note* const kTunes[] PROGMEM = {kSound3, kSound25, kLevelTaken, kCalibrated, kRefused};

static const Note* s_note;
static uint32_t s_noteStart;
static bool s_started;

static void tone(uint16_t hz)
{
    if (hz == 0) {
        TCCR1A = 0;
        PORTB &= (uint8_t)~_BV(PB1);
        return;
    }
    // CTC toggling OC1A, clk/8: the pin changes twice per period.
    OCR1A = (uint16_t)(F_CPU / 16 / hz - 1);
    // In CTC mode a counter already past a new, lower OCR1A would run on to 65535 before matching,
    // delaying the tone.
    TCNT1 = 0;
    TCCR1A = _BV(COM1A0);
}

void buzzerInit(void)
{
    DDRB |= _BV(PB1);
    TCCR1A = 0;
    TCCR1B = _BV(WGM12) | _BV(CS11);
}

void buzzerPlay(Tune tune)
{
    s_note = (const Note*)pgm_read_ptr(&kTunes[tune]);
    s_started = false;
}

void buzzerTick(uint32_t now)
{
    if (!s_note)
        return;
    if (!s_started) {
        s_started = true;
        s_noteStart = now;
        tone(pgm_read_word(&s_note->hz));
        return;
    }
    if (now - s_noteStart < pgm_read_word(&s_note->ms))
        return;
    ++s_note;
    if (pgm_read_word(&s_note->ms) == 0) {
        s_note = NULL;
        tone(0);
        return;
    }
    s_noteStart = now;
    tone(pgm_read_word(&s_note->hz));
}
