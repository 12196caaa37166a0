/*
 * Decodes one line of the form SEQ VERB A [B TEXT]*XXXX while its bytes arrive, without storing
 * it. An accepted byte first waits in the five-byte tail; the byte it pushes out goes to
 * fieldChar, which adds it to the checksum and to the field being read. At the LF the tail
 * therefore still holds the checksum field, and the running checksum covers just what came before
 * it. endLine then judges the line, and startLine clears the state for the next. lineReaderInit
 * must come before the first byte, as it sets the nonzero starting values.
 */
#include "line_reader.h"

#include <avr/pgmspace.h>
#include <string.h>
#include <util/crc16.h>

enum { FIELD_SEQ, FIELD_VERB, FIELD_A, FIELD_B, FIELD_TEXT, FIELD_BAD };

#define DRIVE_PREFIX_LENGTH 10
// Nine digits reach 999999999 at most, which fits driveValue without an overflow check.
#define DRIVE_MAX_DIGITS 9

// In the order of Command; the drive command is matched on its prefix.
static const char kCommandTexts[COMMAND_COUNT][11] PROGMEM = {
    "sound 25",   "sound 3",    "sent 0,1",   "sent 1,3",  "sent 2,1", "senm 0,1,0", "senm 1,4,0",
    "senm 2,1,0", "poll 0,21",  "out 1,7",    "cal dark",  "cal light", "setv 31,2,",
};

// In the order of Verb, as finishVerb casts the index to it; six bytes hold the longest name and
// its NUL.
static const char kVerbNames[][6] PROGMEM = {"HELLO", "INFO", "CMD", "KIND", "LINKA", "LINKB"};

static void startLine(LineReader* reader)
{
    memset(reader, 0, sizeof *reader);
    reader->crc = 0xFFFF;
    reader->field = FIELD_SEQ;
    reader->candidates = (1u << COMMAND_COUNT) - 1;
}

void lineReaderInit(LineReader* reader)
{
    startLine(reader);
}

static void startNumber(LineReader* reader)
{
    reader->magnitude = 0;
    reader->digits = 0;
    reader->negative = false;
    reader->leadingZero = false;
}

// One character of a decimal number: no leading zero, no "-0", within limit (or limit + 1 when
// negative, for the lowest 32-bit value).
static bool numberChar(LineReader* reader, uint8_t c, bool signedNumber, uint32_t limit)
{
    if (c == '-' && signedNumber && reader->digits == 0 && !reader->negative) {
        reader->negative = true;
        return true;
    }
    if (c < '0' || c > '9' || reader->leadingZero)
        return false;
    const uint8_t digit = c - '0';
    if (reader->digits == 0 && digit == 0) {
        if (reader->negative)
            return false;
        reader->leadingZero = true;
    }
    if (reader->negative)
        ++limit;
    // Tested before multiplying, so magnitude never passes limit. With 65535, 6553 followed by 5
    // passes, as 65530 / 10 is 6553; followed by 6 it fails, as 65529 / 10 is 6552.
    if (reader->magnitude > (limit - digit) / 10)
        return false;
    reader->magnitude = reader->magnitude * 10 + digit;
    ++reader->digits;
    return true;
}

// False without a digit, so an empty field or a lone "-" is refused. Negating in unsigned
// arithmetic lets 2147483648 become the lowest int32_t without signed overflow.
static bool finishNumber(LineReader* reader, int32_t* value)
{
    if (reader->digits == 0)
        return false;
    *value = reader->negative ? (int32_t)(0UL - reader->magnitude) : (int32_t)reader->magnitude;
    return true;
}

static bool finishVerb(LineReader* reader)
{
    for (uint8_t verb = 0; verb < sizeof kVerbNames / sizeof kVerbNames[0]; ++verb) {
        // verbName has no terminator, so the lengths must agree before the bytes are compared;
        // otherwise "INF" would match INFO.
        if (strlen_P(kVerbNames[verb]) == reader->verbLength
            && memcmp_P(reader->verbName, kVerbNames[verb], reader->verbLength) == 0) {
            reader->request.verb = (Verb)verb;
            return true;
        }
    }
    return false;
}

// Drops the candidates that disagree with c at this position: after "sound ", a 2 leaves only
// "sound 25". A text that has already ended fails at its NUL, as c is printable.
static void textChar(LineReader* reader, uint8_t c)
{
    const uint8_t at = reader->textLength;
    for (uint8_t i = 0; i < COMMAND_COUNT; ++i) {
        const uint16_t bit = 1u << i;
        if (!(reader->candidates & bit))
            continue;
        // Past the prefix, a wrong character marks the drive command broken but keeps it a
        // candidate, so finishText can tell a malformed drive from an unknown command.
        if (i == COMMAND_DRIVE && at >= DRIVE_PREFIX_LENGTH) {
            if (c >= '0' && c <= '9' && reader->driveDigits < DRIVE_MAX_DIGITS) {
                reader->request.driveValue = reader->request.driveValue * 10 + (uint8_t)(c - '0');
                ++reader->driveDigits;
            } else {
                reader->driveBroken = true;
            }
            continue;
        }
        if (at >= sizeof kCommandTexts[0] || pgm_read_byte(&kCommandTexts[i][at]) != c)
            reader->candidates &= (uint16_t)~bit;
    }
    ++reader->textLength;
}

