// The settings object and the preference keys it is loaded from.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "front/ConfigData.h"
#include "tests/front/FrontTestSupport.h"
#include "tests/services/CaseText.h"

using namespace pelmora;
using namespace pelmora::test;

using Journal = std::vector<std::string>;

// The title is opened on an empty store, so what ends up in it was written by the opening itself.
// "Lang" stays missing although the object reports 1, so a chosen language can still be told from
// the default on the next opening.
TEST_F(TitleFixture, FirstRunOnCleanStoreSwitchesOnAndSpeaksEnglish) {
    OpenTitle();
    ConfigData* c = Config();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(store.GetInt("Sound"), 1);
    EXPECT_EQ(store.GetInt("Speech"), 1);
    EXPECT_FALSE(store.HasKey("Lang"));
    EXPECT_EQ(c->config_Lang, 1);
    EXPECT_TRUE(c->config_Sound);
    EXPECT_TRUE(c->config_Speech);
    // kEnglish spells the third phrase "Select GoStop", while the start-up default is "Select
    // Gostop". Equality here therefore shows that the English phrases replaced the defaults.
    EXPECT_EQ(Phrases(), kEnglish);
    // Each switch write is flushed on its own: first run, then "no language yet".
    EXPECT_EQ(store.journal, (Journal{"Sound=1", "flush", "Speech=1", "flush", "Sound=1", "flush", "Speech=1", "flush"}));
    // The title's start-up values stand, not the settings object's own defaults.
    EXPECT_EQ(c->config_ID, "");
    EXPECT_EQ(c->config_Mode, 0);
    EXPECT_TRUE(Widget<Toggle>("Sound")->isOn);
    EXPECT_TRUE(Widget<Toggle>("Speech")->isOn);
    // The list counts from 0 and the languages from 1, so language 1 is entry 0.
    EXPECT_EQ(Widget<Dropdown>("Language")->value, 0);
}

// One row: what the store holds before the title opens and what must hold afterwards. The name
// becomes part of the test's name, so it has to be unique and made of letters and digits.
struct StoredSwitches {
    const char* name;
    int sound, speech;
    int lang;  // 0: "Lang" missing
    bool soundAfter, speechAfter;
    int langAfter;
    // The complete journal expected from the opening; an empty list means that nothing was written
    // or flushed.
    Journal writes;
    std::string warning;  // a language outside 1..3 is logged and read as the nearest
};

void PrintTo(const StoredSwitches& s, std::ostream* os) {
    *os << "{stored Sound " << s.sound << ", Speech " << s.speech << ", Lang ";
    if (s.lang)
        *os << s.lang;
    else
        *os << "missing";
    *os << "; expect sound " << (s.soundAfter ? "on" : "off") << ", speech " << (s.speechAfter ? "on" : "off")
        << ", language " << s.langAfter << ", writes " << pelmora::casetext::Quote(s.writes);
    if (!s.warning.empty()) *os << ", warning " << pelmora::casetext::Quote(s.warning);
    *os << "}";
}

// TitleFixture derives from plain ::testing::Test, so the parameter access has to be mixed in.
// Each row gets a fresh fixture with its own store and engine.
class SwitchLoading : public TitleFixture, public ::testing::WithParamInterface<StoredSwitches> {};

