// The services test panel, the controller's log output and its message window.
#include <functional>

#include "platform/engine/Presentation.h"
#include "services/GPGSUILayer.h"
#include "tests/services/CaseText.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

// Builds the panel by hand, with its widgets as children of one root object, and links it to the
// fixture's controller, so that button handlers, controller and database work together as in the
// game. The engine owns the objects; the fixture keeps a plain pointer to the panel.
class Panel : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        GameObject* root = engine->CreateObject("GPGSUILayer");
        panel = root->AddComponent<GPGSUILayer>();
        auto child = [&](const char* name) { return engine->CreateObject(name, root); };
        panel->LoginBTN = child("Login")->AddComponent<Button>();
        panel->LogoutBTN = child("Logout")->AddComponent<Button>();
        panel->UserInfoLabel = child("UserInfo")->AddComponent<TextLabel>();
        panel->LeaderBoardTrans = child("LeaderBoard");
        panel->AchievementTrans = child("Achievement");
        panel->CloudSaveNLoadTrans = child("CloudSaveNLoad");
        panel->Score1Input = child("Score1")->AddComponent<InputField>();
        panel->Score2Input = child("Score2")->AddComponent<InputField>();
        panel->AchievementInput = child("AchievementValue")->AddComponent<InputField>();
        // The panel must be linked for the controller's UpdateLoginBTN and SetDirectLoginBTN to
        // reach its label and buttons.
        g->LinkGPGSUILayer = panel;
        g->LogLabel = child("Log")->AddComponent<TextLabel>();
        engine->Step();
    }
    // The order is leaderboard, achievement, cloud save, the same as the list of show functions in
    // ShowingAPageHidesTheOtherTwo, which uses one index for both.
    std::vector<bool> Visible() const {
        return {panel->LeaderBoardTrans->ActiveSelf(), panel->AchievementTrans->ActiveSelf(),
                panel->CloudSaveNLoadTrans->ActiveSelf()};
    }
    GPGSUILayer* panel = nullptr;
};

// Runs all nine pairs of pages, including the same page twice: showing the visible page again must
// leave it visible, not toggle it.
TEST_F(Panel, ShowingAPageHidesTheOtherTwo) {
    // A lambda cannot capture a data member by name, so the pointer is copied to a local first.
    GPGSUILayer* p = panel;
    const std::function<void()> show[] = {[p] { p->_On_ShowLayer_LeardBoard(); },
                                          [p] { p->_On_ShowLayer_Achievement(); },
                                          [p] { p->_On_ShowLayer_SaveNLoad(); }};
    for (int before = 0; before < 3; ++before)
        for (int page = 0; page < 3; ++page) {
            show[before]();
            show[page]();
            std::vector<bool> want(3, false);
            want[static_cast<std::size_t>(page)] = true;
            EXPECT_EQ(Visible(), want) << "page " << page << " after " << before;
        }
}

// The label has a text for each state: "Logout" when refreshed without a player, "Not Login" after
// a failed sign-in, and the player's data once signed in. Reporting success while there is no
// player logs an error.
TEST_F(Panel, InformationLabelFollowsTheSignIn) {
    panel->UpdateLoginBTN();
    EXPECT_EQ(panel->UserInfoLabel->text, "Logout");
    panel->UpdateLoginDatas(false, "failed");
    EXPECT_EQ(panel->UserInfoLabel->text, "Not Login");
    panel->UpdateLoginDatas(true, "");
    EXPECT_TRUE(log.Has(Log::Level::Error, "!! Error Null MainPlayer Data : "));

    panel->_On_GooglePlayLogin();  // no name given and none remembered: fails
    Frames();
    EXPECT_FALSE(g->Authenticated());
    ASSERT_TRUE(SignIn("Hana"));
    panel->UpdateLoginDatas(true, "");
    EXPECT_EQ(panel->UserInfoLabel->text, "UserData : Hana");
    // The two refreshes write different texts: UpdateLoginDatas gives the name alone, this one the
    // id, the name and further fields.
    g->UpdateLoginBTN();  // the controller's refresh reaches the linked panel
    EXPECT_EQ(panel->UserInfoLabel->text, "UserData : " + g->GetUserInfoData()->id + ", Hana, 0, ");
    g->SetDirectLoginBTN(true);
    EXPECT_FALSE(panel->LoginBTN->interactable);
    EXPECT_TRUE(panel->LogoutBTN->interactable);

    // No frames run after this: signing out takes effect within the call, while signing in needs
    // frames for its answer.
    panel->_On_GooglePlayLogout();
    EXPECT_FALSE(g->Authenticated());
    panel->UpdateLoginBTN();
    EXPECT_EQ(panel->UserInfoLabel->text, "Logout");
}

