#pragma once
// The desktop host's speech, toast and quit services behind the game's HostPlugin calls:
// espeak-ng voices on a worker thread, toasts kept for the renderer, and a quit flag for the
// app's loop. Install it with InstallHostPlugin(&plugin).
//
//  - TTSCall(text, language) returns at once; a worker thread synthesises (language 1 English,
//    2 Korean, 3 the voice that fits the phrase's script) and plays the samples on the speech
//    voice of the PcmOutput. A new utterance interrupts the one speaking or being synthesised.
//    With no output (nullptr) or an output without a device, the samples are discarded.
//  - showMessagePosition / showMessageLong put toasts on Toasts() (see Toasts.h for the
//    position convention and durations); the renderer draws Toasts() every frame.
//  - QuitHost(any mode, the game passes "safe") sets QuitRequested() and returns "ok"; the app's
//    loop ends when it reads it (the game has flushed its preferences before calling).
//  - TTSCallBack reports a failure to speak by a call of `method` on the object `objectName`;
//    those reports wait until the app's main thread calls DeliverErrors each frame.
//
// Threads: every call may come from the game's thread; the worker only synthesises and hands
// samples to the output (whose mixer is thread-safe). The destructor stops and joins the worker.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/audio/Mixer.h"
#include "platform/sdl/speech/EspeakSynth.h"
#include "platform/sdl/speech/Toasts.h"
#include "platform/speech/HostPlugin.h"

namespace pelmora {

class EspeakHostPlugin final : public HostPlugin {
public:
    // output may be nullptr (speech is synthesised and dropped). The toasts use the steady clock
    // unless another clock is given (seconds).
    explicit EspeakHostPlugin(PcmOutput* output, ToastBoard::ClockFn clock = nullptr);
    ~EspeakHostPlugin() override;
    EspeakHostPlugin(const EspeakHostPlugin&) = delete;
    EspeakHostPlugin& operator=(const EspeakHostPlugin&) = delete;

    // ---- HostPlugin
    void setContext(const std::string& activity) override;
    void TTSCall(const std::string& text, int language) override;
    void TTSCallBack(const std::string& text, int language, const std::string& objectName,
                     const std::string& method) override;
    void showMessagePosition(const std::string& text, int x, int y) override;
    void showMessageLong(const std::string& text) override;
    // "US" English, "KR" Korean, "" (or anything else) by the phrase's script: the voice for a
    // language value other than 1, 2 and 3.
    void SetLang(const std::string& code) override;
    void SetFloatField(const std::string& field, float value) override;  // "Pitch", "Speed"; 1 is normal
    std::string QuitHost(const std::string& mode) override;

    // ---- for the app
    std::vector<Toast> Toasts() { return toasts_.Active(); }
    bool QuitRequested() const { return quit_.load(); }
    std::string Context() const;

    struct ErrorReport {
        std::string objectName, method, error;
    };
    // Runs `deliver` for every failure report of TTSCallBack that came in since the last call, on
    // the calling thread (the app's main thread), in order.
    void DeliverErrors(const std::function<void(const ErrorReport&)>& deliver);

    // Blocks until the worker has nothing left to synthesise (shutdown, tests).
    void WaitIdle();
    // How many utterances were synthesised to the end and handed to the output.
    int SpokenCount() const { return spoken_.load(); }

    // The speech voice's key in the mixer.
    const void* SpeechVoiceKey() const { return this; }

private:
    struct Request {
        std::string text;
        SpeechVoice voice = SpeechVoice::English;
        SpeechParams params;
        std::string objectName, method;  // empty unless from TTSCallBack
        unsigned long serial = 0;
    };
    void Enqueue(const std::string& text, int language, const std::string& objectName, const std::string& method);
    void Run();

    PcmOutput* output_;
    ToastBoard toasts_;
    std::atomic<bool> quit_{false};
    std::atomic<int> spoken_{0};

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::optional<Request> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    unsigned long serial_ = 0;
    std::atomic<bool> abort_{false};
    std::string context_;
    std::string langCode_;
    SpeechParams params_;
    std::vector<ErrorReport> errors_;
    std::thread worker_;
};

}  // namespace pelmora
