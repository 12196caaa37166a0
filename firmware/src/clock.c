/*
 * Counts milliseconds in a timer 2 interrupt; the 32-bit count is copied with interrupts held off,
 * since an 8-bit CPU reads it in several steps.
 */
#include "clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint32_t s_millis;

ISR(TIMER2_COMPA_vect)
{
    ++s_millis;
}

void clockInit(void)
{
    // CTC, clk/64: 16 MHz / 64 / 250 = 1 kHz.
    TCCR2A = _BV(WGM21);
    TCCR2B = _BV(CS22);
    OCR2A = 249;
    TIMSK2 = _BV(OCIE2A);
}

uint32_t clockMillis(void)
{
    uint32_t now;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        now = s_millis;
    }
    return now;
}
