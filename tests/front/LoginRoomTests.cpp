// The title screen: phrases per language, the phrase editor, switches, version, resolution,
// the age notice, sign-in hand-over and the ways off the screen.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "tests/front/FrontTestSupport.h"
#include "tests/services/CaseText.h"

using namespace pelmora;
using namespace pelmora::test;

namespace {

// One row of the language table. What is in stored goes into the preference store before the title
// opens, and expected lists the six phrases in the order start, select, go, stop, good, bad.
struct LangCase {
    const char* name;
    int lang;
    std::map<std::string, std::string> stored;
    std::vector<std::string> expected;
};

void PrintTo(const LangCase& c, std::ostream* os) {
    *os << "{language " << c.lang << ", stored {";
    const char* sep = "";
    for (const auto& [key, value] : c.stored) {
        *os << sep << key << " " << casetext::Quote(value);
        sep = ", ";
    }
    *os << "}, expect " << casetext::Quote(c.expected) << "}";
}

class LoadLang : public TitleFixture, public ::testing::WithParamInterface<LangCase> {};

// The result of own phrases when ProSelect is stored empty: the second entry is the built-in
// fallback, the other five are what the user stored.
std::vector<std::string> Mixed() {
    return {"Los", "Select Card", "Go?", " points", "yes", "no"};
}

// Presses a button of a dialog window the way the user would.
bool PressDialogButton(Engine& engine, const char* kind, const char* button) {
    // With kind "DialogLang" and button "Cancel" the path is "Canvas/DialogLang/Window/Cancel". A
    // path that finds nothing makes the helper return false, so callers wrap it in ASSERT_TRUE and
    // stop there.
    GameObject* o = engine.Find(std::string("Canvas/") + kind + "/Window/" + button);
    return o && o->GetComponent<Button>()->Press();
}

}  // namespace

TEST_P(LoadLang, LoadsTheLanguagesPhrases) {
    const LangCase& c = GetParam();
    // The qualified name calls the base class's SetString directly, past any override in the type
    // of store, so this set-up is not handled as a write made by the title.
    for (auto& [key, value] : c.stored) store.MemoryPreferenceStore::SetString(key, value);
    OpenTitle();
    // The title has already loaded a language while opening, so this explicit call is what makes
    // the phrases match the row.
    Room()->OnLoadLang(c.lang);
    EXPECT_EQ(Phrases(), c.expected);
}

