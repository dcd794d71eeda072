#pragma once
// Shared pieces of the ads tests: the two stand-in networks on one ad stage, installed for the
// test, a preference file on disk whose writes are checked to come from the test's (the frame
// loop's) thread, a log recorder that notes each line's thread, and the title screen on a real
// engine with the ad controller on its settings object.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/DialogManager.h"
#include "front/AdMobController.h"
#include "front/ConfigData.h"
#include "front/HostAdsConfig.h"
#include "front/LoginRoom.h"
#include "front/LoginScreen.h"
#include "front/TitleServices.h"
#include "front/UiThread.h"
#include "platform/ads/StandInAds.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "tests/support/TempDir.h"

namespace pelmora::adstest {

using pelmora::testing::TempDir;

// Every log line with the thread that wrote it.
class ThreadLog {
public:
    ThreadLog() {
        id_ = Log::AddListener([this](Log::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.push_back({level, std::string(text), std::this_thread::get_id()});
        });
    }
    ~ThreadLog() { Log::RemoveListener(id_); }
    ThreadLog(const ThreadLog&) = delete;
    ThreadLog& operator=(const ThreadLog&) = delete;

    int Count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.text == line; }));
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    bool Has(Log::Level level, const std::string& line) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](auto& l) { return l.level == level && l.text == line; });
    }
    // The lines written on any other thread than `thread`.
    std::vector<std::string> OffThread(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.thread != thread) out.push_back(l.text);
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    struct Line {
        Log::Level level;
        std::string text;
        std::thread::id thread;
    };
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

// The preference file on disk; a write or flush from another thread than the one that made the
// store is counted (the store is single-threaded, and so is the game's use of it).
class ThreadCheckedStore : public FilePreferenceStore {
public:
    using FilePreferenceStore::FilePreferenceStore;
    void SetInt(const std::string& key, int value) override {
        Check();
        FilePreferenceStore::SetInt(key, value);
    }
    bool Flush() override {
        Check();
        ++flushes;
        return FilePreferenceStore::Flush();
    }
    int offThread = 0;
    int flushes = 0;

private:
    void Check() {
        if (std::this_thread::get_id() != owner_) ++offThread;
    }
    std::thread::id owner_ = std::this_thread::get_id();
};

// Both stand-ins on one stage, with behaviours each test sets before it starts the title.
struct StandIns {
    AdStage stage;
    StandInAdBehaviour primaryBehaviour;
    StandInVideoBehaviour videoBehaviour;
    std::unique_ptr<StandInPrimaryAds> primary;
    std::unique_ptr<StandInSecondAds> second;
    StandIns() {
        primaryBehaviour.loadSeconds = 0.5;
        primaryBehaviour.adSeconds = 5;
        primaryBehaviour.rewardAmount = 10;
        videoBehaviour.adSeconds = 5;
        primary = std::make_unique<StandInPrimaryAds>(stage, primaryBehaviour);
        second = std::make_unique<StandInSecondAds>(stage, videoBehaviour);
        InstallAdNetworks(primary.get(), second.get());
    }
    ~StandIns() {
        InstallAdNetworks(nullptr, nullptr);
        primary.reset();  // joins the worker
    }
};