TEST_P(SwitchLoading, StoredSwitchesStandOnceALanguageWasChosen) {
    const StoredSwitches& s = GetParam();
    // The qualified call skips JournalStore's override, so the preparation leaves no trace. A
    // plain SetInt would put entries such as "Sound=0" ahead of the expected writes and fail the
    // journal comparison.
    store.MemoryPreferenceStore::SetInt("Sound", s.sound);
    store.MemoryPreferenceStore::SetInt("Speech", s.speech);
    if (s.lang) store.MemoryPreferenceStore::SetInt("Lang", s.lang);
    // The listener has to be in place before the title opens, because a warning about the stored
    // language is logged during the opening.
    LogCapture log;
    OpenTitle();
    ConfigData* c = Config();
    EXPECT_EQ(c->config_Sound, s.soundAfter);
    EXPECT_EQ(c->config_Speech, s.speechAfter);
    EXPECT_EQ(c->config_Lang, s.langAfter);
    // Checks the store as well as the object: with Sound 0 and no language, the stored value
    // itself must have become 1.
    EXPECT_EQ(GetBool("Sound"), s.soundAfter);
    EXPECT_EQ(GetBool("Speech"), s.speechAfter);
    EXPECT_EQ(store.HasKey("Lang"), s.lang != 0);
    EXPECT_EQ(store.journal, s.writes);
    EXPECT_EQ(Widget<Toggle>("Sound")->isOn, s.soundAfter);
    EXPECT_EQ(Widget<Toggle>("Speech")->isOn, s.speechAfter);
    // Uses the corrected language: a stored 4 is read as 3 and selects entry 2.
    EXPECT_EQ(Widget<Dropdown>("Language")->value, s.langAfter - 1);
    EXPECT_EQ(store.GetInt("Lang"), s.lang) << "reading never writes the language";
    // Works in both directions, so a row without a warning fails if one is logged.
    EXPECT_EQ(log.HasPrefix("Stored Lang "), !s.warning.empty());
    if (!s.warning.empty()) {
        EXPECT_TRUE(log.Has(s.warning));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Front, SwitchLoading,
    ::testing::Values(
        // Never chose a language: sound and speech come back on at every opening.
        StoredSwitches{"SoundOffNoLanguage", 0, 1, 0, true, true, 1, {"Sound=1", "flush", "Speech=1", "flush"}, ""},
        StoredSwitches{"BothOffNoLanguage", 0, 0, 0, true, true, 1, {"Sound=1", "flush", "Speech=1", "flush"}, ""},
        StoredSwitches{"SoundOffKorean", 0, 1, 2, false, true, 2, {}, ""},
        StoredSwitches{"BothOffOwnPhrases", 0, 0, 3, false, false, 3, {}, ""},
        // Only exactly 1 reads as on.
        StoredSwitches{"TwoIsNotOn", 2, -1, 1, false, false, 1, {}, ""},
        // A damaged store: the language is read within 1..3, and nothing is written.
        StoredSwitches{"LanguageAboveTheRange", 1, 1, 4, true, true, 3, {}, "Stored Lang 4 is outside 1..3, read as 3"},
        StoredSwitches{"LanguageAtIntMax", 0, 1, std::numeric_limits<int>::max(), false, true, 3, {},
                       "Stored Lang 2147483647 is outside 1..3, read as 3"},
        StoredSwitches{"NegativeLanguage", 1, 0, -1, true, false, 1, {}, "Stored Lang -1 is outside 1..3, read as 1"},
        StoredSwitches{"LanguageAtIntMin", 0, 0, std::numeric_limits<int>::min(), false, false, 1, {},
                       "Stored Lang -2147483648 is outside 1..3, read as 1"}),
    [](const auto& p) { return std::string(p.param.name); });

// Goes through the preference functions alone, without a title or an engine.
TEST(ConfigPrefs, BooleansAreOneOrZeroAndReadOnExactlyWhenOne) {
    JournalStore store;
    SetPrefs(&store);
    SetBool("Speech", true);
    SetBool("Sound", false);
    EXPECT_EQ(store.journal, (Journal{"Speech=1", "flush", "Sound=0", "flush"}));
    EXPECT_TRUE(GetBool("Speech"));
    EXPECT_FALSE(GetBool("Sound"));
    EXPECT_FALSE(GetBool("Missing"));
    // All three are non-zero and would pass as true in a plain C++ conversion, so they tell
    // "equals 1" from "is not 0".
    for (int v : {2, -1, 100}) {
        store.MemoryPreferenceStore::SetInt("X", v);
        EXPECT_FALSE(GetBool("X")) << v;
    }
    // The store is a local of this test, so the global pointer has to be cleared before it goes
    // out of scope.
    SetPrefs(nullptr);
}

TEST_F(TitleFixture, ReopeningTheTitleKeepsTheOneSettingsObject) {
    OpenTitle();
    ConfigData* first = Config();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsKeeper());
    EXPECT_EQ(first->index, 0);
    // A mark set by hand: it would be lost if the returning title's copy took over or its values
    // were carried across.
    first->config_Ads = 1;

    VisitTableAndReturn();
    EXPECT_EQ(engine.Find("ConfigData")->GetComponent<ConfigData>(), first);
    EXPECT_EQ(Config(), first);
    EXPECT_EQ(first->config_Age, 1);
    EXPECT_EQ(first->config_Ads, 1);
    // The copy that came back with the title is gone once the screen's first frame has run.
    EXPECT_EQ(engine.FindObjectsOfType<ConfigData>(), std::vector<ConfigData*>{first});
    // COUNT includes copies already destroyed: one object is alive, yet it reads 2 after the first
    // return and 3 after the second.
    EXPECT_EQ(ConfigData::COUNT, 2);

    VisitTableAndReturn();
    EXPECT_EQ(engine.FindObjectsOfType<ConfigData>(), std::vector<ConfigData*>{first});
    EXPECT_EQ(first->config_Ads, 1);
    EXPECT_EQ(ConfigData::COUNT, 3);
}

TEST_F(TitleFixture, ACopyLeavesAtOnceAndNeverStarts) {
    OpenTitle();
    ConfigData* first = Config();
    InFrame([this] { Room()->OnSingleGame(); });
    // Loads without OpenTitle, which would also step the engine and hide the state between
    // building the screen and its first frame.
    engine.LoadScreen(LoginScreenName);
    // Built but not yet stepped: the copy has destroyed its object already.
    EXPECT_EQ(engine.FindObjectsOfType<ConfigData>(), std::vector<ConfigData*>{first});
    EXPECT_EQ(engine.Find("ConfigData")->GetComponent<ConfigData>(), first);

    // This frame would run the start-up of a surviving copy.
    engine.Step();
    EXPECT_EQ(engine.FindObjectsOfType<ConfigData>(), std::vector<ConfigData*>{first});
    // The start-up defaults ran once, at the first title: the reopened title cleared the id again
    // and nobody put "#Player" back.
    EXPECT_EQ(first->config_ID, "");
    EXPECT_EQ(first->config_Age, 1);
}

// Uses a bare engine, so the object is seen without the title screen's changes to it.
TEST(ConfigLookup, GetINeverCreatesOne) {
    LogCapture log;
    Engine engine;
    EXPECT_EQ(ConfigData::GetI(), nullptr);
    EXPECT_TRUE(log.Has("ConfigData Null Val : "));
    EXPECT_TRUE(engine.FindObjectsOfType<ConfigData>().empty());

    auto* c = engine.CreateObject("ConfigData")->AddComponent<ConfigData>();
    // Found before any frame has run: adding the component is enough to register it.
    EXPECT_EQ(ConfigData::GetI(), c);
    EXPECT_TRUE(c->gameObject()->SurvivesScreenChange());
    // The defaults checked below are filled in by the first frame. With no title screen to clear
    // the id, "#Player" stays, whereas the title tests see an empty one.
    engine.Step();
    EXPECT_EQ(c->config_ID, "#Player");
    EXPECT_EQ(c->ProStop, " Score Stop");
    EXPECT_EQ(c->ProGo, "Select Gostop");
}
