// The title screen's service parts on the real services controller and a real SQLite database:
// sign-in at start-up and by the buttons, sign-out, the rankings button opening the leaderboard
// screen, the controller surviving title reloads, the update check against a version page served
// on 127.0.0.1, and the deferred sign-in.
#include "services/HttpPageSource.h"
#include "tests/front/FrontTestSupport.h"
#include "tests/services/CaseText.h"
#include "tests/services/ServicesTestSupport.h"
#include "front/TitleSettings.h"

namespace pelmora::test {
namespace {

using svctest::StepUntil;

// The fixture keeps what the service callbacks hand out: each board view goes to shown and each
// store address to opened, in order of arrival, so a test can check both how many came and what
// they held. Tests set the scene, call OpenTitle themselves and then run frames, because the
// start-up sign-in begins with the title.
struct TitleWithServices : TitleFixture {
    TempDir dir;
    std::vector<LeaderboardView> shown;
    std::vector<std::string> opened;

    void SetUp() override {
        TitleFixture::SetUp();
        // The setup is cleared before the install and again in TearDown, so each test starts from
        // its own empty folder and player name.
        ResetServicesSetup();
        ASSERT_TRUE(InstallSqliteGameServices(dir / "services"));
        SetPlayerNameForSignIn("Hana");
        SetLeaderboardScreen([this](const LeaderboardView& v) { shown.push_back(v); });
        // This callback and the leaderboard one hold a pointer to the fixture, so they must not
        // outlive it. TearDown empties this one by hand.
        SetStorePageOpener([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        SetStorePageOpener({});
        // The base fixture sets no page source; this clears the one UpdateCheck installs in its
        // own SetUp.
        SetPageSource({});
        ResetServicesSetup();
        TitleFixture::TearDown();
    }
    // Looked up on every call, so a test always sees the controller that is current after a title
    // reload.
    GPGSManager* Controller() { return GPGSManager::GetI(); }
};

TEST_F(TitleWithServices, StartUpSignsInAndTheNextFramesTakeTheResultOver) {
    OpenTitle();
    EXPECT_EQ(Controller()->LoginState, 0) << "the result comes on a later frame";
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);
    // Three frames are the allowance for a sign-in throughout these tests: LoginState goes from 0
    // to 2 within them.
    engine.RunFrames(3);
    EXPECT_EQ(Controller()->LoginState, 2);
    EXPECT_TRUE(Widget<Button>("Login")->interactable);
    EXPECT_TRUE(Widget<Button>("Rank")->interactable);
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "Hana");
    EXPECT_EQ(Config()->config_ID, "Hana");
    EXPECT_EQ(Controller()->LoadState, 0);
}

TEST_F(TitleWithServices, SignOutAndSignInThroughTheButtons) {
    OpenTitle();
    engine.RunFrames(3);
    ASSERT_TRUE(Controller()->Authenticated());

    // The same button signs out when the player is signed in. The state, the stored ID and the
    // label are all cleared within the press, with no frame run in between.
    Widget<Button>("Login")->Press();
    EXPECT_FALSE(Controller()->Authenticated());
    EXPECT_EQ(Controller()->LoginState, 0);
    EXPECT_EQ(Config()->config_ID, "");
    EXPECT_EQ(Widget<TextLabel>("LoginID")->text, "");
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);
    // As many frames as a sign-in needs, so one started by the sign-out would show here.
    engine.RunFrames(3);
    EXPECT_FALSE(Controller()->Authenticated()) << "signing out starts no sign-in";

    Widget<Button>("SignIn")->Press();
    engine.RunFrames(3);
    EXPECT_TRUE(Controller()->Authenticated());
    EXPECT_EQ(Controller()->LoginState, 2);
    EXPECT_EQ(Config()->config_ID, "Hana");

