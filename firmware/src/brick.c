/*
 * Carries out the requests of the host and keeps the wheels from turning on without fresh orders.
 * brickLine first settles a drive held from the line before, then passes a parsed request to
 * handleRequest, which leaves commands to handleCommand. brickTick runs beside this on the
 * millisecond count and shares the time of the last drive with it, so that it can stop the motors
 * when the host goes quiet. It also feeds the light sensor, the buzzer and the two-press
 * calibration. brickInit sets up the devices and comes before the rest.
 */
#include "brick.h"

#include "board.h"
#include "button.h"
#include "buzzer.h"
#include "clock.h"
#include "light_sensor.h"
#include "motors.h"
#include "reply.h"
#include "serial.h"

#include <avr/pgmspace.h>
#include <stdbool.h>
#include <stddef.h>

// The virtual brick's numbers where the fault is the same (docs/errors.md).
#define ERROR_UNKNOWN_SELECTOR 0x80040103UL
#define ERROR_UNSUPPORTED_KIND 0x80040104UL
#define ERROR_LINK_VALUE 0x80040105UL
#define ERROR_UNKNOWN_COMMAND 0x80040106UL
#define ERROR_MALFORMED_DRIVE 0x80040107UL
#define ERROR_DRIVE_VALUE 0x80040108UL
#define ERROR_SUPERSEDED 0x80040209UL
#define ERROR_BAD_ARGUMENT 0x8004020AUL
#define ERROR_CALIBRATION 0x80040601UL

#define PROTOCOL_VERSION 2
#define BANNER_SEQ 0
// A dark level taken with the button waits 30 s for the second press; after that the next press
// takes the dark level anew.
#define BUTTON_STEP_MS 30000UL

static const char kIdentity[] PROGMEM = "korvalo-avr " KORVALO_FIRMWARE_VERSION;

// Set when a drive is carried out, not when its line arrives, so a held drive gets its full
// fail-safe time.
static uint32_t s_lastDrive;
static uint32_t s_lastSample;

// A drive held back while later lines wait.
static bool s_held;
// The sequence number and both wheel values mean something only while s_held is true.
static uint16_t s_heldSeq;
static int8_t s_heldLeft;
static int8_t s_heldRight;

// The button takes the dark level, then the light one.
static bool s_darkTaken;
static uint16_t s_dark;
static uint32_t s_darkAt;

void brickInit(void)
{
    motorsInit();
    lightInit();
    buzzerInit();
    buttonInit();
}

void brickAnnounce(void)
{
    replyOk(BANNER_SEQ, PROTOCOL_VERSION, kIdentity);
}

// Used for faults in queries as well as in commands, so even an unknown selector halts the wheels.
// The superseded reply goes through replyError directly, because there a newer drive follows at
// once.
static void fail(uint16_t seq, uint32_t number, PGM_P description)
{
    // Whatever the brick did not understand, it does not drive on.
    motorsStop();
    replyError(seq, number, description);
}

static void drive(uint16_t seq, int8_t left, int8_t right)
{
    motorsDrive(left, right);
    s_lastDrive = clockMillis();
    replyOk(seq, 0, NULL);
}

static void handleCommand(const Request* request)
{
    const uint16_t seq = request->seq;
    switch (request->command) {
    case COMMAND_SOUND_25:
        buzzerPlay(TUNE_SOUND_25);
        replyOk(seq, 0, NULL);
        return;
    case COMMAND_SOUND_3:
        buzzerPlay(TUNE_SOUND_3);
        replyOk(seq, 0, NULL);
        return;
    case COMMAND_SENT_0_1:
    case COMMAND_SENT_1_3:
    case COMMAND_SENT_2_1:
    case COMMAND_SENM_0_1_0:
    case COMMAND_SENM_1_4_0:
    case COMMAND_SENM_2_1_0:
        // The light sensor is wired as the set-up asks; the others are not fitted.
        replyOk(seq, 0, NULL);
        return;
    case COMMAND_POLL: {
        uint8_t reading = lightPercent();
        // Without the finish the reply is 0 to 100. With it, readings 0 and 1 both give 102 and
        // 100 gives 201, so the two ranges never meet. The finish stays latched until it is reset.
        if (lightFinished()) {
            // Never 101 itself: the host takes only a value above 101 as the finish.
            replyOk(seq, (reading == 0 ? 1 : reading) + 101, NULL);
        } else {
            replyOk(seq, reading, NULL);
        }
        return;
    }
    case COMMAND_OUT:
        // After the reset the sensor must see track again before the tape can count as a finish.
        motorsStop();
        lightResetFinish();
        replyOk(seq, 0, NULL);
        return;
    case COMMAND_CAL_DARK:
    case COMMAND_CAL_LIGHT: {
        // The mean of the last four samples is paired with the stored other level. With dark
        // stored as 205, a light level of 240 is refused, being 35 steps away, and 245 is
        // accepted. Success replies with the raw value and also clears the finish.
        const uint16_t raw = lightRaw();
        if (!lightCalibrateLevel(request->command == COMMAND_CAL_DARK ? LEVEL_DARK : LEVEL_LIGHT, raw)) {
            fail(seq, ERROR_CALIBRATION, PSTR("Calibration refused: dark and light read less than 40 ADC steps apart; the levels stay as they were"));
            return;
        }
        replyOk(seq, raw, NULL);
        return;
    }
    case COMMAND_DRIVE: {
        int8_t left, right;
        if (!wheelDriveFor(request->driveValue, &left, &right)) {
            fail(seq, ERROR_DRIVE_VALUE, PSTR("Drive value is not one of 33 to 36 or 49 to 52"));
            return;
        }
        // No reply goes out yet. A further line is already waiting, so brickLine is sure to be
        // called again and settle this drive; until then the wheels keep their former setting.
        if (serialLinesWaiting() > 0) {
            s_held = true;
            s_heldSeq = seq;
            s_heldLeft = left;
            s_heldRight = right;
            return;
        }
        drive(seq, left, right);
        return;
    }
    case COMMAND_DRIVE_MALFORMED:
        fail(seq, ERROR_MALFORMED_DRIVE,
             PSTR("Malformed drive command: 1 to 9 decimal digits must follow \"setv 31,2,\""));
        return;
    default:
        fail(seq, ERROR_UNKNOWN_COMMAND, PSTR("The brick does not know this command"));
        return;
    }
}

