/*
 * Turns text into 16-bit samples at the mixer's rate. A voice is picked from the language value
 * or, failing that, by counting Hangul and Latin letters in the text. SynthesizeSpeech then holds
 * one lock while it starts espeak-ng on first use, sets voice, pitch and rate, and runs the
 * synthesis. The library hands its blocks to OnSynth, which gathers them in a Capture on the
 * caller's stack, and the collected samples are resampled at the end.
 */
#include "platform/sdl/speech/EspeakSynth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace pelmora {

namespace {

std::mutex& EspeakLock() {
    static std::mutex mu;
    return mu;
}

struct Capture {
    std::vector<short>* samples;
    const std::atomic<bool>* abort;
    bool aborted = false;
};

// espeak-ng's callback has no user argument of its own, so the Capture given to espeak_Synth is
// recovered from the event list. Returning 0 lets the synthesis go on, 1 ends it.
int OnSynth(short* wav, int count, espeak_EVENT* events) {
    Capture* cap = nullptr;
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
        if (e->user_data) {
            cap = static_cast<Capture*>(e->user_data);
            break;
        }
    if (!cap) return 0;
    if (cap->abort && cap->abort->load()) {
        cap->aborted = true;
        return 1;  // stops the synthesis
    }
    // The closing call of a synthesis carries a null wav, so there is nothing to append then.
    if (wav && count > 0) cap->samples->insert(cap->samples->end(), wav, wav + count);
    return 0;
}

// Called with the lock held. The sample rate of espeak-ng's output, or 0 when it cannot start.
int Initialised(std::string& error) {
    // -1 means not tried yet, 0 failed, above 0 the library's rate. A failure is remembered: later
    // calls do not try again but return the same message.
    static int rate = -1;
    static std::string initError;
    if (rate < 0) {
        // DONT_EXIT: a missing data folder must come back as an error, not end the game.
        const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (r <= 0) {
            rate = 0;
            initError = "espeak-ng could not start (is espeak-ng-data installed?)";
        } else {
            rate = r;
            espeak_SetSynthCallback(&OnSynth);
        }
    }
    if (rate == 0) error = initError;
    return rate;
}

// Linear interpolation from espeak-ng's rate (22.05 kHz) to the mixer's.
Pcm Resample(const std::vector<short>& in, int fromRate) {
    if (in.empty()) return {};
    if (fromRate == kSampleRate) return Pcm(in.begin(), in.end());
    const double step = static_cast<double>(fromRate) / kSampleRate;
    // The last output position must not pass the last input sample. From 22050 to 44100 the step
    // is 0.5, so 3 samples give floor(2 / 0.5) + 1 = 5 outputs, at 0, 0.5, 1, 1.5 and 2.
    const std::size_t n = static_cast<std::size_t>(std::floor((in.size() - 1) / step)) + 1;
    Pcm out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double pos = i * step;
        const std::size_t k = static_cast<std::size_t>(pos);
        const double f = pos - static_cast<double>(k);
        // At the last sample k + 1 would lie past the end, so both neighbours are then the same
        // sample.
        const double a = in[k], b = in[std::min(k + 1, in.size() - 1)];
        out[i] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
    }
    return out;
}

// Decodes one UTF-8 code point at i (advancing i); malformed bytes count as one unknown char.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i++]);
    if (b0 < 0x80) return b0;
    // The lead byte tells how many continuation bytes follow. EC 8B 9C has two: 0x0C, then 0x30B,
    // then 0xC2DC, a Hangul syllable.
    int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (b0 & 0x07u) : extra == 2 ? (b0 & 0x0Fu) : (b0 & 0x1Fu);
    if (extra == 0) return 0xFFFD;
    for (; extra > 0; --extra) {
        // The byte that breaks a sequence is not consumed, so the next call starts on it: E0 41
        // gives 0xFFFD and then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    }
    return cp;
}

bool IsHangul(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xD7B0 && c <= 0xD7FF);
}

bool IsLatinLetter(char32_t c) {
    // 0xD7 and 0xF7 are the multiplication and division signs in the middle of the accented
    // letters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7);
}

}  // namespace

const char* VoiceName(SpeechVoice voice) { return voice == SpeechVoice::Korean ? "ko" : "en"; }

SpeechVoice VoiceForScript(const std::string& utf8) {
    int hangul = 0, latin = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = NextCodePoint(utf8, i);
        if (IsHangul(c))
            ++hangul;
        else if (IsLatinLetter(c))
            ++latin;
    }
    // Without the test for hangul > 0, a text with no letters would tie at 0 to 0 and come out
    // Korean.
    return hangul > 0 && hangul >= latin ? SpeechVoice::Korean : SpeechVoice::English;
}

SpeechVoice VoiceForLanguage(int language, const std::string& text) {
    if (language == 1) return SpeechVoice::English;
    if (language == 2) return SpeechVoice::Korean;
    return VoiceForScript(text);
}

SynthResult SynthesizeSpeech(const std::string& text, SpeechVoice voice, const SpeechParams& params, Pcm& out,
                             std::string& error, const std::atomic<bool>* abort) {
    // Cleared before anything can fail, so Aborted and Failed leave the buffer empty.
    out.clear();
    std::lock_guard<std::mutex> lock(EspeakLock());
    const int rate = Initialised(error);
    if (rate == 0) return SynthResult::Failed;
    if (espeak_SetVoiceByName(VoiceName(voice)) != EE_OK) {
        error = std::string("espeak-ng has no voice \"") + VoiceName(voice) + "\"";
        return SynthResult::Failed;
    }
    // espeak-ng's pitch runs from 0 to 100 with 50 as normal: a factor of 1.5 gives 75, and 2.5
    // gives 125, which is cut to 100.
    const int pitch = params.pitch > 0 ? std::clamp(static_cast<int>(std::lround(50 * params.pitch)), 0, 100) : 50;
    const int wpm = params.speed > 0 ? std::clamp(static_cast<int>(std::lround(espeakRATE_NORMAL * params.speed)),
                                                  espeakRATE_MINIMUM, espeakRATE_MAXIMUM)
                                     : espeakRATE_NORMAL;
    espeak_SetParameter(espeakPITCH, pitch, 0);
    espeak_SetParameter(espeakRATE, wpm, 0);
    std::vector<short> samples;
    Capture cap{&samples, abort};
    // The size counts the terminating zero. In synchronous mode the call returns only after the
    // last callback, which is why cap and samples may live on this stack.
    const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &cap);
    // Checked before the error code, so a stop that was asked for is not reported as a failure.
    if (cap.aborted) return SynthResult::Aborted;
    if (e != EE_OK) {
        error = "espeak-ng could not speak the text (error " + std::to_string(static_cast<int>(e)) + ")";
        return SynthResult::Failed;
    }
    out = Resample(samples, rate);
    return SynthResult::Ok;
}

}  // namespace pelmora