    // The online way opens only now.
    InFrame([this] { Widget<Button>("OnlineGame")->Press(); });
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
}

TEST_F(TitleWithServices, FailedSignInLeavesTheTitleSignedOut) {
    // Must come before OpenTitle, since the start-up sign-in takes the name.
    SetPlayerNameForSignIn(std::nullopt);  // a first sign-in with no name given
    LogCapture log;
    OpenTitle();
    engine.RunFrames(3);
    EXPECT_TRUE(log.Has("Login Fail "));
    EXPECT_EQ(Controller()->LoginState, 0);
    EXPECT_FALSE(Widget<Button>("Rank")->interactable);
    EXPECT_EQ(Config()->config_ID, "");
}

TEST_F(TitleWithServices, RankingsOpenTheLeaderboardScreenOnTheChosenBoard) {
    OpenTitle();
    engine.RunFrames(3);
    Room()->Logout();
    Room()->OnRank(0);
    engine.RunFrames(2);
    EXPECT_TRUE(shown.empty()) << "signed out: no screen";

    Widget<Button>("SignIn")->Press();
    engine.RunFrames(3);
    // The score goes to the single board only. The online board stays without an entry for the
    // player, which is why shown[0].player is empty below.
    Controller()->SetReportScore_Single(340);
    engine.RunFrames(3);
    Room()->OnRank(0);
    EXPECT_EQ(Room()->Dialog, 0);
    engine.RunFrames(2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].boardId, GPGSIds::leaderboard_online_ranking);
    EXPECT_FALSE(shown[0].player);

    // Two requests are made before any frame runs. Both must be answered, and in the order asked:
    // one view from before plus these two gives three.
    Widget<Button>("Rank")->Press();  // the button asks for the online ranking
    Room()->OnRank(3);
    engine.RunFrames(2);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].boardId, GPGSIds::leaderboard_online_ranking);
    EXPECT_EQ(shown[2].boardId, GPGSIds::leaderboard_single_ranking);
    ASSERT_EQ(shown[2].top.size(), 1u);
    EXPECT_EQ(shown[2].top[0].userName, "Hana");
    ASSERT_TRUE(shown[2].player);
    // The 340 is the only score on the board, so it must rank first.
    EXPECT_EQ(shown[2].player->rank, 1);
    EXPECT_EQ(shown[2].player->score, 340);
}

TEST_F(TitleWithServices, ReturningFromTheTableKeepsTheOneController) {
    OpenTitle();
    engine.RunFrames(3);
    GPGSManager* first = Controller();
    // LoadState is already 0 after start-up, so a different value is planted. Otherwise the check
    // for the reset would pass even if nothing had been reset.
    first->LoadState = 2;
    VisitTableAndReturn();
    engine.RunFrames(2);
    EXPECT_EQ(Controller(), first);
    EXPECT_EQ(engine.FindObjectsOfType<GPGSManager>().size(), 1u) << "the copy went with its settings object";
    EXPECT_EQ(first->LoadState, 0) << "the title start-up resets the counter";
    EXPECT_EQ(first->LoginState, 2);
    EXPECT_EQ(Config()->config_ID, "Hana");
}

struct UpdateCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* label;
    std::string page;  // "" stands for the app's own version
    // The value of the room's update field: 0 when nothing is on offer, 1 while an offer stands.
    // Accepting the offer moves it on to 2.
    int updateAfter;
    bool dialog;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// UpdateCase.
void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << "{version page " << (c.page.empty() ? std::string("the app's own version") : casetext::Quote(c.page))
        << ", expect update " << c.updateAfter << (c.dialog ? " with" : " without") << " a dialog}";
}

// Serves both the parameterised test and the plain TEST_F ones below. The plain ones have no
// parameter and must not call GetParam.
class UpdateCheck : public TitleWithServices, public ::testing::WithParamInterface<UpdateCase> {
protected:
    void SetUp() override {
        TitleWithServices::SetUp();
        savedHost = GetTitleSettings().versionPageHost;
        GetTitleSettings().versionPageHost = server.Url("").substr(7);  // 127.0.0.1:port
        InstallHttpPageSource();
    }
    void TearDown() override {
        // The settings object is shared beyond this fixture, so the old host is put back for the
        // tests that follow.
        GetTitleSettings().versionPageHost = savedHost;
        TitleWithServices::TearDown();
    }
    void RunCheck(const std::string& page) {
        server.Page("/version/pelmora.html", page);
        OpenTitle();
        Room()->StartRoutine(Room()->coGetMarketVersion());
        // The request count shows that the page was really fetched, and the routine count that the
        // answer has been worked through. Either alone could hold too early.
        ASSERT_TRUE(StepUntil(engine, [this] { return server.Requests() == 1 && engine.RoutineCount() == 0; }));
    }
    svctest::TinyHttpServer server;
    std::string savedHost;
};