// The title screen (with the ad controller on its settings object) on an engine stepped at 60
// frames a second of virtual time, the stand-ins installed, the points in a file.
class AdsFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path prefsFile = dir / "prefs.dat";
    std::optional<ThreadCheckedStore> store;
    RecordingHostPlugin plugin;
    ThreadLog log;
    StandIns ads;
    std::unique_ptr<Engine> engine;
    const std::thread::id mainThread = std::this_thread::get_id();

    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
        store.emplace(prefsFile);
        SetPrefs(&*store);
        InstallHostPlugin(&plugin);
        SetTitleServices(nullptr);
        SetUiThreadPoster({});
        DialogManager::Instance().Reset();
        GetAdUnitSettings() = AdUnitSettings{};
        engine = std::make_unique<Engine>();
        engine->RegisterScreen(LoginScreenName, BuildLoginScreen);
        engine->RegisterScreen("Pelmora", [](Engine& e) { e.CreateObject("Table"); });
    }
    void TearDown() override {
        engine.reset();
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
        // Nothing the game did for an ad ran off the frame loop.
        EXPECT_EQ(store->offThread, 0) << "preferences written off the frame loop";
        EXPECT_EQ(log.OffThread(mainThread), std::vector<std::string>{}) << "log lines written off the frame loop";
        EXPECT_FALSE(ads.primary->ActionsRanOffTheFrameLoop());
        unsetenv("LC_ALL");
    }

    void SetPoints(int player, int computer) {
        store->SetInt("GamePoint1", player);
        store->SetInt("GamePoint2", computer);
        ASSERT_TRUE(store->Flush());
    }
    // What a fresh read of the file holds.
    std::pair<int, int> PointsOnDisk() const {
        FilePreferenceStore again(prefsFile);
        return {again.GetInt("GamePoint1"), again.GetInt("GamePoint2")};
    }

    // One frame, after the network's thread has handed over all it was given: what it posted
    // runs in this frame.
    void Frame() {
        ASSERT_TRUE(ads.primary->WaitIdle()) << "the ad network's thread did not hand its callbacks over";
        engine->Step();
    }
    // Frames until the condition holds, at most `seconds` of game time; true when it held.
    bool FramesUntil(const std::function<bool()>& condition, double seconds = 30) {
        const int frames = static_cast<int>(seconds * 60);
        for (int i = 0; i < frames; ++i) {
            if (condition()) return true;
            Frame();
            if (::testing::Test::HasFatalFailure()) return false;
        }
        return condition();
    }
    void Frames(double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60); i < n; ++i) Frame();
    }

    // Opens the title and lets the networks come up: the banner shown and a rewarded
    // interstitial stored (when the network fills).
    void OpenTitle() {
        engine->LoadScreen(LoginScreenName);
        engine->Step();
        ASSERT_NE(Controller(), nullptr);
        if (ads.primaryBehaviour.fills) {
            ASSERT_TRUE(FramesUntil([this] { return ads.stage.Banner() && Controller()->rewardedInterstitialAd; }))
                << "the banner and the rewarded interstitial did not load";
        } else {
            ASSERT_TRUE(FramesUntil([this] { return log.Has("RewardedInterstitialAd load failed, error: No fill."); }));
        }
        // Until what the loads set off has all been handed over and run.
        ASSERT_TRUE(FramesUntil([this] { return !ads.primary->HasWork(); }));
    }

    AdMobController* Controller() { return engine->FindObjectOfType<AdMobController>(); }
    ConfigData* Config() { return ConfigData::GetI(); }
    GameObject* AdButton() { return engine->FindIncludingInactive("Canvas/Ads"); }
    bool AdButtonShown() { return AdButton() && AdButton()->ActiveSelf(); }
    // The player's press of the title's ad button.
    bool PressAdButton() {
        GameObject* o = engine->Find("Canvas/Ads");
        return o && o->GetComponent<Button>()->Press();
    }
    std::optional<AdOverlay::Kind> OverlayKind() const {
        if (!ads.stage.Overlay()) return std::nullopt;
        return ads.stage.Overlay()->kind;
    }
    // Watches the full-screen ad to the end of its countdown.
    void WatchToTheEnd() {
        ASSERT_TRUE(ads.stage.OverlayShown());
        ASSERT_TRUE(FramesUntil([this] { return ads.stage.Overlay() && ads.stage.Overlay()->closable; }))
            << "the countdown did not end";
    }
    int Requests(const std::string& kind) const {
        const auto& r = ads.primary->Requests();
        return static_cast<int>(std::count_if(r.begin(), r.end(), [&](const std::string& l) { return l.rfind(kind + " ", 0) == 0; }));
    }
};

}  // namespace pelmora::adstest
