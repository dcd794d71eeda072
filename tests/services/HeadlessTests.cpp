// Headless runs with the game services: signing in by name before the games, a game against the
// computer that posts its single-player score, the online statistics saved and loaded by the
// table through the database, and the real sqlite3 client reading that database.
#include "front/LoginRoom.h"
#include "platform/engine/Presentation.h"
#include "sim/AutoPlayer.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        ResetServicesSetup();
        GameManager::QueuedDeals.clear();
        engine = std::make_unique<Engine>(std::make_unique<FixedStepClock>(1.0 / 60), 7);
        engine->Screen().width = 1920;
        engine->Screen().height = 1080;
        SetTableDecorations(false);
        RegisterTableScreen(*engine);
    }
    void TearDown() override {
        if (GameManager* gm = GameManager::m_Instance) gm->SetObserver(nullptr);
        engine.reset();
        SetTableDecorations(true);
        ResetServicesSetup();
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }

    struct Settled : TableObserver {
        int paid = 0;
        void OnSettle(const GameManager&, const SettleRecord& r) override {
            if (r.paid > 0) ++paid;
        }
    };

    // The simulator's order: the title screen, the headless sign-in, then the table.
    GameManager* EnterSignedIn(const std::string& name) {
        engine->LoadScreen("Login");
        EXPECT_TRUE(SignInHeadless(*engine, dir.Path(), name));
        LoginRoom* title = LoginRoom::GetI();
        if (!title) return nullptr;
        title->OnSingleGame();
        GameManager* gm = GameManager::GetI();
        if (gm) gm->SetObserver(&settled);
        engine->Step();
        return gm;
    }
    std::filesystem::path Db() const { return GameServicesFile(dir.Path()); }

    TempDir dir;
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    LogLines log;
    Settled settled;
};

TEST_F(Headless, SignInByNameIsTakenOverByTheTitleAndNamesTheTablePlayer) {
    engine->LoadScreen("Login");
    ASSERT_TRUE(SignInHeadless(*engine, dir.Path(), "Hana"));
    GPGSManager* g = GPGSManager::GetI();
    EXPECT_EQ(g->UserName(), "Hana");
    EXPECT_EQ(g->LoginState, 2);
    EXPECT_EQ(ConfigData::GetI()->config_ID, "Hana");
    EXPECT_EQ(engine->FindObjectsOfType<GPGSManager>().size(), 1u);

    LoginRoom::GetI()->OnSingleGame();
    engine->Step();
    ASSERT_NE(GameManager::m_Instance, nullptr);
    EXPECT_EQ(GameManager::m_Instance->UserName1, "Hana");
    EXPECT_TRUE(std::filesystem::exists(Db()));
}

TEST_F(Headless, SignInBeforeAnyScreenKeepsOneControllerForTheRun) {
    ASSERT_TRUE(SignInHeadless(*engine, dir.Path(), "Hana"));
    GPGSManager* first = GPGSManager::GetI();
    engine->LoadScreen("Login");
    engine->RunFrames(2);
    EXPECT_EQ(GPGSManager::GetI(), first);
    EXPECT_TRUE(first->Authenticated());
    EXPECT_EQ(ConfigData::GetI()->config_ID, "Hana");
    // The controller that came with the title's settings object stands aside: the title works
    // with the first one.
    EXPECT_EQ(engine->FindObjectsOfType<GPGSManager>().size(), 2u);
    EXPECT_EQ(first->LoginState, 2);
    first->LoadState = 5;
    engine->LoadScreen("Login");
    engine->RunFrames(2);
    EXPECT_EQ(GPGSManager::GetI(), first);
    EXPECT_EQ(first->LoadState, 0) << "the title's start-up reset the first controller's counter";
}

TEST_F(Headless, GameAgainstTheComputerPostsItsSingleScore) {
    GameManager* gm = EnterSignedIn("Hana");
    ASSERT_NE(gm, nullptr);
    AutoPlayer player(*engine, AutoPlayer::Policy::Rule, 11);
    // Games that end unpaid post nothing; play until one is paid (a handful at most).
    while (settled.paid == 0 && engine->Time() < 4 * 3600) {
        player.BeforeFrame();
        engine->Step();
    }
    ASSERT_GT(settled.paid, 0);
    engine->RunFrames(5);  // the fresh authentication, then the post
    const int points = prefs.GetInt("GamePoint1");
    EXPECT_TRUE(log.Has("Authenticate Ok"));
    EXPECT_TRUE(log.Has("ReportScore Ok " + std::to_string(points)));

    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Rank(GPGSIds::leaderboard_single_ranking));
    EXPECT_EQ(hana.Rank(GPGSIds::leaderboard_single_ranking)->score, points);
    EXPECT_EQ(Sqlite3(Db(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite3(Db(), "SELECT p.user_name || '=' || s.score FROM leaderboard_scores s JOIN players p ON "
                            "p.id = s.player_id WHERE s.board_id = '" + GPGSIds::leaderboard_single_ranking + "'"),
              "Hana=" + std::to_string(points));
}

TEST_F(Headless, OnlineStatisticsRoundTripThroughTheDatabase) {
    const std::string name = "Kim, Hana";  // a name with a comma still finds its own save
    GameManager* gm = EnterSignedIn(name);
    ASSERT_NE(gm, nullptr);
    GPGSManager* g = GPGSManager::GetI();
    g->LoadState = 2;  // the waiting room had loaded the statistics

    // The end of an online game: the table hands its statistics over and saves.
    gm->m_Mode = 1;
    gm->GameTotal1 = 4;
    gm->GameWin1 = 9;
    gm->GameLose1 = 6;
    gm->GamePoint1 = 480;
    gm->SaveScore();
    gm->m_Mode = 2;
    engine->RunFrames(5);
    EXPECT_EQ(Peer(Db(), name).Read("ScoreData"), name + ",4,9,6,480");
    EXPECT_TRUE(log.Has("ReportScore Ok"));

    // The next online table: the counter starts at 0 and the load fills the controller.
    g->GameTotal = g->GameWin = g->GameLose = g->GamePoint = 0;
    g->LoadState = 0;
    gm->m_Mode = 0;
    gm->LoadScore();
    gm->m_Mode = 2;
    EXPECT_EQ(g->LoadState, 0);
    engine->RunFrames(5);
    EXPECT_EQ(g->LoadState, 1);
    EXPECT_EQ(g->Stats(), (PlayerStats{4, 9, 6, 480}));

    EXPECT_EQ(Sqlite3(Db(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Sqlite3(Db(), "SELECT name || ':' || length(data) FROM saved_games"),
              "ScoreData:" + std::to_string(name.size() + 10));
}

}  // namespace
}  // namespace pelmora::svctest
