/*
 * Forwards speech, toasts and quitting to the host plugin, which is looked up on the first
 * operation that needs it and then kept. Each instance operation passes through Ready first, so a
 * failed lookup ends in a log line and is tried again by the next operation. Errors come back by
 * name: the message "OnError" takes the text from pendingError and passes it to the callback and a
 * toast. AndroidManager is a separate lazily created object that hands activity calls to an
 * installed handler.
 */
#include "front/TextToSpeech.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "front/UiThread.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/speech/HostPlugin.h"

namespace pelmora {

const char* LocaleCode(Locale locale) {
    switch (locale) {
        case Locale::US: return "US";
        case Locale::KR: return "KR";
        case Locale::DF: return "";
    }
    return "";
}

TextToSpeech::TextToSpeech() {
    RegisterMethod("OnError", [this] {
        // Taken out and cleared before OnError runs, so a new report stored during the callback is
        // not wiped.
        std::string error = std::move(pendingError);
        pendingError.clear();
        OnError(error);
    });
}

void TextToSpeech::Initialize() {
    if (TTSExample) return;
    activityContext = HostCurrentActivity();
    HostPlugin* plugin = HostPluginInstance();
    if (!plugin) throw std::runtime_error(std::string(PluginClass) + " has no instance on this host");
    TTSExample = plugin;
    TTSExample->setContext(activityContext);
}

bool TextToSpeech::Ready(const char* operation) {
    try {
        Initialize();
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("TextToSpeech ") + operation + ": " + e.what());
        return false;
    }
}

void TextToSpeech::Speak(const std::string& text) {
    if (!Ready("Speak")) return;
    TTSExample->TTSCall(text, language);
}

void TextToSpeech::Speak(const std::string& text, OnErrorCallbackHandler callback) {
    // Only one callback is kept: a later Speak with a handler replaces it, while the plain Speak
    // leaves it in place.
    _callback = std::move(callback);
    if (!Ready("Speak")) return;
    // The plugin reports back by object name and method name, so "OnError" must match the name
    // registered in the constructor. A component without an object passes an empty name.
    TTSExample->TTSCallBack(text, language, gameObject() ? gameObject()->Name() : std::string(), "OnError");
}

void TextToSpeech::ShowToast(const std::string& text, int x, int y) {
    if (!Ready("ShowToast")) return;
    // The work captures the plugin pointer and copies, not this, so it does not touch the
    // component if it runs later.
    PostToUiThread([plugin = TTSExample, text, x, y] { plugin->showMessagePosition(text, x, y); });
}

void TextToSpeech::ShowToast(const std::string& text) {
    if (!Ready("ShowToast")) return;
    PostToUiThread([plugin = TTSExample, text] { plugin->showMessageLong(text); });
}

void TextToSpeech::OnError(const std::string& error) {
    if (_callback && !error.empty()) _callback(error);
    ShowToast(error);
}

void TextToSpeech::SetLanguage(Locale locale) {
    // Set before the plugin check, so Language() gives the requested locale even when the plugin
    // is absent. Pitch and speed are kept the same way.
    _lang = locale;
    if (!Ready("SetLanguage")) return;
    TTSExample->SetLang(LocaleCode(locale));
}

// Leaves _lang as it was, so Language() does not reflect a code set here.
void TextToSpeech::SetLangString(const std::string& code) {
    if (!Ready("SetLangString")) return;
    TTSExample->SetLang(code);
}

void TextToSpeech::SetPitch(float pitch) {
    _pitch = pitch;
    if (!Ready("SetPitch")) return;
    TTSExample->SetFloatField("Pitch", pitch);
}

void TextToSpeech::SetSpeed(float speed) {
    _speed = speed;
    if (!Ready("SetSpeed")) return;
    TTSExample->SetFloatField("Speed", speed);
}

void TextToSpeech::QuitHost(const std::string& mode) {
    if (HostPlugin* plugin = HostPluginInstance())
        plugin->QuitHost(mode);  // the answer means nothing to the game
    else
        Log::Error(std::string("QuitHost: ") + PluginClass + " has no instance on this host");
    if (Engine* engine = Engine::Current()) engine->RequestQuit();
}

// ---------------------------------------------------------------- AndroidManager

namespace {
std::unique_ptr<AndroidManager>& Slot() {
    static std::unique_ptr<AndroidManager> instance;
    return instance;
}
// Kept apart from the instance, so a handler can be set before the first Instance() and outlasts
// Release().
AndroidManager::ActivityCall& CallHandler() {
    static AndroidManager::ActivityCall handler;
    return handler;
}
}  // namespace

AndroidManager& AndroidManager::Instance() {
    auto& slot = Slot();
    if (!slot) {
        slot = std::make_unique<AndroidManager>();
        slot->Init();
    }
    return *slot;
}

// References obtained from Instance() dangle after this.
void AndroidManager::Release() { Slot().reset(); }

void AndroidManager::SetActivityCallHandler(ActivityCall handler) { CallHandler() = std::move(handler); }

void AndroidManager::Init() { activity = HostCurrentActivity(); }

void AndroidManager::AndroidCall(const std::string& method, const std::vector<std::string>& args) {
    if (auto& handler = CallHandler()) handler(activity, method, args);
    Log::Info("AndroidCall: " + method);
}

}  // namespace pelmora
