// The host bridge: speech, toasts, the plugin's error report, quitting and the activity helper.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/ConfigData.h"
#include "front/TextToSpeech.h"
#include "front/UiThread.h"
#include "tests/front/FrontTestSupport.h"

using namespace pelmora;
using namespace pelmora::test;

namespace {

// Also counts the hand-overs of the activity and keeps the callback target of TTSCallBack.
class CountingPlugin : public RecordingHostPlugin {
public:
    int contexts = 0;
    std::string callbackObject, callbackMethod;
    // Counts and then passes the call on, so the base class still records the activity that the
    // tests compare.
    void setContext(const std::string& activity) override {
        ++contexts;
        RecordingHostPlugin::setContext(activity);
    }
    void TTSCallBack(const std::string& text, int lang, const std::string& object, const std::string& method) override {
        // Keeps the names the plugin would use to report an error back, then lets the base class
        // record the speech as usual.
        callbackObject = object;
        callbackMethod = method;
        RecordingHostPlugin::TTSCallBack(text, lang, object, method);
    }
};

struct BridgeFixture : ::testing::Test {
    CountingPlugin plugin;
    Engine engine;
    TextToSpeech* tts = nullptr;
    void SetUp() override {
        InstallHostPlugin(&plugin);
        // An empty poster removes whatever was set before, so a test that wants to control the UI
        // thread has to install its own.
        SetUiThreadPoster({});
        // The object's name matters: it is handed to the plugin as the target of the error
        // callback.
        tts = engine.CreateObject("GameManager")->AddComponent<TextToSpeech>();
        tts->language = 2;
    }
    void TearDown() override {
        // Runs after the test body, whose queue a poster may refer to, and clears both globals
        // before the fixture's plugin is destroyed.
        SetUiThreadPoster({});
        InstallHostPlugin(nullptr);
    }
};

}  // namespace

TEST_F(BridgeFixture, FirstSpeakInitialisesOnceAndLaterCallsReuseThePlugin) {
    // The plugin is not fetched until the first call needs it. Three calls then leave contexts at
    // 1, because the later ones find TTSExample already set.
    EXPECT_EQ(tts->TTSExample, nullptr);
    tts->Speak("Game Start");
    tts->Speak("Select Card");
    tts->ShowToast("Game Start", 0, 0);
    EXPECT_EQ(plugin.contexts, 1);
    EXPECT_EQ(tts->TTSExample, &plugin);
    EXPECT_EQ(tts->activityContext, HostCurrentActivity());
    EXPECT_EQ(plugin.context, HostCurrentActivity());
    ASSERT_EQ(plugin.spoken.size(), 2u);
    EXPECT_EQ(plugin.spoken[0].text, "Game Start");
    EXPECT_EQ(plugin.spoken[1].text, "Select Card");
    EXPECT_EQ(plugin.spoken[1].language, 2);
}

TEST_F(BridgeFixture, ErrorReportReachesTheCallbackUnlessEmptyAndAlwaysShowsALongToast) {
    std::vector<std::string> heard;
    tts->Speak("hello", [&](const std::string& e) { heard.push_back(e); });
    EXPECT_EQ(plugin.callbackObject, "GameManager");
    EXPECT_EQ(plugin.callbackMethod, "OnError");
    EXPECT_TRUE(heard.empty());

    // An empty error is not passed to the callback, but the toast is still shown, with empty text.
    tts->OnError("");
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(plugin.toasts.size(), 1u);
    EXPECT_EQ(plugin.toasts[0].text, "");
    EXPECT_TRUE(plugin.toasts[0].longToast);

    // Delivered by name, as the plugin reports it.
    tts->pendingError = "no voice";
    EXPECT_TRUE(tts->gameObject()->SendMessage("OnError"));
    EXPECT_EQ(heard, std::vector<std::string>{"no voice"});
    ASSERT_EQ(plugin.toasts.size(), 2u);
    EXPECT_EQ(plugin.toasts[1].text, "no voice");
    EXPECT_TRUE(plugin.toasts[1].longToast);
    EXPECT_TRUE(tts->pendingError.empty());
}

TEST_F(BridgeFixture, LanguagePitchAndSpeedGoToThePlugin) {
    tts->SetLanguage(Locale::KR);
    tts->SetLanguage(Locale::DF);
    tts->SetLanguage(Locale::US);
    tts->SetLangString("ko-KR");
    EXPECT_EQ(plugin.languages, (std::vector<std::string>{"KR", "", "US", "ko-KR"}));
    // SetLangString hands "ko-KR" to the plugin without changing the stored language, which stays
    // at the last SetLanguage. Locale::DF reaches the plugin as an empty string.
    EXPECT_EQ(tts->Language(), Locale::US);
    tts->SetPitch(1.5f);
    tts->SetSpeed(0.75f);
    EXPECT_FLOAT_EQ(plugin.pitch, 1.5f);
    EXPECT_FLOAT_EQ(plugin.speed, 0.75f);
    EXPECT_FLOAT_EQ(tts->Pitch(), 1.5f);
    EXPECT_FLOAT_EQ(tts->Speed(), 0.75f);
}

