#include "platform/sdl/audio/SdlAudioOutput.h"

#include <SDL.h>

#include <string>

#include "platform/engine/Log.h"

namespace pelmora {

SdlAudioOutput::SdlAudioOutput() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("Audio: no sound device (") + SDL_GetError() + "), the game plays silently");
        return;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 12 ms: a card's clack is heard with its landing
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Log::Warning(std::string("Audio: no sound device (") + SDL_GetError() + "), the game plays silently");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioOutput::~SdlAudioOutput() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioOutput::Callback(void* self, unsigned char* stream, int len) {
    static_cast<SdlAudioOutput*>(self)->mixer_.Mix(reinterpret_cast<std::int16_t*>(stream), len / 2);
}

void SdlAudioOutput::Play(const void* player, int clip) {
    if (device_ == 0) return;
    mixer_.Play(player, bank_.Clip(clip), 0.9f);
}

void SdlAudioOutput::PlayPcm(const void* voice, PcmPtr pcm, float gain) {
    if (device_ == 0) return;
    mixer_.Play(voice, std::move(pcm), gain);
}

void SdlAudioOutput::StopVoice(const void* voice) { mixer_.Stop(voice); }

}  // namespace pelmora