static void handleRequest(const Request* request)
{
    const uint16_t seq = request->seq;
    const int32_t a = request->a;
    switch (request->verb) {
    case VERB_HELLO:
        if (a != PROTOCOL_VERSION)
            fail(seq, ERROR_BAD_ARGUMENT, PSTR("This brick speaks protocol version 2 only"));
        else
            replyOk(seq, PROTOCOL_VERSION, kIdentity);
        return;
    case VERB_INFO:
        if (a == 3)
            replyOk(seq, 1, NULL);
        else if (a == 6)
            replyOk(seq, 5, NULL);
        else
            fail(seq, ERROR_UNKNOWN_SELECTOR, PSTR("No information for this selector (only 3 and 6)"));
        return;
    case VERB_KIND:
        // The range is checked first, so 40000 is reported as a bad argument and 8 as an
        // unsupported kind.
        if (a < INT16_MIN || a > INT16_MAX)
            fail(seq, ERROR_BAD_ARGUMENT, PSTR("Brick kind out of range"));
        else if (a < 5 || a > 7)
            fail(seq, ERROR_UNSUPPORTED_KIND, PSTR("This brick cannot be driven as that kind (only 5, 6 and 7)"));
        else
            replyOk(seq, 0, NULL);
        return;
    case VERB_LINKA:
    case VERB_LINKB:
        // The value is only checked; nothing is stored or changed by it.
        if (a < 1 || a > 65535)
            fail(seq, ERROR_LINK_VALUE, PSTR("Link value is outside 1 to 65535"));
        else
            replyOk(seq, 0, NULL);
        return;
    case VERB_CMD:
        handleCommand(request);
        return;
    }
}

void brickLine(LineResult result, const Request* line)
{
    // Settled before the new line is handled, so replies keep the order of the requests. If drive
    // 7 is held and 8 is a drive, 7 is answered as superseded; if 8 is a poll, 7 is driven first.
    // A rejected line also lets 7 run, then stops the motors below.
    if (s_held) {
        s_held = false;
        if (result == LINE_REQUEST && line->verb == VERB_CMD && line->command == COMMAND_DRIVE)
            replyError(s_heldSeq, ERROR_SUPERSEDED, PSTR("Drive command superseded by a later one"));
        else
            drive(s_heldSeq, s_heldLeft, s_heldRight);
    }
    switch (result) {
    case LINE_REQUEST:
        handleRequest(line);
        return;
    case LINE_REJECTED:
        // Not answered: nothing in it can be trusted, the sequence number included.
        motorsStop();
        return;
    default:
        return;
    }
}

void brickTick(uint32_t now)
{
    // The millisecond count may be about to tick: only a full FAIL_SAFE_MS since the drive counts.
    if (motorsRunning() && now - s_lastDrive > FAIL_SAFE_MS)
        motorsStop();
    // Unsigned subtraction stays right when the count wraps: from 0xFFFFFFFE to 3 gives 5, and a
    // sample is due.
    if (now - s_lastSample >= SAMPLE_MS) {
        s_lastSample = now;
        lightSample();
    }
    buzzerTick(now);
    // Checked before the button, so a press arriving just as the time runs out starts over with
    // the dark level.
    if (s_darkTaken && now - s_darkAt >= BUTTON_STEP_MS)
        s_darkTaken = false;
    if (buttonPressed(now)) {
        const uint16_t raw = lightRaw();
        if (!s_darkTaken) {
            s_darkTaken = true;
            s_dark = raw;
            s_darkAt = now;
            buzzerPlay(TUNE_LEVEL_TAKEN);
        } else {
            // Cleared whether or not the levels are accepted, so after a refusal the next press
            // takes the dark level again.
            s_darkTaken = false;
            buzzerPlay(lightCalibrate(s_dark, raw) ? TUNE_CALIBRATED : TUNE_REFUSED);
        }
    }
}
