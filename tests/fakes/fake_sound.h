#pragma once

#include "track/sound_cues.h"

#include <QList>

namespace korvalo::test {

// Records the cues that would have sounded; muted cues are not recorded, as they make no sound.
class FakeSound : public SoundCues {
public:
    QList<SoundCue> played;
    bool muted = false;
    bool available = true;

    void play(SoundCue cue) override
    {
        if (!muted && available)
            played << cue;
    }
    void setMuted(bool value) override { muted = value; }
    bool isMuted() const override { return muted; }
    bool isAvailable() const override { return available; }
};

}  // namespace korvalo::test
