#pragma once

namespace korvalo {

enum class SoundCue {
    Charge,  // a short tick: points were charged
    Finish,  // a chime: the run reached the finish
};

// Where the track window's sound cues go; main.cpp makes the real one, tests pass a fake.
class SoundCues {
public:
    virtual ~SoundCues() = default;
    // Starts the cue at once, cutting short whatever cue still sounds. Nothing while muted.
    virtual void play(SoundCue cue) = 0;
    // Muting also silences a cue that is sounding.
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
    // False when no sound device could be opened: the cues then go nowhere.
    virtual bool isAvailable() const = 0;
};

}  // namespace korvalo
