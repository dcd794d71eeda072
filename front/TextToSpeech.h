#pragma once
// The game's side of the host bridge: spoken prompts, toasts and quitting, forwarded to the host
// plugin by the plugin's own call names. The component sits on the table controller's object.
//
// A host without the plugin (HostPluginInstance() gives nullptr) must never take the game down:
// Initialize throws, and every operation that talks to the plugin catches that, logs it as an
// error and does nothing, so a prompt is simply not heard and a toast not shown.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace pelmora {

class HostPlugin;

enum class Locale { US = 0, KR = 1, DF = 2 };
// The plugin's code for a locale: "US", "KR" and "" (the plugin's default voice).
const char* LocaleCode(Locale locale);

using OnErrorCallbackHandler = std::function<void(const std::string&)>;

class TextToSpeech : public Component {
public:
    static constexpr const char* PluginClass = "krelvo.and.host.HostBridge";

    HostPlugin* TTSExample = nullptr;  // empty until the first operation initialises it
    std::string activityContext;
    Locale _lang = Locale::US;
    float _pitch = 0;
    float _speed = 0;
    OnErrorCallbackHandler _callback;

    // The language value passed with every Speak: 1 English, 2 Korean, 3 the user's phrases.
    // The table sets it from its m_Lang when it starts.
    int language = 0;

    // The plugin's error report, for delivery by name: the message mechanism carries no argument,
    // so the host puts the text here and then sends "OnError" to this component's object.
    std::string pendingError;

    TextToSpeech();

    Locale Language() const { return _lang; }
    float Pitch() const { return _pitch; }
    float Speed() const { return _speed; }

    void Speak(const std::string& text);
    void Speak(const std::string& text, OnErrorCallbackHandler callback);
    // Toasts are shown on the host's UI thread; the text and position are copied first, so later
    // changes by the caller do not reach a pending toast.
    void ShowToast(const std::string& text, int x, int y);
    void ShowToast(const std::string& text);
    // The plugin's error report: the callback hears it unless it is empty; a long toast shows it always.
    void OnError(const std::string& error);

    void SetLanguage(Locale locale);
    void SetLangString(const std::string& code);
    void SetPitch(float pitch);
    void SetSpeed(float speed);

    // Fetches the activity and the plugin instance and hands the plugin the activity. Does nothing
    // once the plugin is set. Throws std::runtime_error when the host has no plugin; the activity
    // fetched stays set.
    void Initialize();

    // Ends the app through the plugin ("safe" is the only mode the game uses). Flushing the
    // preference store first is the caller's job. The current engine is asked to quit as well,
    // so the app ends even when the host has no plugin.
    static void QuitHost(const std::string& mode);

private:
    // Initialize, turning a failure into an error line. False when there is no plugin to talk to.
    bool Ready(const char* operation);
};

// A small helper for calls on the host's current activity. Nothing in the game's flows uses it.
class AndroidManager {
public:
    using ActivityCall =
        std::function<void(const std::string& activity, const std::string& method, const std::vector<std::string>& args)>;

    std::string activity;

    // The one instance, created (and initialised) on first use.
    static AndroidManager& Instance();
    // Drops the instance; the next Instance() makes a new one.
    static void Release();
    // Where activity calls go; a host that has none leaves it empty and the call only logs.
    static void SetActivityCallHandler(ActivityCall handler);

    void Init();
    void AndroidCall(const std::string& method, const std::vector<std::string>& args);
};

}  // namespace pelmora
