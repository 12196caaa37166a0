// The open brick: an ATmega328P that speaks the tower protocol (docs/tower-protocol.md) on its
// USB serial line and drives a two-wheeled robot with one light sensor (docs/build-a-brick.md).

#include "board.h"
#include "brick.h"
#include "clock.h"
#include "line_reader.h"
#include "serial.h"

#include <avr/interrupt.h>
#include <avr/sleep.h>
#include <avr/wdt.h>

// After a watchdog reset the watchdog stays on at its shortest period: turn it off before
// anything else, or the start-up itself is cut short again and again.
void earlyWatchdogOff(void) __attribute__((naked, used, section(".init3")));
void earlyWatchdogOff(void)
{
    MCUSR = 0;
    wdt_disable();
}

int main(void)
{
    clockInit();
    serialInit();
    brickInit();
    wdt_enable(WDTO_120MS);
    sei();
    brickAnnounce();

    LineReader reader;
    lineReaderInit(&reader);
    Request request;
    uint32_t lastTick = clockMillis();
    for (;;) {
        wdt_reset();
        while (serialAvailable()) {
            const LineResult result = lineReaderFeed(&reader, serialRead(), &request);
            if (result != LINE_PENDING)
                brickLine(result, &request);
        }
        const uint32_t now = clockMillis();
        if (now != lastTick) {
            lastTick = now;
            brickTick(now);
        }
        // Sleep until the next interrupt: a received byte or the millisecond tick.
        set_sleep_mode(SLEEP_MODE_IDLE);
        cli();
        if (!serialAvailable()) {
            sleep_enable();
            sei();
            sleep_cpu();
            sleep_disable();
        }
        sei();
    }
}
