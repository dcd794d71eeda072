#include "platform/sdl/audio/SdlAudioOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <string>

#include "platform/engine/Log.h"

namespace pelmora {
namespace {

// ALSA's library writes each failed step of its device search on stderr (eight lines on a machine
// without sound). Its messages go to a handler of ours that drops them; SDL still reports the
// failure, which is said once.
extern "C" void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) lib = dlopen("libasound.so.2", RTLD_LAZY);
    if (!lib) return;  // no ALSA, nothing to say
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(&QuietAlsa);
    // Kept open: SDL loads the same library and the handler must stay.
}

}  // namespace

SdlAudioOutput::SdlAudioOutput() {
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        problem_ = std::string("no sound device (") + SDL_GetError() + "): the game plays silently";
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
        problem_ = std::string("no sound device (") + SDL_GetError() + "): the game plays silently";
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
    mixer_.Play(player, bank_.Clip(clip), 0.9f * soundVolume_);
}

void SdlAudioOutput::PlayPcm(const void* voice, PcmPtr pcm, float gain) {
    if (device_ == 0) return;
    mixer_.Play(voice, std::move(pcm), gain * speechVolume_);
}

void SdlAudioOutput::StopVoice(const void* voice) { mixer_.Stop(voice); }

}  // namespace pelmora