// The English and Korean rows store a ProStart of their own to show that it is ignored there.
// Language 7 has no phrases built in and takes the same path as language 3: the stored ProBad is
// used and the five missing keys fall back.
INSTANTIATE_TEST_SUITE_P(
    Front, LoadLang,
    ::testing::Values(
        LangCase{"English", 1, {{"ProStart", "mine"}}, kEnglish},
        LangCase{"Korean", 2, {{"ProStart", "mine"}}, kKorean},
        LangCase{"OwnPhrasesNoneStored", 3, {}, kFallback},
        LangCase{"OwnPhrasesAllEmpty", 3,
                 {{"ProStart", ""}, {"ProSelect", ""}, {"ProGo", ""}, {"ProStop", ""}, {"ProGood", ""}, {"ProBad", ""}},
                 kFallback},
        // One empty phrase falls back while the other five stay the user's.
        LangCase{"OwnPhrasesOneEmpty", 3,
                 {{"ProStart", "Los"}, {"ProSelect", ""}, {"ProGo", "Go?"}, {"ProStop", " points"}, {"ProGood", "yes"},
                  {"ProBad", "no"}},
                 Mixed()},
        LangCase{"UnknownLanguageReadsOwnPhrases", 7, {{"ProBad", "oops"}},
                 {"Game Start", "Select Card", "Select Gostop", " Score Stop", "good", "oops"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TitleFixture, StoredOwnLanguageIsLoadedAtStartUp) {
    store.MemoryPreferenceStore::SetInt("Sound", 1);
    store.MemoryPreferenceStore::SetInt("Lang", 3);
    const std::vector<std::string> mixed = Mixed();
    // Index 1 is stored as an empty string although mixed[1] is "Select Card", so the comparison
    // below passes only if loading at start-up puts the fallback in.
    for (int i = 0; i < 6; ++i) store.MemoryPreferenceStore::SetString(kPhraseKeys[i], i == 1 ? "" : mixed[i]);
    OpenTitle();
    EXPECT_EQ(Config()->config_Lang, 3);
    EXPECT_EQ(Phrases(), mixed);
    // The dropdown counts from 0 and the languages from 1, so stored language 3 shows as entry 2.
    EXPECT_EQ(Widget<Dropdown>("Language")->value, 2);
}

TEST_F(TitleFixture, ChoosingKoreanStoresAndLoadsIt) {
    OpenTitle();
    // Drops what was journalled while the title opened, so the exact comparison below sees the
    // writes of the selection alone.
    store.journal.clear();
    Widget<Dropdown>("Language")->Select(1);
    EXPECT_EQ(Config()->config_Lang, 2);
    // The order counts: the new value has to be written before the flush that saves it.
    EXPECT_EQ(store.journal, (std::vector<std::string>{"Lang=2", "flush"}));
    EXPECT_EQ(Phrases(), kKorean);
}

TEST_F(TitleFixture, PhraseEditorCancelKeepsLanguageThreeAndStoresNoPhrase) {
    store.MemoryPreferenceStore::SetString("ProGo", "Go on?");
    LogCapture log;
    OpenTitle();
    Dropdown* drop = Widget<Dropdown>("Language");
    // Entry 3 opens the phrase editor and is no language of its own. The dropdown goes back to
    // entry 2 and language 3 is stored at once, before the dialog is answered.
    drop->Select(3);

    LoginRoom* room = Room();
    EXPECT_EQ(room->Dialog, 1);
    EXPECT_EQ(drop->value, 2);
    EXPECT_TRUE(DialogManager::Instance().IsShowing());
    EXPECT_TRUE(engine.Find("Canvas/SpeechEditor") != nullptr);
    // The editor's fields start with the phrases in use: the stored one for ProGo, and the
    // fallback for ProStart, which has no key in the store.
    EXPECT_EQ(room->InputGo->text, "Go on?");
    EXPECT_EQ(room->InputStart->text, "Game Start");
    EXPECT_EQ(Widget<TextLabel>("DialogLang/Window/Title")->text, "-  User Speech Setting -");
    EXPECT_EQ(store.GetInt("Lang"), 3);

    // The editor entry again while the editor is open: still language 3, no second dialog.
    drop->Select(3);
    EXPECT_EQ(drop->value, 2);
    EXPECT_EQ(store.GetInt("Lang"), 3);
    // An empty queue shows that the second selection left no dialog waiting to appear once this
    // one closes.
    EXPECT_TRUE(DialogManager::Instance().DialogQueue().empty());

    // Gives Cancel something to discard. Without an edit, the unchanged ProGo below would prove
    // nothing.
    room->InputGo->Submit("changed");
    ASSERT_TRUE(PressDialogButton(engine, "DialogLang", "Cancel"));
    EXPECT_TRUE(log.Has("Cancel Pressed"));
    EXPECT_EQ(room->Dialog, 0);
    EXPECT_FALSE(DialogManager::Instance().IsShowing());
    EXPECT_EQ(engine.Find("Canvas/SpeechEditor"), nullptr);
    EXPECT_EQ(Config()->config_Lang, 3);
    EXPECT_EQ(Config()->ProGo, "Go on?");
    EXPECT_EQ(store.GetString("ProGo"), "Go on?");
    // The fallback shown in the start field must not reach the store through Cancel, or it would
    // from then on count as the user's own phrase.
    EXPECT_FALSE(store.HasKey("ProStart"));
}

// Plays two runs of the app over one preference file, each block with its own store and engine, so
// the second block knows just what the first left on disk.
TEST(PhraseEditor, ConfirmedEmptyPhraseIsStoredAndFallsBackAtTheNextRun) {
    TempDir dir;
    const auto file = dir / "prefs.bin";
    RecordingHostPlugin plugin;
    InstallHostPlugin(&plugin);
    ScopedLocale locale("C.UTF-8");
    {
        FilePreferenceStore store(file);
        // The global pointer refers to a local of this block, so it is set back to null at the
        // block's end, before the engine and then the store are destroyed.
        SetPrefs(&store);
        DialogManager::Instance().Reset();
        Engine engine;
        engine.RegisterScreen(LoginScreenName, BuildLoginScreen);
        engine.LoadScreen(LoginScreenName);
        engine.Step();
        LogCapture log;
        LoginRoom* room = LoginRoom::GetI();
        room->m_Drop->Select(3);
        room->InputStart->Submit("Los geht's");
        room->InputGo->Submit("");
        ASSERT_TRUE(PressDialogButton(engine, "DialogLang", "OK"));
        EXPECT_TRUE(log.Has("OK Pressed"));
        EXPECT_EQ(room->Dialog, 0);
        ConfigData* c = ConfigData::GetI();
        EXPECT_EQ(c->ProStart, "Los geht's");
        EXPECT_EQ(c->ProGo, "");  // as typed, for the rest of this screen
        EXPECT_EQ(store.GetString("ProGo"), "");
        // HasKey is needed beside the comparison above, because it tells a phrase stored as empty
        // from one that was not stored.
        EXPECT_TRUE(store.HasKey("ProGo"));
        // The quit flushes the phrases, which have no flush of their own.
        room->OnQuit();
        EXPECT_EQ(plugin.quitCalls, 1);
        EXPECT_TRUE(engine.QuitRequested());
        // A second store opened on the same file reads what reached the disk, not what the first
        // store still holds in memory.
        FilePreferenceStore onDisk(file);
        EXPECT_EQ(onDisk.GetString("ProStart"), "Los geht's");
        EXPECT_TRUE(onDisk.HasKey("ProGo"));
        SetPrefs(nullptr);
    }
    {
        FilePreferenceStore store(file);
        SetPrefs(&store);
        DialogManager::Instance().Reset();
        Engine engine;
        engine.RegisterScreen(LoginScreenName, BuildLoginScreen);
        engine.LoadScreen(LoginScreenName);
        engine.Step();
        ConfigData* c = ConfigData::GetI();
        EXPECT_EQ(c->config_Lang, 3);
        EXPECT_EQ(c->ProStart, "Los geht's");
        // The empty phrase kept by the first run is replaced when it is loaded, while ProStart
        // comes back as typed.
        EXPECT_EQ(c->ProGo, "Select Gostop");
        SetPrefs(nullptr);
    }
    DialogManager::Instance().Reset();
    InstallHostPlugin(nullptr);
}

TEST(TitleVersion, LabelIsNameDotCode) {
    EXPECT_EQ(LoginRoom::VersionLabel("2.1", 21), "Pelmora 2.1.21");
    EXPECT_EQ(LoginRoom::VersionLabel("1.0", 1), "Pelmora 1.0.1");
}

TEST_F(TitleFixture, VersionLabelShowsTheBuildsVersion) {
    OpenTitle();
    // Compared with the label built from the build's own values, so a new version needs no change
    // here. The check after it is needed because an empty name would pass this comparison too.
    EXPECT_EQ(Widget<TextLabel>("Version")->text,
              LoginRoom::VersionLabel(LoginRoom::GetVersionName(), LoginRoom::GetVersionCode()));
    EXPECT_FALSE(LoginRoom::GetVersionName().empty());
}

struct ResolutionCase {
    int screenW, screenH, wantW, wantH;
};

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << "{screen " << c.screenW << "x" << c.screenH << ", expect " << c.wantW << "x" << c.wantH << "}";
}

class TitleResolution : public TitleFixture, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(TitleResolution, RequestsFullScreenAtSixteenByNine) {
    const ResolutionCase& c = GetParam();
    // Checks the calculation by itself first; the lines below check that opening the title
    // requests the same size from the engine.
    EXPECT_EQ(LoginRoom::TitleResolution(c.screenW, c.screenH), (LoginRoom::Resolution{c.wantW, c.wantH}));
    // The screen size has to be in place before OpenTitle, since the request is made while the
    // title opens.
    engine.Screen().width = c.screenW;
    engine.Screen().height = c.screenH;
    OpenTitle();
    EXPECT_EQ(engine.Screen().requestedWidth, c.wantW);
    EXPECT_EQ(engine.Screen().requestedHeight, c.wantH);
    EXPECT_TRUE(engine.Screen().requestedFullScreen);
}

// The width follows from the height, rounded down: 600 * 16 / 9 = 1066.67 gives 1066, wider than
// the screen's 1000, and 1200 gives 2133. A height of 1440 comes down to 1080, yet 1200 is kept,
// so the limit is not simply 1080.
INSTANTIATE_TEST_SUITE_P(Front, TitleResolution,
                         ::testing::Values(ResolutionCase{1280, 720, 1280, 720}, ResolutionCase{1000, 600, 1066, 600},
                                           ResolutionCase{1920, 1080, 1920, 1080},
                                           ResolutionCase{2560, 1440, 1920, 1080},
                                           ResolutionCase{1900, 1200, 2133, 1200}),
                         [](const auto& p) {
                             // Gives names such as "Screen1280x720"; GoogleTest accepts only
                             // letters, digits and underscores in a parameter name.
                             return "Screen" + std::to_string(p.param.screenW) + "x" + std::to_string(p.param.screenH);
                         });

TEST_F(TitleFixture, AgeNoticeOnKoreanSystemHidesAfterFiveSecondsOnTheFirstTitleOnly) {
    ScopedLocale korean("ko_KR.UTF-8");
    OpenTitle();
    // Inactive objects are included so that the notice can still be found, and its flag read, once
    // it is hidden.
    GameObject* notice = engine.FindIncludingInactive("Canvas/AgeText");
    GameObject* mark = engine.FindIncludingInactive("Canvas/Age18");
    EXPECT_TRUE(notice->ActiveSelf());
    // The two runs close in on the five seconds from both sides: at 4.9 s the notice is still up,
    // at 5.1 s it is gone.
    engine.RunFor(4.9_s);
    EXPECT_TRUE(notice->ActiveSelf());
    engine.RunFor(0.2_s);
    EXPECT_FALSE(notice->ActiveSelf());
    EXPECT_TRUE(mark->ActiveSelf());

    VisitTableAndReturn();
    // Looked up again because the earlier pointers belong to the title that was left. This time no
    // hide is scheduled, so after 6 s, well past the five, the notice is still showing.
    notice = engine.FindIncludingInactive("Canvas/AgeText");
    EXPECT_FALSE(Room()->IsInvoking("AgeHide"));
    engine.RunFor(6_s);
    EXPECT_TRUE(notice->ActiveSelf());
    EXPECT_TRUE(engine.FindIncludingInactive("Canvas/Age18")->ActiveSelf());
}

TEST_F(TitleFixture, AgeNoticeIsHiddenAtOnceElsewhere) {
    OpenTitle();
    EXPECT_FALSE(engine.FindIncludingInactive("Canvas/AgeText")->ActiveSelf());
    EXPECT_FALSE(engine.FindIncludingInactive("Canvas/Age18")->ActiveSelf());
    EXPECT_FALSE(Room()->IsInvoking("AgeHide"));
}

TEST_F(TitleFixture, SwitchTogglesStoreAndFlush) {
    OpenTitle();
    store.journal.clear();
    Widget<Toggle>("Sound")->Set(false);
    Widget<Toggle>("Speech")->Set(false);
    EXPECT_FALSE(Config()->config_Sound);
    EXPECT_FALSE(Config()->config_Speech);
    Widget<Toggle>("Speech")->Set(true);
    EXPECT_TRUE(Config()->config_Speech);
    // Each switch change is written and flushed by itself, so two changes of Speech leave two
    // pairs in the journal rather than one combined write.
    EXPECT_EQ(store.journal, (std::vector<std::string>{"Sound=0", "flush", "Speech=0", "flush", "Speech=1", "flush"}));
}

TEST_F(TitleFixture, SingleGameLoadsTheTableAgainstTheComputer) {
    OpenTitle();
    InFrame([this] { Widget<Button>("SingleGame")->Press(); });
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
    EXPECT_EQ(Config()->config_Mode, 2);
}

TEST_F(TitleFixture, BackKeyQuitsOnceWithTheStoreFlushed) {
    OpenTitle();
    store.journal.clear();
    engine.SetBackKeyHeld(true);
    // The key stays down for several frames, yet the journal and the plugin must show one flush
    // and one quit.
    engine.RunFrames(5);
    EXPECT_EQ(store.journal, (std::vector<std::string>{"flush"}));
    EXPECT_EQ(plugin.quitCalls, 1);
    EXPECT_EQ(plugin.quitMode, "safe");
    EXPECT_TRUE(engine.QuitRequested());
}

// A services controller that the test signs in and out.
class FakeServices : public TitleServices {
public:
    bool signedIn = false;
    std::string name = "Hana";
    // The -1 in shown, like the one in loadState, means that nothing has been passed in yet, so a
    // test can tell a call with 0 from no call.
    int logIns = 0, logOuts = 0, shown = -1;
    // As the tests use loginState, 0 is signed out, 1 is a result that has arrived and 2 is a
    // result the title has taken over.
    int loginState = 0, loadState = -1;
    bool throwOnLogIn = false;
    bool Authenticated() const override { return signedIn; }
    std::string UserName() const override { return signedIn ? name : ""; }
    void LogIn() override {
        // Counted before the throw, so failed attempts are included.
        ++logIns;
        if (throwOnLogIn) throw std::runtime_error("no network");
    }
    void LogOut() override {
        ++logOuts;
        // Leaves loginState alone: going back to 0 after a sign-out is up to the title, and the
        // sign-out test checks it.
        signedIn = false;
    }
    int LoginState() const override { return loginState; }
    void SetLoginState(int s) override {
        // Setting the same state again raises no signal. For a real change the new value is stored
        // before the signal, so a listener that reads LoginState sees it.
        if (s == loginState) return;
        loginState = s;
        changed.Raise();
    }
    const Signal& LoginStateChanged() const override { return changed; }
    void SetLoadState(int s) override { loadState = s; }
    void ShowLeaderboard(int board) override { shown = board; }
    // A sign-in result, as the services controller hands one over.
    void SignInSucceeds() {
        // Must come before SetLoginState, whose signal may lead the title to ask at once whether a
        // player is signed in.
        signedIn = true;
        SetLoginState(1);
    }
    Signal changed;
};

TEST_F(TitleFixture, SignedOutTitleStartsSignInAndKeepsOnlineClosed) {
    FakeServices services;
    services.throwOnLogIn = true;
    SetTitleServices(&services);
    LogCapture log;
    OpenTitle();
    EXPECT_EQ(services.logIns, 1);
    EXPECT_TRUE(log.Has("LogIn Exception no network"));
    // The fake starts at -1, so 0 shows that the title set the load state even though the sign-in
    // threw.
    EXPECT_EQ(services.loadState, 0);
    EXPECT_EQ(services.loginState, 0);
    EXPECT_FALSE(Widget<Button>("Login")->interactable);
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);

    Widget<Button>("OnlineGame")->Press();
    engine.Step();
    EXPECT_TRUE(log.Has("Authenticated Off"));
    EXPECT_EQ(engine.ActiveScreen(), LoginScreenName);
    Room()->OnRank(0);
    EXPECT_EQ(services.shown, -1);
    // The sign-in button retries.
    Widget<Button>("SignIn")->Press();
    EXPECT_EQ(services.logIns, 2);
    // The game against the computer still works.
    InFrame([this] { Widget<Button>("SingleGame")->Press(); });
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
}

TEST_F(TitleFixture, SignInThatSucceedsLaterIsTakenOverAndSignOutClearsIt) {
    FakeServices services;
    SetTitleServices(&services);
    OpenTitle();
    // Sets state 1 and raises the signal; the title takes the result over in the step that follows
    // and moves the state on to 2.
    services.SignInSucceeds();
    engine.Step();
    EXPECT_EQ(services.loginState, 2);
    EXPECT_TRUE(Widget<Button>("Login")->interactable);
    EXPECT_TRUE(Widget<Button>("Rank")->interactable);
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "Hana");
    EXPECT_EQ(Config()->config_ID, "Hana");

    Room()->OnRank(5);
    EXPECT_EQ(services.shown, 1);
    EXPECT_EQ(Room()->Dialog, 0);

    // While a player is signed in, the Login button signs out, and the title clears the name, the
    // stored identity and the rank button in the same press, without a further step.
    Widget<Button>("Login")->Press();
    EXPECT_EQ(services.logOuts, 1);
    EXPECT_EQ(services.loginState, 0);
    EXPECT_EQ(Config()->config_ID, "");
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "");
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);
}

