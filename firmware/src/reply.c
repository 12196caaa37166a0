/*
 * Builds each reply straight into the serial ring. begin resets the checksum and writes the
 * sequence number, put counts and sends each byte of the body, and end appends "*" and four hex
 * digits that stay out of the checksum. s_crc is shared, so one reply must end before the next
 * begins.
 */
#include "reply.h"

#include "serial.h"

#include <stdbool.h>
#include <util/crc16.h>

static uint16_t s_crc;

static void put(char c)
{
    s_crc = _crc_xmodem_update(s_crc, (uint8_t)c);
    serialWrite((uint8_t)c);
}

static void putFlash(PGM_P text)
{
    for (char c; (c = (char)pgm_read_byte(text)) != 0; ++text)
        put(c);
}

// Digits come out lowest first, so they are buffered and sent in reverse; ten hold 4294967295, and
// 0 still gives one digit.
static void putDecimal(uint32_t value)
{
    char digits[10];
    uint8_t count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0)
        put(digits[--count]);
}

static char hexDigit(uint8_t value)
{
    return (char)(value < 10 ? '0' + value : 'A' + value - 10);
}

static void begin(uint16_t seq)
{
    s_crc = 0xFFFF;
    putDecimal(seq);
}

static void end(void)
{
    const uint16_t crc = s_crc;
    serialWrite('*');
    for (int8_t shift = 12; shift >= 0; shift -= 4)
        serialWrite((uint8_t)hexDigit((crc >> shift) & 0xF));
    serialWrite('\n');
}

void replyOk(uint16_t seq, int32_t value, PGM_P note)
{
    begin(seq);
    putFlash(PSTR(" OK "));
    if (value < 0) {
        put('-');
        putDecimal(0UL - (uint32_t)value);
    } else {
        putDecimal((uint32_t)value);
    }
    if (note) {
        put(' ');
        putFlash(note);
    }
    end();
}

void replyError(uint16_t seq, uint32_t number, PGM_P description)
{
    begin(seq);
    putFlash(PSTR(" ERR "));
    // Upper-case hex without leading zeros.
    bool started = false;
    // 0x1A0 gives "1A0"; shift 0 always writes, so 0 gives "0".
    for (int8_t shift = 28; shift >= 0; shift -= 4) {
        const uint8_t digit = (number >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            put(hexDigit(digit));
            started = true;
        }
    }
    put(' ');
    putFlash(description);
    end();
}
