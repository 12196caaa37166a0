#include "platform/sdl_sound.h"

#include "track/tone.h"

#include <SDL.h>

namespace korvalo {

SdlSound::SdlSound()
{
    // The game ends on SIGINT and SIGTERM itself; SDL must not take them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_initialised)
        return;
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;  // about 11 ms: a cue starts promptly
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts, so the generated samples always match the device.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0)
        return;
    m_charge = cueSamples(SoundCue::Charge, kSampleRate);
    m_finish = cueSamples(SoundCue::Finish, kSampleRate);
    SDL_PauseAudioDevice(m_device, 0);
}

SdlSound::~SdlSound()
{
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSound::play(SoundCue cue)
{
    if (m_device == 0 || m_muted)
        return;
    const QList<int16_t>& samples = cue == SoundCue::Charge ? m_charge : m_finish;
    // A cue belongs to the moment it marks: drop what an earlier cue left in the queue.
    SDL_ClearQueuedAudio(m_device);
    SDL_QueueAudio(m_device, samples.constData(),
                   static_cast<Uint32>(samples.size() * static_cast<qsizetype>(sizeof(int16_t))));
}

qsizetype SdlSound::pendingSamples() const
{
    return m_device == 0 ? 0 : static_cast<qsizetype>(SDL_GetQueuedAudioSize(m_device) / sizeof(int16_t));
}

void SdlSound::setMuted(bool muted)
{
    m_muted = muted;
    if (muted && m_device != 0)
        SDL_ClearQueuedAudio(m_device);
}

}  // namespace korvalo