// The title waits for its events asleep: frames without input or a result have nothing to do,
// and a clock that jumps skips them.
TEST_F(TitleFixture, SignInResultThatComesFramesLaterIsShownWithNothingElseHappening) {
    FakeServices services;
    SetTitleServices(&services);
    OpenTitle();
    // Lets the work of start-up run out first, so that the next line looks at a title that is
    // really idle.
    engine.RunFrames(5);
    ASSERT_EQ(engine.NextDueTime(), Engine::kNever) << "a title waiting for a sign-in has nothing due";
    // All 600 frames asked for are skipped; a smaller number would mean that something in between
    // was still due.
    EXPECT_EQ(engine.SkipIdleFrames(600), 600u);
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "");
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);

    services.SignInSucceeds();
    EXPECT_LE(engine.NextDueTime(), engine.Time()) << "the result makes the next frame one with work";
    engine.Step();
    EXPECT_EQ(services.loginState, 2);
    EXPECT_TRUE(Widget<Button>("Login")->interactable);
    EXPECT_TRUE(Widget<Button>("Rank")->interactable);
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "Hana");
    EXPECT_EQ(Config()->config_ID, "Hana");
    EXPECT_EQ(services.logIns, 1) << "only the start-up's sign-in";
    EXPECT_EQ(engine.NextDueTime(), Engine::kNever) << "the result taken over, the title sleeps again";
}

