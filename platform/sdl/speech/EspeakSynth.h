#pragma once
// Speech synthesis with espeak-ng into a buffer: 16-bit mono PCM at 44.1 kHz, ready for the
// mixer. espeak-ng keeps one global state, so every call here is serialised by one lock; any
// thread may call, one at a time gets through.
#include <atomic>
#include <string>

#include "platform/sdl/audio/SoundBank.h"

namespace pelmora {

enum class SpeechVoice { English, Korean };

const char* VoiceName(SpeechVoice voice);  // espeak-ng's names: "en", "ko"

// The voice that fits the phrase's script: Korean when it has Hangul and no more Latin letters
// than Hangul syllables and letters, else English ("시작합니다" Korean, "Game Start" English,
// "3 Go" English, an empty text English).
SpeechVoice VoiceForScript(const std::string& utf8);

// The game's language value: 1 English, 2 Korean, 3 (the user's own phrases) by the phrase's
// script. Any other value also goes by the script.
SpeechVoice VoiceForLanguage(int language, const std::string& text);

struct SpeechParams {
    // Multiples of the voice's normal pitch and speed, as the bridge's "Pitch" and "Speed" fields
    // set them: 1 is normal, 0 (or less) keeps the voice's own default.
    float pitch = 0;
    float speed = 0;
};

enum class SynthResult { Ok, Aborted, Failed };

// Synthesises `text` (UTF-8, plain text: markup is read out, never interpreted) into `out`.
// Stops early and returns Aborted as soon as *abort is true. On Failed, `error` says why (no
// espeak-ng data, no such voice).
SynthResult SynthesizeSpeech(const std::string& text, SpeechVoice voice, const SpeechParams& params, Pcm& out,
                             std::string& error, const std::atomic<bool>* abort = nullptr);

}  // namespace pelmora
