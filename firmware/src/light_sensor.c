#include "light_sensor.h"

#include "board.h"

#include <avr/eeprom.h>
#include <stddef.h>
#include <util/crc16.h>

#define MEAN_SAMPLES 4
#define CALIBRATION_MAGIC 0x4B43
// Until calibrated: 1.0 V dark, 3.0 V light at a 5 V reference.
#define DEFAULT_DARK 205
#define DEFAULT_LIGHT 614

typedef struct {
    uint16_t magic;
    uint16_t dark;
    uint16_t light;
    uint16_t crc;
} Calibration;

static Calibration EEMEM s_stored;
static Calibration s_calibration;
static uint16_t s_samples[MEAN_SAMPLES];
static uint8_t s_next;
static uint8_t s_finishRun;
static uint8_t s_trackRun;
// A finish may latch only once the sensor has seen the track since the start or the last reset of
// the finish: only a crossing of the tape counts, not a sensor left standing on it.
static bool s_armed;
static bool s_finished;
static bool s_converting;

static uint16_t calibrationCrc(const Calibration* calibration)
{
    uint16_t crc = 0xFFFF;
    const uint8_t* bytes = (const uint8_t*)calibration;
    for (uint8_t i = 0; i < offsetof(Calibration, crc); ++i)
        crc = _crc_xmodem_update(crc, bytes[i]);
    return crc;
}

// A sensor's output may rise with more light or fall with it: only the distance counts.
static bool farEnoughApart(uint16_t dark, uint16_t light)
{
    return (light > dark ? light - dark : dark - light) >= CALIBRATION_MIN_SPAN;
}

static uint16_t readNow(void)
{
    ADCSRA |= _BV(ADSC);
    while (ADCSRA & _BV(ADSC)) {
    }
    return ADC;
}

void lightInit(void)
{
    eeprom_read_block(&s_calibration, &s_stored, sizeof s_calibration);
    if (s_calibration.magic != CALIBRATION_MAGIC || s_calibration.crc != calibrationCrc(&s_calibration)
        || !farEnoughApart(s_calibration.dark, s_calibration.light)) {
        s_calibration.dark = DEFAULT_DARK;
        s_calibration.light = DEFAULT_LIGHT;
    }
    // AVcc reference, ADC0, clk/128 = 125 kHz: a conversion takes about 0.1 ms.
    ADMUX = _BV(REFS0);
    ADCSRA = _BV(ADEN) | _BV(ADPS2) | _BV(ADPS1) | _BV(ADPS0);
    DIDR0 = _BV(ADC0D);
    DDRB |= _BV(PB5);
    // The first conversion after enabling takes longer; it fills the mean so the first poll is real.
    const uint16_t first = readNow();
    for (uint8_t i = 0; i < MEAN_SAMPLES; ++i)
        s_samples[i] = first;
}

static uint8_t percentOf(uint16_t raw)
{
    int32_t span = (int32_t)s_calibration.light - s_calibration.dark;
    int32_t scaled = ((int32_t)raw - s_calibration.dark) * (LIGHT_PERCENT - DARK_PERCENT);
    // A sensor whose output falls with more light: its steps count the other way.
    if (span < 0) {
        span = -span;
        scaled = -scaled;
    }
    // Rounded to the nearest, either side of the dark level.
    const int32_t offset = scaled >= 0 ? (scaled + span / 2) / span : -((-scaled + span / 2) / span);
    const int32_t percent = DARK_PERCENT + offset;
    return (uint8_t)(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

void lightSample(void)
{
    // Each call collects the conversion the previous one started, so nobody waits for the ADC.
    if (s_converting && !(ADCSRA & _BV(ADSC))) {
        const uint16_t raw = ADC;
        s_samples[s_next] = raw;
        s_next = (s_next + 1) % MEAN_SAMPLES;
        // Tape and track each count only when seen in FINISH_SAMPLES samples in a row.
        if (percentOf(raw) >= FINISH_PERCENT) {
            s_trackRun = 0;
            if (s_finishRun < FINISH_SAMPLES)
                ++s_finishRun;
        } else {
            s_finishRun = 0;
            if (s_trackRun < FINISH_SAMPLES)
                ++s_trackRun;
        }
        if (s_trackRun >= FINISH_SAMPLES)
            s_armed = true;
        if (s_armed && s_finishRun >= FINISH_SAMPLES && !s_finished) {
            s_finished = true;
            s_armed = false;
            PORTB |= _BV(PB5);
        }
    }
    ADCSRA |= _BV(ADSC);
    s_converting = true;
}

uint16_t lightRaw(void)
{
    uint16_t sum = 0;
    for (uint8_t i = 0; i < MEAN_SAMPLES; ++i)
        sum += s_samples[i];
    return (sum + MEAN_SAMPLES / 2) / MEAN_SAMPLES;
}

uint8_t lightPercent(void)
{
    return percentOf(lightRaw());
}

bool lightFinished(void)
{
    return s_finished;
}

void lightResetFinish(void)
{
    s_finished = false;
    s_armed = false;
    s_finishRun = 0;
    s_trackRun = 0;
    PORTB &= (uint8_t)~_BV(PB5);
}

bool lightCalibrate(uint16_t dark, uint16_t light)
{
    if (!farEnoughApart(dark, light))
        return false;
    s_calibration.magic = CALIBRATION_MAGIC;
    s_calibration.dark = dark;
    s_calibration.light = light;
    s_calibration.crc = calibrationCrc(&s_calibration);
    eeprom_update_block(&s_calibration, &s_stored, sizeof s_calibration);
    // A finish seen through the old levels means nothing under the new ones.
    lightResetFinish();
    return true;
}

bool lightCalibrateLevel(Level level, uint16_t raw)
{
    return level == LEVEL_DARK ? lightCalibrate(raw, s_calibration.light)
                               : lightCalibrate(s_calibration.dark, raw);
}
