#include "serial.h"

#include "board.h"

#include <avr/interrupt.h>
#include <util/atomic.h>

#define BAUD SERIAL_BAUD
// 115200 at 16 MHz is 2.1% off even with U2X; the receivers on the line tolerate that.
#define BAUD_TOL 3
#include <util/setbaud.h>

#define RX_SIZE 64
#define TX_SIZE 128

static volatile uint8_t s_rx[RX_SIZE];
static volatile uint8_t s_rxHead;
static volatile uint8_t s_rxTail;
static volatile uint8_t s_rxLines;

// The line coming in. Nothing is ever written to a full ring, so the ring and its count of lines
// stay whole whatever comes.
enum {
    RX_LINE,      // stored as it comes
    RX_DROPPING,  // a byte did not fit: the rest of the line is dropped up to its LF
    RX_ENDED,     // the dropped line has ended: its damage mark and LF wait for two free slots
};
static volatile uint8_t s_rxState;

static volatile uint8_t s_tx[TX_SIZE];
static volatile uint8_t s_txHead;
static volatile uint8_t s_txTail;

static uint8_t rxFree(void)
{
    return (uint8_t)(s_rxTail - s_rxHead - 1) & (RX_SIZE - 1);
}

static void rxPut(uint8_t byte)
{
    s_rx[s_rxHead] = byte;
    s_rxHead = (s_rxHead + 1) & (RX_SIZE - 1);
    if (byte == '\n')
        ++s_rxLines;
}

// Ends a dropped line with a damage mark and its LF once both fit. Interrupts off.
static void rxEndDropped(void)
{
    if (s_rxState == RX_ENDED && rxFree() >= 2) {
        rxPut(SERIAL_DAMAGED);
        rxPut('\n');
        s_rxState = RX_LINE;
    }
}

ISR(USART_RX_vect)
{
    const uint8_t status = UCSR0A;
    uint8_t byte = UDR0;
    if (status & (_BV(FE0) | _BV(DOR0)))
        byte = SERIAL_DAMAGED;
    rxEndDropped();
    switch (s_rxState) {
    case RX_LINE:
        if (rxFree() >= 1)
            rxPut(byte);
        else
            s_rxState = byte == '\n' ? RX_ENDED : RX_DROPPING;
        return;
    case RX_DROPPING:
        if (byte == '\n') {
            s_rxState = RX_ENDED;
            rxEndDropped();
        }
        return;
    default:
        // The ring is still full: the next line has lost its start, and is dropped with the last.
        if (byte != '\n')
            s_rxState = RX_DROPPING;
        return;
    }
}

ISR(USART_UDRE_vect)
{
    if (s_txHead == s_txTail) {
        UCSR0B &= (uint8_t)~_BV(UDRIE0);
        return;
    }
    UDR0 = s_tx[s_txTail];
    s_txTail = (s_txTail + 1) & (TX_SIZE - 1);
}

void serialInit(void)
{
    UBRR0H = UBRRH_VALUE;
    // The speed doubling before the low byte of the rate: the rate takes effect when it is written.
#if USE_2X
    UCSR0A = _BV(U2X0);
#else
    UCSR0A = 0;
#endif
    UBRR0L = UBRRL_VALUE;
    UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);
    UCSR0B = _BV(RXEN0) | _BV(TXEN0) | _BV(RXCIE0);
}

bool serialAvailable(void)
{
    return s_rxHead != s_rxTail;
}

uint8_t serialRead(void)
{
    uint8_t byte = 0;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        if (s_rxHead != s_rxTail) {
            byte = s_rx[s_rxTail];
            s_rxTail = (s_rxTail + 1) & (RX_SIZE - 1);
            if (byte == '\n')
                --s_rxLines;
            rxEndDropped();
        }
    }
    return byte;
}

uint8_t serialLinesWaiting(void)
{
    return s_rxLines;
}

void serialWrite(uint8_t byte)
{
    const uint8_t next = (s_txHead + 1) & (TX_SIZE - 1);
    // The ring drains by interrupt at the line's pace: a full ring empties in about 11 ms, well
    // within the watchdog's time.
    while (next == s_txTail) {
    }
    s_tx[s_txHead] = byte;
    s_txHead = next;
    ATOMIC_BLOCK(ATOMIC_RESTORESTATE)
    {
        UCSR0B |= _BV(UDRIE0);
    }
}
