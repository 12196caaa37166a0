#pragma once

#include "track/sound_cues.h"

#include <QList>

#include <cstdint>

namespace korvalo {

// The cues through SDL's audio: the first output device, mono 16-bit, fed from a queue. Without
// a sound device the cues go nowhere and isAvailable() says so. SDL_AUDIODRIVER picks the driver
// as usual (tests use "disk").
class SdlSound final : public SoundCues {
public:
    static constexpr int kSampleRate = 48000;

    SdlSound();
    ~SdlSound() override;
    SdlSound(const SdlSound&) = delete;
    SdlSound& operator=(const SdlSound&) = delete;

    void play(SoundCue cue) override;
    void setMuted(bool muted) override;
    bool isMuted() const override { return m_muted; }
    bool isAvailable() const override { return m_device != 0; }
    // Samples of the cue not yet handed to the device; 0 once it has all gone out.
    qsizetype pendingSamples() const;

private:
    bool m_initialised = false;
    uint32_t m_device = 0;
    bool m_muted = false;
    QList<int16_t> m_charge;
    QList<int16_t> m_finish;
};

}  // namespace korvalo