// A result that names nobody signed in shows the signed-out state and starts no new sign-in.
TEST_F(TitleFixture, SignInResultWithoutASignedInPlayerLeavesTheTitleSignedOut) {
    FakeServices services;
    SetTitleServices(&services);
    OpenTitle();
    engine.RunFrames(5);
    // Sets the state without signedIn, unlike SignInSucceeds, so the title is told of a result but
    // finds no player behind it and goes back to 0 instead of on to 2.
    services.SetLoginState(1);
    engine.Step();
    EXPECT_EQ(services.loginState, 0);
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "");
    EXPECT_EQ(services.logIns, 1);
}

TEST_F(TitleFixture, EscapeHeldOnAWaitingTitleQuitsOnce) {
    OpenTitle();
    engine.RunFrames(5);
    // Makes sure that the title is asleep, so the quit below shows that the held key is noticed
    // without other work due.
    ASSERT_EQ(engine.NextDueTime(), Engine::kNever);
    store.journal.clear();
    engine.SetBackKeyHeld(true);
    engine.RunFrames(10);
    EXPECT_EQ(plugin.quitCalls, 1);
    EXPECT_EQ(plugin.quitMode, "safe");
    EXPECT_EQ(store.journal, (std::vector<std::string>{"flush"}));
    EXPECT_TRUE(engine.QuitRequested());
    // Let go and press again: the app has already been asked to end.
    engine.SetBackKeyHeld(false);
    // A frame with the key up is needed between the two holds; without it the engine would not see
    // the second one as a new press.
    engine.Step();
    engine.SetBackKeyHeld(true);
    engine.RunFrames(3);
    EXPECT_EQ(plugin.quitCalls, 1);
    EXPECT_EQ(store.journal, (std::vector<std::string>{"flush"}));
}