TEST_P(UpdateCheck, OffersOnlyANewerVersion) {
    const UpdateCase& c = GetParam();
    LogCapture log;
    // The app's own version is read at run time, so the equal case stays equal when the version
    // changes.
    RunCheck(c.page.empty() ? LoginRoom::GetVersionName() : c.page);
    EXPECT_EQ(Room()->update, c.updateAfter);
    EXPECT_EQ(DialogManager::Instance().IsShowing(), c.dialog);
    // Only the page that is no number logs the error. The newer version ends in a line break and
    // must still be read as 99.5.
    EXPECT_EQ(log.Has("VerstionCheck Error"), c.page == "garbage");
    EXPECT_TRUE(log.HasPrefix("GetMarketVersion 0 sData "));
    EXPECT_EQ(plugin.quitCalls, 0);
}

// The labels give names such as Front/UpdateCheck.OffersOnlyANewerVersion/SameVersion.
INSTANTIATE_TEST_SUITE_P(Front, UpdateCheck,
                         ::testing::Values(UpdateCase{"SameVersion", "", 0, false},
                                           UpdateCase{"Newer", "99.5\n", 1, true},
                                           UpdateCase{"Older", "0.5", 0, false},
                                           UpdateCase{"NotANumber", "garbage", 0, false}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(UpdateCheck, AcceptingOpensTheStorePageAndEndsTheApp) {
    RunCheck("99.5");
    const std::string title = Widget<TextLabel>("DialogConfirm/Window/Title")->text;
    EXPECT_EQ(title, " Version " + DecimalText(Room()->AppVersion()) + " -> 99.5");
    EXPECT_EQ(Widget<TextLabel>("DialogConfirm/Window/Message")->text, "Do you want to update game?");
    EXPECT_FLOAT_EQ(Room()->MarketVersion(), 99.5f);
    ASSERT_TRUE(Widget<Button>("DialogConfirm/Window/OK")->Press());
    EXPECT_EQ(Room()->update, 2);
    EXPECT_EQ(opened, std::vector<std::string>{"market://details?id=" + GetTitleSettings().storePackageId});
    EXPECT_EQ(plugin.quitCalls, 1);
}

TEST_F(UpdateCheck, DecliningEndsTheAppToo) {
    RunCheck("99.5");
    ASSERT_TRUE(Widget<Button>("DialogConfirm/Window/Cancel")->Press());
    // Declining leaves the offer standing at 1, and that value is what keeps the online game shut
    // in the last step.
    EXPECT_EQ(Room()->update, 1);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(plugin.quitCalls, 1);
    InFrame([this] { Room()->OnGooleGame(); });
    EXPECT_EQ(engine.ActiveScreen(), LoginScreenName) << "no online game while an update is on offer";
}

TEST_F(TitleWithServices, DeferredSignInWaitsUntilNoUpdateIsOnOffer) {
    OpenTitle();
    engine.RunFrames(3);
    // Start-up has already signed the player in. Signing out first means that a later sign-in can
    // only come from coLogin.
    Widget<Button>("Login")->Press();  // signed out again
    ASSERT_FALSE(Controller()->Authenticated());
    Room()->SetUpdate(1);
    Room()->StartRoutine(Room()->coLogin());
    // One frame more than the four allowed after the offer is withdrawn, so it is the offer and
    // not a slow sign-in that holds the routine back.
    engine.RunFrames(5);
    EXPECT_FALSE(Controller()->Authenticated());
    Room()->SetUpdate(0);
    engine.RunFrames(4);
    EXPECT_TRUE(Controller()->Authenticated());
    EXPECT_EQ(Controller()->LoginState, 2);
}

}  // namespace
}  // namespace pelmora::test