struct FieldCase {
    const char* label;
    const char* score;     // typed into both score fields
    const char* progress;  // typed into the achievement field
};

// Shows the typed texts of a failing case; it must stay in the namespace of FieldCase for
// GoogleTest to find it.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << "{scores " << casetext::Quote(c.score) << ", progress " << casetext::Quote(c.progress) << "}";
}

class PanelFields : public Panel, public ::testing::WithParamInterface<FieldCase> {};

// Each handler parses its field before it calls the controller. Signed in, a score that got
// through would log "Authenticate Ok", and progress would log a line starting with
// "DirectAchievementData", so the absence of both shows that bad text stops in the panel.
TEST_P(PanelFields, ThatAreNotNumbersPostAndReportNothing) {
    ASSERT_TRUE(SignIn("Hana"));
    panel->Score1Input->text = GetParam().score;
    panel->Score2Input->text = GetParam().score;
    panel->AchievementInput->text = GetParam().progress;
    panel->_On_LeaderScoreClick();
    panel->_On_Leader2ScroreClick();
    panel->_On_DirectUnLockAchievement(GPGSIds::achievement_level);
    Frames();
    EXPECT_FALSE(log.Has("Authenticate Ok"));
    EXPECT_EQ(log.CountPrefix("DirectAchievementData"), 0);

    // The same buttons post once the fields hold numbers.
    panel->Score1Input->text = "340";
    // The two scores differ so that swapped fields or boards would show: the first field posts to
    // the online ranking, the second to the single ranking. A minus sign is accepted.
    panel->Score2Input->text = "-77";
    panel->AchievementInput->text = "40";
    panel->_On_LeaderScoreClick();
    panel->_On_Leader2ScroreClick();
    panel->_On_DirectUnLockAchievement(GPGSIds::achievement_level);
    Frames();
    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Rank(GPGSIds::leaderboard_online_ranking));
    EXPECT_EQ(hana.Rank(GPGSIds::leaderboard_online_ranking)->score, 340);
    ASSERT_TRUE(hana.Rank(GPGSIds::leaderboard_single_ranking));
    EXPECT_EQ(hana.Rank(GPGSIds::leaderboard_single_ranking)->score, -77);
    EXPECT_DOUBLE_EQ(hana.Achievement(GPGSIds::achievement_level)->percent, 40.0);
}

// The whole text has to be a number: "12x" does not count as 12. Scores are whole numbers, so
// "1.5" is enough to be refused, while the progress field gets two points. Blanks are refused
// before a score and inside the progress.
INSTANTIATE_TEST_SUITE_P(Services, PanelFields,
                         ::testing::Values(FieldCase{"Empty", "", ""}, FieldCase{"Letters", "abc", "abc"},
                                           FieldCase{"TrailingLetter", "12x", "12x"},
                                           FieldCase{"DecimalScoreTwoPointProgress", "1.5", "1.5.2"},
                                           FieldCase{"Blanks", " 7", "4 0"}),
                         [](const auto& p) { return std::string(p.param.label); });

// The first button adds a step to the level, the second a step to the dan level, and the third
// sends everything pending: 2 steps for one and 1 for the other.
TEST_F(Panel, IncrementButtonsCollectAndSendSteps) {
    ASSERT_TRUE(SignIn("Hana"));
    panel->_On_AddIncrementAchievement();
    panel->_On_AddIncrementAchievement();
    panel->_On_AddIncrement2Achievement();
    EXPECT_EQ(g->mPendingIncrements[GPGSIds::achievement_level], 2);
    panel->_On_IncrementAchievement();
    Frames();
    Peer hana(Db(), "Hana");
    EXPECT_EQ(hana.Achievement(GPGSIds::achievement_level)->currentSteps, 2);
    EXPECT_EQ(hana.Achievement(GPGSIds::achievement_danlevel)->currentSteps, 1);
}

