// The player's own settings: the two volumes, the animation speed and high-contrast cards are
// chosen on the title, kept in the preference store under their keys (flushed), loaded again when
// the title opens, and applied: fast animations make every tween take half its time, and the
// desktop's listener hears the volumes and the card letters.
#include <gtest/gtest.h>

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "front/PlayerSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Tween.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "table/TableLayout.h"

namespace pelmora {
namespace {

struct StoredCase {
    const char* name;
    std::vector<std::pair<const char*, int>> stored;
    PlayerSettings loaded;
};
// Shown by its name in the test list and in failures.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }


PlayerSettings Made(int sound, int speech, bool fast, bool contrast) {
    PlayerSettings s;
    s.soundVolume = sound;
    s.speechVolume = speech;
    s.fastAnimations = fast;
    s.highContrast = contrast;
    return s;
}

class StoredSettings : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSettings, LoadAsTheyWereKept) {
    MemoryPreferenceStore store;
    for (auto [key, value] : GetParam().stored) store.SetInt(key, value);
    EXPECT_EQ(PlayerSettings::Load(store), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Store, StoredSettings,
    ::testing::Values(StoredCase{"NothingStoredIsFullVolumeNormalSpeed", {}, Made(100, 100, false, false)},
                      StoredCase{"AllFour",
                                 {{"SoundVolume", 50}, {"SpeechVolume", 25}, {"FastAnimations", 1}, {"HighContrast", 1}},
                                 Made(50, 25, true, true)},
                      StoredCase{"VolumeZeroStaysSilent", {{"SoundVolume", 0}}, Made(0, 100, false, false)},
                      StoredCase{"VolumesOutsideAreTheNearestEnd",
                                 {{"SoundVolume", -40}, {"SpeechVolume", 9000}},
                                 Made(0, 100, false, false)},
                      StoredCase{"OnlyOneIsOn", {{"FastAnimations", 2}, {"HighContrast", 7}}, Made(100, 100, false, false)}),
    [](const ::testing::TestParamInfo<StoredCase>& p) { return std::string(p.param.name); });

TEST(PlayerSettingsLevels, AVolumeShowsAsTheNearestLevel) {
    EXPECT_EQ(PlayerSettings::LevelOf(100), 0);
    EXPECT_EQ(PlayerSettings::LevelOf(80), 1);
    EXPECT_EQ(PlayerSettings::LevelOf(50), 2);
    EXPECT_EQ(PlayerSettings::LevelOf(0), 3);
}

class TitleSettings : public ::testing::Test {
protected:
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    std::vector<PlayerSettings> heard;

    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        SetPlayerSettingsListener([this](const PlayerSettings& s) { heard.push_back(s); });
    }
    void TearDown() override {
        SetPlayerSettingsListener({});
        engine.reset();
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }
    // The title, opened again on the same engine as the game does when it comes back to it.
    void OpenTitle() {
        if (!engine) {
            engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 100), 1);
            engine->Screen().width = 1280;
            engine->Screen().height = 720;
            RegisterTableScreen(*engine);
        }
        engine->LoadScreen("Login");
        engine->Step();
    }
    template <class T>
    T* Widget(const char* name) {
        GameObject* o = engine->Find(std::string("Canvas/") + name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // When a tween of one second started now has come to its end, in seconds.
    double OneSecondTween() {
        GameObject* o = engine->CreateObject("Mover");
        bool done = false;
        double start = engine->Time();
        Tween::Move(o, {1, 0, 0}).Time(Seconds(1.0)).OnComplete([&] { done = true; }).Start();
        EXPECT_TRUE(engine->RunUntil([&] { return done; }, Seconds(5)));
        return engine->Time() - start;
    }
};

TEST_F(TitleSettings, ChosenOnTheTitleAreKeptAndComeBack) {
    OpenTitle();
    ASSERT_NE(Widget<Dropdown>("SoundVolume"), nullptr);
    Widget<Dropdown>("SoundVolume")->Select(2);
    Widget<Dropdown>("SpeechVolume")->Select(3);
    Widget<Dropdown>("Animations")->Select(1);
    Widget<Toggle>("HighContrast")->Set(true);
    EXPECT_EQ(prefs.GetInt("SoundVolume"), 50);
    EXPECT_EQ(prefs.GetInt("SpeechVolume"), 25);
    EXPECT_EQ(prefs.GetInt("FastAnimations"), 1);
    EXPECT_EQ(prefs.GetInt("HighContrast"), 1);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), Made(50, 25, true, true));

    // The next title shows and applies what was kept.
    heard.clear();
    OpenTitle();
    EXPECT_EQ(Widget<Dropdown>("SoundVolume")->value, 2);
    EXPECT_EQ(Widget<Dropdown>("SpeechVolume")->value, 3);
    EXPECT_EQ(Widget<Dropdown>("Animations")->value, 1);
    EXPECT_TRUE(Widget<Toggle>("HighContrast")->isOn);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), Made(50, 25, true, true));
    EXPECT_EQ(CurrentPlayerSettings(), Made(50, 25, true, true));
}

TEST_F(TitleSettings, FastAnimationsTakeHalfTheTimeAndNormalTheFull) {
    OpenTitle();
    double normal = OneSecondTween();
    EXPECT_NEAR(normal, 1.0, 0.02);
    Widget<Dropdown>("Animations")->Select(1);
    double fast = OneSecondTween();
    EXPECT_NEAR(fast, 0.5, 0.02);
    Widget<Dropdown>("Animations")->Select(0);
    EXPECT_NEAR(OneSecondTween(), 1.0, 0.02);
}

}  // namespace
}  // namespace pelmora