static Command finishText(const LineReader* reader)
{
    for (uint8_t i = 0; i < COMMAND_COUNT; ++i) {
        if (!(reader->candidates & (1u << i)))
            continue;
        if (i == COMMAND_DRIVE) {
            return reader->driveBroken || reader->driveDigits == 0 ? COMMAND_DRIVE_MALFORMED
                                                                   : COMMAND_DRIVE;
        }
        // A candidate matches only when it ends here: "sound 2" still fits "sound 25", but the
        // next character there is 5, not NUL.
        if (reader->textLength < sizeof kCommandTexts[0]
            && pgm_read_byte(&kCommandTexts[i][reader->textLength]) == 0)
            return (Command)i;
    }
    return COMMAND_UNKNOWN;
}

// One byte of the payload, in order, once it is known not to be part of the checksum field.
static void fieldChar(LineReader* reader, uint8_t c)
{
    reader->crc = _crc_xmodem_update(reader->crc, c);
    int32_t value;
    switch (reader->field) {
    case FIELD_SEQ:
        if (c == ' ') {
            if (!finishNumber(reader, &value))
                break;
            reader->request.seq = (uint16_t)value;
            reader->field = FIELD_VERB;
            return;
        }
        if (numberChar(reader, c, false, 65535))
            return;
        break;
    case FIELD_VERB:
        if (c == ' ') {
            if (!finishVerb(reader))
                break;
            reader->field = FIELD_A;
            startNumber(reader);
            return;
        }
        if (reader->verbLength < sizeof reader->verbName) {
            reader->verbName[reader->verbLength++] = c;
            return;
        }
        break;
    case FIELD_A:
        if (c == ' ') {
            // Only a command has more than one argument.
            if (reader->request.verb != VERB_CMD || !finishNumber(reader, &reader->request.a))
                break;
            reader->field = FIELD_B;
            startNumber(reader);
            return;
        }
        if (numberChar(reader, c, true, INT32_MAX))
            return;
        break;
    case FIELD_B:
        if (c == ' ') {
            if (!finishNumber(reader, &reader->request.b))
                break;
            reader->field = FIELD_TEXT;
            return;
        }
        if (numberChar(reader, c, true, INT32_MAX))
            return;
        break;
    case FIELD_TEXT:
        if (reader->textLength < COMMAND_MAX_LENGTH) {
            textChar(reader, c);
            return;
        }
        break;
    default:
        return;
    }
    // A break above lands here: the field stays bad, and endLine rejects the line even when its
    // checksum matches.
    reader->field = FIELD_BAD;
}

static int8_t hexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return (int8_t)(c - '0');
    if (c >= 'A' && c <= 'F')
        return (int8_t)(c - 'A' + 10);
    return -1;
}

static LineResult endLine(LineReader* reader)
{
    // Tested first: a line whose first byte was bad has length 0 and would otherwise pass as
    // blank.
    if (reader->broken)
        return LINE_REJECTED;
    if (reader->length == 0)
        return LINE_BLANK;
    if (reader->tailLength < 5 || reader->tail[0] != '*')
        return LINE_REJECTED;
    uint16_t sent = 0;
    for (uint8_t i = 1; i < 5; ++i) {
        const int8_t digit = hexValue(reader->tail[i]);
        if (digit < 0)
            return LINE_REJECTED;
        sent = (uint16_t)(sent << 4 | (uint8_t)digit);
    }
    if (sent != reader->crc)
        return LINE_REJECTED;
    // A matching checksum is not enough: CMD must have reached its text, and the other verbs must
    // end in their single argument. "*FFFF" alone matches the starting checksum, yet is rejected
    // here in FIELD_SEQ.
    switch (reader->field) {
    case FIELD_A:
        if (reader->request.verb == VERB_CMD || !finishNumber(reader, &reader->request.a))
            return LINE_REJECTED;
        return LINE_REQUEST;
    case FIELD_TEXT:
        if (reader->textLength == 0)
            return LINE_REJECTED;
        reader->request.command = finishText(reader);
        return LINE_REQUEST;
    default:
        return LINE_REJECTED;
    }
}

LineResult lineReaderFeed(LineReader* reader, uint8_t byte, Request* request)
{
    if (byte == '\n') {
        const LineResult result = endLine(reader);
        if (result == LINE_REQUEST)
            *request = reader->request;
        startLine(reader);
        return result;
    }
    if (byte == '\r') {
        // Only CRs right before the LF are the terminator's.
        if (reader->crs < 255)
            ++reader->crs;
        return LINE_PENDING;
    }
    if (reader->broken)
        return LINE_PENDING;
    if (reader->crs > 0 || byte < 0x20 || byte > 0x7E || reader->length >= LINE_MAX_LENGTH) {
        reader->broken = true;
        return LINE_PENDING;
    }
    ++reader->length;
    if (reader->tailLength == sizeof reader->tail) {
        fieldChar(reader, reader->tail[0]);
        memmove(reader->tail, reader->tail + 1, sizeof reader->tail - 1);
        reader->tail[sizeof reader->tail - 1] = byte;
    } else {
        reader->tail[reader->tailLength++] = byte;
    }
    return LINE_PENDING;
}
