/*
 * Speaks text on a worker thread, and passes on toasts and error reports. Enqueue leaves at most
 * one request in pending_; Run takes it, synthesizes it without holding the lock, and plays the
 * sound only if no newer request has come in. Requests, voice settings and errors are guarded by
 * mu_, and cv_ wakes both the worker and WaitIdle. Failures wait in errors_ until DeliverErrors is
 * called, so their callbacks run on that caller's thread.
 */
#include "platform/sdl/speech/EspeakHostPlugin.h"

#include "platform/engine/Log.h"

namespace pelmora {

EspeakHostPlugin::EspeakHostPlugin(PcmOutput* output, ToastBoard::ClockFn clock)
    : output_(output), toasts_(std::move(clock)) {
    // Started in the body, once the members are initialised, because Run uses them at once.
    worker_ = std::thread([this] { Run(); });
}

EspeakHostPlugin::~EspeakHostPlugin() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
        pending_.reset();
        // Cuts short a synthesis in progress, so the join below does not wait for a whole
        // utterance. The voice is stopped after the join, when the worker can no longer start one.
        abort_ = true;
    }
    cv_.notify_all();
    worker_.join();
    if (output_) output_->StopVoice(SpeechVoiceKey());
}

void EspeakHostPlugin::setContext(const std::string& activity) {
    std::lock_guard<std::mutex> lock(mu_);
    context_ = activity;
}

std::string EspeakHostPlugin::Context() const {
    std::lock_guard<std::mutex> lock(mu_);
    return context_;
}

void EspeakHostPlugin::Enqueue(const std::string& text, int language, const std::string& objectName,
                               const std::string& method) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        SpeechVoice voice;
        if (language == 1 || language == 2 || language == 3)
            voice = VoiceForLanguage(language, text);
        else if (langCode_ == "US")
            voice = SpeechVoice::English;
        else if (langCode_ == "KR")
            voice = SpeechVoice::Korean;
        else
            voice = VoiceForScript(text);
        // The newest utterance wins: it replaces one still waiting and stops one being made.
        pending_ = Request{text, voice, params_, objectName, method, ++serial_};
        // Stops the synthesis now running. If the worker is idle the flag does no harm, since Run
        // clears it when it takes the request.
        abort_ = true;
        // Silenced under the lock, so the worker cannot have started the new one already.
        if (output_) output_->StopVoice(SpeechVoiceKey());
    }
    cv_.notify_all();
}

void EspeakHostPlugin::TTSCall(const std::string& text, int language) { Enqueue(text, language, "", ""); }

void EspeakHostPlugin::TTSCallBack(const std::string& text, int language, const std::string& objectName,
                                   const std::string& method) {
    Enqueue(text, language, objectName, method);
}

void EspeakHostPlugin::showMessagePosition(const std::string& text, int x, int y) { toasts_.ShowAt(text, x, y); }

void EspeakHostPlugin::showMessageLong(const std::string& text) { toasts_.ShowLong(text); }

void EspeakHostPlugin::SetLang(const std::string& code) {
    std::lock_guard<std::mutex> lock(mu_);
    langCode_ = code;
}

void EspeakHostPlugin::SetFloatField(const std::string& field, float value) {
    std::lock_guard<std::mutex> lock(mu_);
    if (field == "Pitch")
        params_.pitch = value;
    else if (field == "Speed")
        params_.speed = value;
    else
        Log::Warning("EspeakHostPlugin: no float field " + field);
}

std::string EspeakHostPlugin::QuitHost(const std::string& mode) {
    Log::Info("QuitHost: " + mode);
    quit_ = true;
    return "ok";
}

// The reports are swapped out under the lock and delivered without it, so a callback may call this
// object again without deadlocking.
void EspeakHostPlugin::DeliverErrors(const std::function<void(const ErrorReport&)>& deliver) {
    std::vector<ErrorReport> reports;
    {
        std::lock_guard<std::mutex> lock(mu_);
        reports.swap(errors_);
    }
    for (const auto& r : reports) deliver(r);
}

void EspeakHostPlugin::WaitIdle() {
    std::unique_lock<std::mutex> lock(mu_);
    // Run clears pending_ and sets busy_ under one lock, so a request being handed over is never
    // mistaken for idleness.
    cv_.wait(lock, [this] { return stopping_ || (!pending_ && !busy_); });
}

void EspeakHostPlugin::Run() {
    for (;;) {
        Request req;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            req = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            abort_ = false;  // under the lock: a newer call after this point aborts this one
        }
        Pcm pcm;
        std::string error;
        // Runs unlocked, so that Enqueue and the destructor can get in and raise abort_.
        const SynthResult result = SynthesizeSpeech(req.text, req.voice, req.params, pcm, error, &abort_);
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Synthesis may finish just before an abort is noticed: if request 4 ends when serial_
            // is already 5, its sound is dropped.
            const bool current = !stopping_ && req.serial == serial_;
            if (result == SynthResult::Ok && current) {
                if (output_) output_->PlayPcm(SpeechVoiceKey(), std::make_shared<const Pcm>(std::move(pcm)), 1.0f);
                ++spoken_;
            } else if (result == SynthResult::Failed) {
                Log::Warning("TTSCall: " + error);
                // Only calls that named an object get a report; TTSCall passes an empty name, so
                // its failures are just logged.
                if (!req.objectName.empty()) errors_.push_back({req.objectName, req.method, error});
            }
            // Cleared after the sound or error has been handed over, so WaitIdle does not return
            // before that.
            busy_ = false;
        }
        cv_.notify_all();
    }
}

}  // namespace pelmora
