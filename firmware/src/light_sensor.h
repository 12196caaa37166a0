#pragma once

#include <stdbool.h>
#include <stdint.h>

// The light sensor on ADC0 as a percentage, through a calibration kept in EEPROM: the dark level
// (the floor) reads DARK_PERCENT, the light level (the track) LIGHT_PERCENT, linear between and
// beyond, held to 0-100. A reading of FINISH_PERCENT or more in FINISH_SAMPLES samples in a row is
// the finish tape; it stays seen until lightResetFinish. Only a crossing counts: after the start
// and after lightResetFinish, the tape is a finish only once a reading below FINISH_PERCENT has
// been seen in FINISH_SAMPLES samples in a row (the track), so a sensor still standing on the tape
// after the end of a run does not end the next one.

typedef enum { LEVEL_DARK, LEVEL_LIGHT } Level;

void lightInit(void);
// Takes one sample; called every SAMPLE_MS.
void lightSample(void);
// The mean of the last few samples, as ADC steps (0-1023) and as a percentage.
uint16_t lightRaw(void);
uint8_t lightPercent(void);
bool lightFinished(void);
void lightResetFinish(void);

// Stores the levels when they lie at least CALIBRATION_MIN_SPAN apart, the light one above the
// dark one (a sensor whose output rises with more light) or below it (one whose output falls);
// false (and nothing stored) otherwise. Stored levels forget the finish, as lightResetFinish.
bool lightCalibrate(uint16_t dark, uint16_t light);
// Stores one level, keeping the other.
bool lightCalibrateLevel(Level level, uint16_t raw);
