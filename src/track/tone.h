#pragma once

#include "track/sound_cues.h"

#include <QList>

#include <cstdint>

namespace korvalo {

// A cue's sound as mono signed 16-bit samples, generated: a short high tick for a charge, a
// rising chord of four bell-like notes for the finish.
QList<int16_t> cueSamples(SoundCue cue, int sampleRate);

// The cue's main pitch in hertz (the chime's first note), for a test that listens for it.
double cuePitch(SoundCue cue);

}  // namespace korvalo
