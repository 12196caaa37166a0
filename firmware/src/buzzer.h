#pragma once

#include <stdint.h>

// Tunes on the buzzer, played in the background by buzzerTick.
typedef enum {
    TUNE_SOUND_3,         // "sound 3": one beep
    TUNE_SOUND_25,        // "sound 25": three rising tones
    TUNE_LEVEL_TAKEN,     // calibration: the dark level is held, now the light one
    TUNE_CALIBRATED,      // calibration stored
    TUNE_REFUSED,         // calibration refused: the levels lie too close
} Tune;

void buzzerInit(void);
void buzzerPlay(Tune tune);
void buzzerTick(uint32_t now);
