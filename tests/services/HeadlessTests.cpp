// Headless runs with the game services: signing in by name before the games, a game against the
// computer that posts its single-player score, the online statistics saved and loaded by the
// table through the database, the real sqlite3 client reading that database, and the reasons a
// headless sign-in gives when it fails.
#include <fstream>

#include "front/LoginRoom.h"
#include "platform/engine/Report.h"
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

// ---- why a headless sign-in fails -------------------------------------------------------------

// What the player is told, kept off stderr, from a fresh start.
class Reports {
public:
    Reports() {
        Report::Reset();
        Report::SetStderr(false);
        id_ = Report::AddListener([this](std::string_view line) { lines_.emplace_back(line); });
    }
    ~Reports() {
        Report::RemoveListener(id_);
        Report::SetStderr(true);
        Report::Reset();
    }
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    int id_ = 0;
    std::vector<std::string> lines_;
};

struct RefusedSignInCase {
    const char* name;
    std::string player;
    // Prepares the place of the data; gives the data directory to use and the part the reason
    // must hold (the database's path where the reason names one).
    std::function<std::pair<std::filesystem::path, std::string>(const std::filesystem::path& dir)> prepare;
    bool servicesOff;  // the reason is also said to the player, and nothing is installed
};

void PrintTo(const RefusedSignInCase& c, std::ostream* os) { *os << "{sign-in " << c.name << "}"; }

class HeadlessRefused : public Headless, public ::testing::WithParamInterface<RefusedSignInCase> {};

TEST_P(HeadlessRefused, SaysWhyInOneLine) {
    const RefusedSignInCase& c = GetParam();
    const auto [dataDir, expected] = c.prepare(dir.Path());
    Reports reports;
    engine->LoadScreen("Login");
    std::string why;
    EXPECT_FALSE(SignInHeadless(*engine, dataDir, c.player, Seconds(10), &why));
    EXPECT_NE(why.find(expected), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    if (c.servicesOff) {
        // The same reason the player was told when the services went off.
        const std::string prefix = "the game services are off: ";
        ASSERT_EQ(why.rfind(prefix, 0), 0u) << why;
        EXPECT_EQ(reports.Lines(), std::vector<std::string>{"The game services are off for this run: " +
                                                            why.substr(prefix.size())});
        EXPECT_EQ(InstalledGameServices(), nullptr);
    } else {
        EXPECT_NE(InstalledGameServices(), nullptr);
        EXPECT_TRUE(reports.Lines().empty()) << reports.Lines()[0];
    }
    GPGSManager* g = GPGSManager::m_Instance;
    EXPECT_TRUE(!g || !g->Authenticated());
}

INSTANTIATE_TEST_SUITE_P(
    Headless, HeadlessRefused,
    ::testing::Values(
        RefusedSignInCase{"NameTooLong", std::string(41, 'n'),
                          [](const std::filesystem::path& d) {
                              return std::pair(d, std::string("the player name is longer than 40 characters"));
                          },
                          false},
        RefusedSignInCase{"NameWithANewline", "Ha\nna",
                          [](const std::filesystem::path& d) {
                              return std::pair(d, std::string("the player name holds characters that are not text"));
                          },
                          false},
        RefusedSignInCase{"EmptyName", "",
                          [](const std::filesystem::path& d) { return std::pair(d, std::string("the player name is empty")); },
                          false},
        RefusedSignInCase{"DatabaseCannotBeOpened", "Hana",
                          [](const std::filesystem::path& d) {
                              std::filesystem::create_directories(GameServicesFile(d));  // a directory in its place
                              return std::pair(d, "the game services are off: the database " +
                                                      GameServicesFile(d).string() + " cannot be opened");
                          },
                          true},
        RefusedSignInCase{"DataDirectoryIsAFile", "Hana",
                          [](const std::filesystem::path& d) {
                              std::ofstream(d / "data") << "not a directory";
                              return std::pair(d / "data" / "services",
                                               "the game services are off: the directory of the database " +
                                                   GameServicesFile(d / "data" / "services").string() +
                                                   " cannot be made (Not a directory)");
                          },
                          true}),
    [](const ::testing::TestParamInfo<RefusedSignInCase>& param) { return std::string(param.param.name); });

TEST_F(Headless, DamagedDatabaseIsKeptAsideAndTheSignInGoesThrough) {
    const std::filesystem::path db = Db();
    std::ofstream(db, std::ios::binary) << std::string(8192, '\x5a');
    Reports reports;
    engine->LoadScreen("Login");
    std::string why;
    ASSERT_TRUE(SignInHeadless(*engine, dir.Path(), "Hana", Seconds(10), &why)) << why;
    EXPECT_EQ(GPGSManager::GetI()->UserName(), "Hana");
    EXPECT_TRUE(std::filesystem::exists(db.string() + ".corrupt"));
    ASSERT_EQ(reports.Lines().size(), 1u);
    EXPECT_EQ(reports.Lines()[0], "The game-services database " + db.string() +
                                      " is damaged (file is not a database); it is kept as " + db.string() +
                                      ".corrupt and a fresh one is started");
    EXPECT_EQ(Sqlite3(db, "SELECT user_name FROM players"), "Hana");
}

}  // namespace
}  // namespace pelmora::svctest
