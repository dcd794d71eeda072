#pragma once
// The host's speech, toast and quit services, as the game calls them by name. The desktop front
// end backs them with espeak-ng and on-screen toasts; headless runs record what was asked.
#include <string>
#include <vector>

namespace pelmora {

class HostPlugin {
public:
    virtual ~HostPlugin() = default;
    virtual void setContext(const std::string& activity) = 0;
    // Speaks the text; language 1 English, 2 Korean, 3 the user's own phrases. Returns at once.
    virtual void TTSCall(const std::string& text, int language) = 0;
    // The same, reporting a failure by calling `method` on the object named `objectName`.
    virtual void TTSCallBack(const std::string& text, int language, const std::string& objectName,
                             const std::string& method) = 0;
    virtual void showMessagePosition(const std::string& text, int x, int y) = 0;
    virtual void showMessageLong(const std::string& text) = 0;
    virtual void SetLang(const std::string& code) = 0;
    virtual void SetFloatField(const std::string& field, float value) = 0;  // "Pitch", "Speed"
    // Ends the app; the text argument is "safe". The answer is ignored by the game.
    virtual std::string QuitHost(const std::string& mode) = 0;
};

// The plugin's "instance" call: the installed plugin, or nullptr when the host has none.
HostPlugin* HostPluginInstance();
void InstallHostPlugin(HostPlugin* plugin);
// The host's current activity handle (a name here).
std::string HostCurrentActivity();

// Headless host: remembers every call so that runs and tests can see what a player would have heard and seen.
class RecordingHostPlugin : public HostPlugin {
public:
    struct Spoken {
        std::string text;
        int language;
    };
    struct Toast {
        std::string text;
        int x, y;
        bool longToast;
    };
    std::string context;
    std::vector<Spoken> spoken;
    std::vector<Toast> toasts;
    std::vector<std::string> languages;
    float pitch = 0, speed = 0;
    int quitCalls = 0;
    std::string quitMode;

    void setContext(const std::string& activity) override { context = activity; }
    void TTSCall(const std::string& text, int language) override { spoken.push_back({text, language}); }
    void TTSCallBack(const std::string& text, int language, const std::string&, const std::string&) override {
        spoken.push_back({text, language});
    }
    void showMessagePosition(const std::string& text, int x, int y) override { toasts.push_back({text, x, y, false}); }
    void showMessageLong(const std::string& text) override { toasts.push_back({text, 0, 0, true}); }
    void SetLang(const std::string& code) override { languages.push_back(code); }
    void SetFloatField(const std::string& field, float value) override {
        if (field == "Pitch") pitch = value;
        if (field == "Speed") speed = value;
    }
    std::string QuitHost(const std::string& mode) override {
        ++quitCalls;
        quitMode = mode;
        return "ok";
    }
    void Clear() {
        spoken.clear();
        toasts.clear();
    }
};

}  // namespace pelmora
