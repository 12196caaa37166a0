#include "track/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvalo {

namespace {

constexpr double kTickHz = 1760.0;
constexpr double kTickSeconds = 0.035;
// G5, C6, E6, G6, each struck 110 ms after the one before.
constexpr double kChimeHz[] = {783.99, 1046.5, 1318.51, 1567.98};
constexpr double kChimeStrikeSeconds = 0.11;
constexpr double kChimeRingSeconds = 0.9;

// Rises over 3 ms (no click), then decays with the given time constant.
double envelope(double t, double decaySeconds)
{
    constexpr double attack = 0.003;
    const double rise = std::min(1.0, t / attack);
    return rise * std::exp(-t / decaySeconds);
}

}  // namespace

double cuePitch(SoundCue cue)
{
    return cue == SoundCue::Charge ? kTickHz : kChimeHz[0];
}

QList<int16_t> cueSamples(SoundCue cue, int sampleRate)
{
    const double rate = sampleRate;
    QList<double> wave;
    if (cue == SoundCue::Charge) {
        wave.resize(static_cast<qsizetype>(kTickSeconds * rate));
        for (qsizetype i = 0; i < wave.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // Fades to nothing by the end of the buffer so the cut is silent.
            const double tail = 1.0 - static_cast<double>(i) / static_cast<double>(wave.size());
            wave[i] = 0.5 * envelope(t, 0.012) * tail * std::sin(2 * std::numbers::pi * kTickHz * t);
        }
    } else {
        const double total = kChimeStrikeSeconds * (std::size(kChimeHz) - 1) + kChimeRingSeconds;
        wave.resize(static_cast<qsizetype>(total * rate));
        for (std::size_t note = 0; note < std::size(kChimeHz); ++note) {
            const double start = kChimeStrikeSeconds * static_cast<double>(note);
            const auto first = static_cast<qsizetype>(start * rate);
            const auto count = static_cast<qsizetype>(kChimeRingSeconds * rate);
            for (qsizetype i = 0; i < count && first + i < wave.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                const double tail = 1.0 - static_cast<double>(i) / static_cast<double>(count);
                const double w = 2 * std::numbers::pi * kChimeHz[note] * t;
                // A bell-like note: the fundamental with a fainter octave.
                wave[first + i] += 0.2 * envelope(t, 0.3) * tail * (std::sin(w) + 0.3 * std::sin(2 * w));
            }
        }
    }
    QList<int16_t> samples;
    samples.reserve(wave.size());
    for (double value : wave)
        samples.append(static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767)));
    return samples;
}

}  // namespace korvalo