TEST_F(TitleFixture, EscapeAlreadyHeldWhenTheTitleComesUpQuits) {
    // The key is down before the title exists, so no press happens while it is up; the held state
    // alone has to be enough.
    engine.SetBackKeyHeld(true);
    OpenTitle();
    EXPECT_EQ(plugin.quitCalls, 1);
    EXPECT_TRUE(engine.QuitRequested());
}

TEST_F(TitleFixture, OnlineGameOpensTheWaitingRoomWhenSignedIn) {
    FakeServices services;
    services.signedIn = true;
    SetTitleServices(&services);
    LogCapture log;
    OpenTitle();
    EXPECT_EQ(Config()->config_ID, "Hana");
    EXPECT_EQ(Widget<InputField>("ID")->text, "Hana");
    Room()->SetUpdate(1);  // an update on offer blocks the way online
    InFrame([this] { Room()->OnGooleGame(); });
    EXPECT_EQ(engine.ActiveScreen(), LoginScreenName);
    Room()->SetUpdate(0);
    // Set to the mode of the game against the computer, so the 0 at the end can only come from the
    // way online.
    Config()->config_Mode = 2;
    InFrame([this] { Room()->OnGooleGame(); });
    EXPECT_TRUE(log.Has("Authenticated On"));
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
    EXPECT_EQ(Config()->config_Mode, 0);
}

TEST(TitleLookup, GetILogsWhenThereIsNoTitle) {
    LogCapture log;
    Engine engine;
    EXPECT_EQ(LoginRoom::GetI(), nullptr);
    EXPECT_TRUE(log.Has("LoginRoom Null Val : "));
}

TEST_F(TitleFixture, RewardedAdButtonShowsWhatTheAdControllerInstalled) {
    OpenTitle();
    // With no handler set by the test, the first press reaches the one installed while the title
    // opened; the second press below reaches the test's own, which replaces it.
    Button* ads = engine.Find("Canvas/Ads")->GetComponent<Button>();
    LogCapture log;
    ads->Press();
    // The ad controller on the settings object answers; on the offline networks no ad is ready.
    EXPECT_TRUE(log.Has("Rewarded ad is not ready yet."));
    EXPECT_TRUE(log.Has("ShowAd not ready"));
    int shown = 0;
    LoginRoom::SetRewardedAdHandler([&] { ++shown; });
    ads->Press();
    // The handler refers to the local counter, so it has to be removed before the test returns.
    LoginRoom::SetRewardedAdHandler({});
    EXPECT_EQ(shown, 1);
}
