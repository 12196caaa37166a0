#pragma once

#include <stdbool.h>
#include <stdint.h>

// Reads the host's requests (docs/tower-protocol.md) a byte at a time, keeping a few bytes of
// state per line and never the line itself: fields are decoded as they pass, the checksum is
// computed as they pass, and only the last five bytes (the "*XXXX" that may end the line) wait
// in a delay line. Only the canonical form of a line is accepted, as the host's parser does.

typedef enum {
    VERB_HELLO,
    VERB_INFO,
    VERB_CMD,
    VERB_KIND,
    VERB_LINKA,
    VERB_LINKB,
} Verb;

// The command texts this brick knows; anything else is COMMAND_UNKNOWN.
typedef enum {
    COMMAND_SOUND_25,
    COMMAND_SOUND_3,
    COMMAND_SENT_0_1,
    COMMAND_SENT_1_3,
    COMMAND_SENT_2_1,
    COMMAND_SENM_0_1_0,
    COMMAND_SENM_1_4_0,
    COMMAND_SENM_2_1_0,
    COMMAND_POLL,
    COMMAND_OUT,
    COMMAND_CAL_DARK,
    COMMAND_CAL_LIGHT,
    COMMAND_DRIVE,            // "setv 31,2," and 1 to 9 decimal digits
    COMMAND_COUNT,
    COMMAND_DRIVE_MALFORMED,  // "setv 31,2," and anything else
    COMMAND_UNKNOWN,
} Command;

typedef struct {
    uint16_t seq;
    Verb verb;
    int32_t a;  // HELLO version, INFO selector, KIND kind, LINKA/LINKB value, CMD second argument
    int32_t b;  // CMD third argument
    Command command;
    uint32_t driveValue;  // for COMMAND_DRIVE
} Request;

typedef enum {
    LINE_PENDING,   // no line ended yet
    LINE_BLANK,     // an empty line: ignored
    LINE_REJECTED,  // not a canonical, checksummed request: never acted on, never answered
    LINE_REQUEST,   // a request
} LineResult;

#define LINE_MAX_LENGTH 200
#define COMMAND_MAX_LENGTH 120

typedef struct {
    uint8_t tail[5];  // the last bytes, not yet decoded
    uint8_t tailLength;
    uint8_t length;   // bytes of the line, CRs before its LF not counted
    uint8_t crs;      // CRs not yet known to end the line
    bool broken;      // rejected already: dropped up to its LF
    uint16_t crc;
    // Field decoding.
    uint8_t field;
    uint8_t verbName[5];
    uint8_t verbLength;
    uint32_t magnitude;
    uint8_t digits;
    bool negative;
    bool leadingZero;
    uint8_t textLength;
    uint16_t candidates;  // command texts still matching, one bit each
    uint8_t driveDigits;
    bool driveBroken;
    Request request;
} LineReader;

void lineReaderInit(LineReader* reader);
// Takes one received byte; at an LF, says what the line was and fills request for a request.
LineResult lineReaderFeed(LineReader* reader, uint8_t byte, Request* request);