TEST_F(Panel, SaveAndLoadButtonsGoThroughTheCloudSave) {
    // The screen stub answers at once and in the same way for saving and loading, so what differs
    // between the two buttons below is how the controller treats the answer.
    SetSavedGameSelectionScreen([](const SelectionRequest&, SelectionReply reply) {
        reply({SelectionAction::CreateNew, "", {}});
    });
    ASSERT_TRUE(SignIn("Hana"));
    config->config_ID = "Hana";
    SetStats(3, 2, 1, 250);
    g->LoadState = 2;
    panel->_On_SaveGameData();
    Frames();
    // The statistics are zeroed after saving, so the values found after the load can only come
    // from the saved game.
    SetStats(0, 0, 0, 0);
    panel->_On_LoadGameData();
    Frames();
    EXPECT_EQ(g->Stats(), (PlayerStats{3, 2, 1, 250}));

    panel->_On_SelectSaveGameData();
    Frames();
    Peer hana(Db(), "Hana");
    EXPECT_EQ(hana.List().size(), 2u) << "ScoreData and the new one";
    panel->_On_SelectLoadGameData();  // load screen: creating is not offered, the answer is refused
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Warning, "Error selecting save game: BadInputError"));
}

// AddLog writes to the text at once. Lines logged elsewhere are mirrored only after InitLog and
// arrive with the next frame, in the order they were logged and after what was there before.
TEST_F(Panel, LogOutputMirrorsTheLogAndClears) {
    g->AddLog("by hand");
    EXPECT_EQ(g->logbuild, "by hand\n");
    g->InitLog();
    Log::Info("first line");
    Log::Warning("second line");
    Frames(1);
    EXPECT_EQ(g->logbuild, "by hand\nfirst line\nsecond line\n");
    EXPECT_EQ(g->LogLabel->text, g->logbuild);
    g->_On_ClearLogClick();
    EXPECT_EQ(g->logbuild, "");
    EXPECT_EQ(g->LogLabel->text, "");
    // These lines come to 18890 bytes, so kLogKeepBytes has to be smaller than that for the
    // trimming to happen here. The newest line must survive it.
    for (int i = 0; i < 2000; ++i) g->AddLog("line " + std::to_string(i));
    EXPECT_LE(g->logbuild.size(), GPGSManager::kLogKeepBytes);
    EXPECT_TRUE(g->logbuild.ends_with("line 1999\n"));
    EXPECT_EQ(g->logbuild.rfind("line ", 0), 0u) << "cut at a line start";
}

// The message list and scroll position are static, shared by all controllers. Sixteen messages
// fill the list of fifteen whatever it held before, so "m1" is the last one pushed out.
TEST_F(ControllerFixture, MessageWindowKeepsTheNewestFifteen) {
    for (int i = 1; i <= 16; ++i) GPGSManager::AddMessage("m" + std::to_string(i));
    ASSERT_EQ(GPGSManager::messages.size(), 15u);
    EXPECT_EQ(GPGSManager::messages.front(), "m2");
    EXPECT_EQ(GPGSManager::messages.back(), "m16");
    EXPECT_EQ(GPGSManager::scrollPosition.y, 10000.0f);

    // Called without input, the window changes nothing and just returns what is to be drawn, with
    // the window number handed back.
    GPGSManager::ChatWindowFrame f = g->ChatSettingWindow(3);
    EXPECT_EQ(f.windowId, 3);
    EXPECT_EQ(f.scrollViewSize, (Vec2{800, 100}));
    EXPECT_EQ(f.lines, GPGSManager::messages);
    EXPECT_EQ(f.fieldMaxChars, 18);
    EXPECT_EQ(f.clearCaption, "Clear");
    EXPECT_EQ(f.status, "Status: ");

    GPGSManager::ChatWindowInput in;
    in.scrolledTo = Vec2{0, 40};
    // The limit of 18 counts characters, not bytes. Each Hangul syllable takes three bytes in
    // UTF-8, so a cut at 18 bytes would leave six of them; here 18 of the 20 stay.
    in.typed = "가나다라마바사아자차카타파하가나다라마바";  // 20 characters
    f = g->ChatSettingWindow(3, in);
    EXPECT_EQ(g->chat, "가나다라마바사아자차카타파하가나다라");
    EXPECT_EQ(f.status, "Status: " + g->chat);
    EXPECT_EQ(f.scroll, (Vec2{0, 40}));
    EXPECT_EQ(GPGSManager::scrollPosition, (Vec2{0, 40}));

    in = {};
    // The input was reset first, so this call carries no typed text or scroll position, and the
    // chat text must stay as the previous call left it.
    in.clearPressed = true;
    f = g->ChatSettingWindow(3, in);
    EXPECT_TRUE(GPGSManager::messages.empty());
    EXPECT_TRUE(f.lines.empty());
    EXPECT_EQ(g->chat, "가나다라마바사아자차카타파하가나다라") << "Clear empties the messages only";
}

}  // namespace
}  // namespace pelmora::svctest
