#pragma once
// Shared pieces of the title-screen tests: a real engine on the virtual clock with the title and
// a stand-in table screen, an in-memory store that keeps a journal of its writes and flushes,
// the recording host plugin, a log recorder, a locale switch and a temp dir.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/support/TempDir.h"
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "front/LoginScreen.h"
#include "front/TitleServices.h"
#include "front/UiThread.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"

namespace pelmora::test {

class LogCapture {
public:
    LogCapture() {
        id_ = Log::AddListener([this](Log::Level, std::string_view t) { lines.emplace_back(t); });
    }
    ~LogCapture() { Log::RemoveListener(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool HasPrefix(const std::string& prefix) const {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::vector<std::string> lines;

private:
    int id_;
};

// Sets LC_ALL for the scope, which the system-language lookup reads first.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* locale) {
        if (const char* old = getenv("LC_ALL")) saved_ = old;
        setenv("LC_ALL", locale, 1);
    }
    ~ScopedLocale() {
        if (saved_)
            setenv("LC_ALL", saved_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    std::optional<std::string> saved_;
};

using pelmora::testing::TempDir;

// Integer writes and flushes in the order they happened: "Sound=1", "flush", ...
class JournalStore : public MemoryPreferenceStore {
public:
    std::vector<std::string> journal;
    void SetInt(const std::string& key, int value) override {
        journal.push_back(key + "=" + std::to_string(value));
        MemoryPreferenceStore::SetInt(key, value);
    }
    void SetString(const std::string& key, const std::string& value) override {
        journal.push_back(key + "=\"" + value + "\"");
        MemoryPreferenceStore::SetString(key, value);
    }
    bool Flush() override {
        journal.push_back("flush");
        return true;
    }
};

// The title screen on a fresh engine, with a stand-in table screen whose start-up marks the run
// the way the table does (config_Age = 1).
struct TitleFixture : ::testing::Test {
    ScopedLocale locale{"C.UTF-8"};
    JournalStore store;
    RecordingHostPlugin plugin;
    Engine engine;

    void SetUp() override {
        SetPrefs(&store);
        InstallHostPlugin(&plugin);
        SetTitleServices(nullptr);
        SetUiThreadPoster({});
        DialogManager::Instance().Reset();
        engine.RegisterScreen(LoginScreenName, BuildLoginScreen);
        engine.RegisterScreen("Pelmora", [](Engine& e) {
            e.CreateObject("Table");
            if (GameObject* o = e.Find("ConfigData")) o->GetComponent<ConfigData>()->config_Age = 1;
        });
    }
    void TearDown() override {
        DialogManager::Instance().Reset();
        SetTitleServices(nullptr);
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }

    // Opens the title screen and runs its first frame (the start-up steps).
    void OpenTitle() {
        engine.LoadScreen(LoginScreenName);
        engine.Step();
    }
    // Runs `action` inside a frame, as a press on the screen happens, and finishes that frame
    // (a screen load asked for during it happens at its end).
    void InFrame(std::function<void()> action) {
        int id = engine.AddFrameHook([&action] {
            if (!action) return;
            auto run = std::move(action);
            action = nullptr;
            run();
        });
        engine.Step();
        engine.RemoveFrameHook(id);
    }
    // Plays a table and comes back, as the table's menu does.
    void VisitTableAndReturn() {
        InFrame([this] { Room()->OnSingleGame(); });
        ASSERT_EQ(engine.ActiveScreen(), "Pelmora");
        OpenTitle();
    }
    ConfigData* Config() { return ConfigData::GetI(); }
    LoginRoom* Room() { return LoginRoom::GetI(); }
    template <class T>
    T* Widget(const std::string& path) {
        GameObject* o = engine.FindIncludingInactive("Canvas/" + path);
        return o ? o->GetComponent<T>() : nullptr;
    }
    std::vector<std::string> Phrases() {
        ConfigData* c = Config();
        return {c->ProStart, c->ProSelect, c->ProGo, c->ProStop, c->ProGood, c->ProBad};
    }
};

inline const std::vector<std::string> kEnglish = {"Game Start", "Select Card", "Select GoStop",
                                                  " Score Stop", "good",        "bad"};
inline const std::vector<std::string> kKorean = {"시작합니다", "선택하세요", "고할까요?", " 점  스톱", "앗싸", "이런"};
inline const std::vector<std::string> kFallback = {"Game Start", "Select Card", "Select Gostop",
                                                   " Score Stop", "good",        "bad"};
inline const char* const kPhraseKeys[] = {"ProStart", "ProSelect", "ProGo", "ProStop", "ProGood", "ProBad"};

}  // namespace pelmora::test
