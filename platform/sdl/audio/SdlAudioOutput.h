#pragma once
// The game's sound through SDL2: the card and table clips of a SoundBank and the speech, mixed
// into one 44.1 kHz mono device. Install it with SetAudioOutput(&out) so every AudioSource::Play
// reaches it. With no audio device (SDL_AUDIODRIVER=dummy plays into nothing; an unknown driver
// such as "none" opens nothing) it works silently, after one log line; what ALSA would print on
// stderr while SDL looks for a device is kept out of the player's terminal.
#include <memory>
#include <string>

#include "platform/engine/Presentation.h"
#include "platform/sdl/audio/Mixer.h"
#include "platform/sdl/audio/SoundBank.h"

namespace pelmora {

class SdlAudioOutput final : public AudioOutput, public PcmOutput {
public:
    // Initialises SDL's audio subsystem (reference-counted by SDL, so the window's own SDL_Init
    // is unaffected) and opens the default output device.
    SdlAudioOutput();
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // AudioOutput: plays clip id `clip` (0..5, 100) on the voice of `player`; an unknown clip
    // stops that voice.
    void Play(const void* player, int clip) override;
    // PcmOutput: any 44.1 kHz mono samples on a voice of their own (the speech uses this).
    void PlayPcm(const void* voice, PcmPtr pcm, float gain) override;
    void StopVoice(const void* voice) override;

    bool HasDevice() const { return device_ != 0; }
    // Why there is no device ("" when there is one): one line, for the player.
    const std::string& Problem() const { return problem_; }

    // The player's volumes, 0..1: the card and table sounds, and the speech.
    void SetSoundVolume(float v) { soundVolume_ = Clamp01(v); }
    void SetSpeechVolume(float v) { speechVolume_ = Clamp01(v); }
    float SoundVolume() const { return soundVolume_; }
    float SpeechVolume() const { return speechVolume_; }
    const SoundBank& Bank() const { return bank_; }
    Mixer& GetMixer() { return mixer_; }

private:
    static void Callback(void* self, unsigned char* stream, int len);
    static float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

    SoundBank bank_;
    Mixer mixer_;
    unsigned device_ = 0;
    bool subsystem_ = false;
    std::string problem_;
    float soundVolume_ = 1.0f, speechVolume_ = 1.0f;
};

}  // namespace pelmora
