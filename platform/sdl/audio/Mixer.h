#pragma once
// A small mixer of 44.1 kHz mono voices. Each voice is keyed by its player (a card's sound
// player, the table's, the speech voice); starting a clip on a voice replaces what it played.
// Safe to call from the game's thread while the audio device's thread mixes.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/sdl/audio/SoundBank.h"

namespace pelmora {

class Mixer {
public:
    // Starts pcm on the voice `key` from its first sample, replacing what that voice was playing.
    // gain 0..1 (values above 1 are taken as 1). A null or empty pcm just stops the voice.
    void Play(const void* key, PcmPtr pcm, float gain = 1.0f);
    void Stop(const void* key);
    void StopAll();
    bool Playing(const void* key) const;
    int ActiveVoices() const;

    // Writes `frames` samples: the sum of every voice, clipped to 16 bits; advances every voice
    // and drops those that have ended. Silence when nothing plays.
    void Mix(std::int16_t* out, int frames);

private:
    struct Voice {
        const void* key;
        PcmPtr pcm;
        std::size_t pos;
        std::int32_t gainQ15;  // gain in 1/32768ths
    };
    mutable std::mutex mu_;
    std::vector<Voice> voices_;
    std::vector<std::int32_t> acc_;
};

// Where synthesised sound other than the clips goes (speech).
class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    virtual void PlayPcm(const void* voice, PcmPtr pcm, float gain) = 0;
    virtual void StopVoice(const void* voice) = 0;
};

}  // namespace pelmora