TEST_F(BridgeFixture, ToastIsShownOnTheUiThreadWithWhatTheCallerPassedAndSpeechOff) {
    auto* config = engine.CreateObject("ConfigData")->AddComponent<ConfigData>();
    config->config_Speech = false;
    std::vector<std::function<void()>> uiQueue;
    // Keeps the work instead of running it, so the test decides when the UI thread gets its turn.
    SetUiThreadPoster([&](std::function<void()> work) { uiQueue.push_back(std::move(work)); });

    std::string text = "3 Go";
    int x = 1000, y = 150;
    tts->ShowToast(text, x, y);
    // Changed between the call and the delayed run: the queued work must hold its own copies, or
    // the toast would show "changed" at 0, 0.
    text = "changed";
    x = y = 0;
    EXPECT_TRUE(plugin.toasts.empty());  // not before the UI thread runs it
    ASSERT_EQ(uiQueue.size(), 1u);
    uiQueue[0]();
    ASSERT_EQ(plugin.toasts.size(), 1u);
    EXPECT_EQ(plugin.toasts[0].text, "3 Go");
    EXPECT_EQ(plugin.toasts[0].x, 1000);
    EXPECT_EQ(plugin.toasts[0].y, 150);
    EXPECT_FALSE(plugin.toasts[0].longToast);
    EXPECT_TRUE(plugin.spoken.empty());
}

TEST_F(BridgeFixture, QuitEndsTheAppThroughThePlugin) {
    TextToSpeech::QuitHost("safe");
    EXPECT_EQ(plugin.quitCalls, 1);
    EXPECT_EQ(plugin.quitMode, "safe");
    EXPECT_TRUE(engine.QuitRequested());
}

TEST(BridgeWithoutPlugin, NothingCrashesAndEveryFailureIsLogged) {
    InstallHostPlugin(nullptr);
    LogCapture log;
    Engine engine;
    auto* tts = engine.CreateObject("GameManager")->AddComponent<TextToSpeech>();
    EXPECT_THROW(tts->Initialize(), std::runtime_error);
    // The activity is stored before the missing plugin makes Initialize throw, so it is set
    // although TTSExample stays null.
    EXPECT_EQ(tts->activityContext, HostCurrentActivity());
    EXPECT_EQ(tts->TTSExample, nullptr);

    bool called = false;
    EXPECT_NO_THROW(tts->Speak("Game Start"));
    EXPECT_NO_THROW(tts->Speak("x", [&](const std::string&) { called = true; }));
    EXPECT_NO_THROW(tts->ShowToast("Game Start", 0, 0));
    EXPECT_NO_THROW(tts->OnError("broken"));
    EXPECT_NO_THROW(tts->SetLanguage(Locale::KR));
    EXPECT_TRUE(called);  // the error still reaches the caller's callback
    // The choice of language is kept even though no plugin could be told of it.
    EXPECT_EQ(tts->Language(), Locale::KR);
    // Compared by prefix, since the rest of the line depends on the error.
    EXPECT_TRUE(log.HasPrefix("TextToSpeech Speak: "));
    EXPECT_TRUE(log.HasPrefix("TextToSpeech ShowToast: "));

    TextToSpeech::QuitHost("safe");
    // The engine is asked to quit even when the call to the plugin fails, so the app still ends.
    EXPECT_TRUE(engine.QuitRequested());
    EXPECT_TRUE(log.HasPrefix("QuitHost: "));
}

TEST(AndroidHelper, OneLazyInstanceThatCallsTheActivityAndLogs) {
    LogCapture log;
    std::vector<std::string> calls;
    AndroidManager::SetActivityCallHandler(
        [&](const std::string& activity, const std::string& method, const std::vector<std::string>& args) {
            // Writes a call as activity.method(first argument), here ending in ".vibrate(200)";
            // with no arguments the brackets stay empty.
            calls.push_back(activity + "." + method + "(" + (args.empty() ? "" : args[0]) + ")");
        });
    AndroidManager& a = AndroidManager::Instance();
    EXPECT_EQ(&AndroidManager::Instance(), &a);
    EXPECT_EQ(a.activity, HostCurrentActivity());
    a.AndroidCall("vibrate", {"200"});
    EXPECT_EQ(calls, std::vector<std::string>{HostCurrentActivity() + ".vibrate(200)"});
    EXPECT_TRUE(log.Has("AndroidCall: vibrate"));

    // Marks the current instance, so the check after Release can tell a new one by its value.
    // Comparing addresses would not do, as a new object may get the old one's place in memory.
    a.activity = "stale";
    AndroidManager::Release();
    EXPECT_EQ(AndroidManager::Instance().activity, HostCurrentActivity());
    AndroidManager::Release();
    // The handler refers to the local list of calls, so it must not outlive this test.
    AndroidManager::SetActivityCallHandler({});
}
