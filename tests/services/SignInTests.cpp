// Sign-in through the services controller on a real database: one result per request on a later
// frame, the LoginState hand-over, sign-out, the signed-out behaviour without services, and a
// database another program holds locked.
#include <sqlite3.h>

#include "platform/engine/Report.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

using ControllerSignIn = ControllerFixture;

// Makes requests on the controller and then steps the engine, because results are delivered by
// frames and not by the call. A LogIn result raises SignInResults and sets LoginState to 1 on
// success or 0 on failure; the 2 is set from outside, by the fixture's SignIn in the role of the
// title screen. The name comes from SetPlayerNameForSignIn, from the profile remembered by the
// services, or from a provider that is asked. Most tests start with the services that the fixture
// installed, and the last one builds its own engine without the fixture.
TEST_F(ControllerSignIn, EachLogInGetsExactlyOneResultOnALaterFrame) {
    SetPlayerNameForSignIn("Hana");
    g->LogIn();
    g->LogIn();
    EXPECT_EQ(g->SignInResults(), 0) << "a result never arrives inside the request";
    EXPECT_EQ(g->LoginState, 0);
    Frames(5);
    EXPECT_EQ(g->SignInResults(), 2);
    EXPECT_EQ(log.CountPrefix("SignInCallback : True, "), 2);
    EXPECT_EQ(g->LoginState, 1);
    // Configured once for the controller, however often it signs in.
    EXPECT_EQ(log.Count("InitializeGPGS : saved games on, debug log on"), 1);
    EXPECT_TRUE(g->m_ISInit);
    EXPECT_EQ(InstalledGameServices()->DefaultLeaderboard(), GPGSIds::leaderboard_online_ranking);
    // Further frames without a new request must not deliver a result a second time.
    Frames(5);
    EXPECT_EQ(g->SignInResults(), 2);
}

TEST_F(ControllerSignIn, SuccessLogsTheProfileAndMakesItReadable) {
    ASSERT_TRUE(SignIn("Kim, \"Hana\" 김"));
    std::optional<UserProfile> user = g->GetUserInfoData();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userName, "Kim, \"Hana\" 김");
    EXPECT_EQ(g->UserName(), "Kim, \"Hana\" 김");
    EXPECT_TRUE(g->Authenticated());
    EXPECT_TRUE(g->ISLogin());
    EXPECT_FALSE(g->Authenticating());
    // The id is taken from the profile because the services choose it; the two empty places before
    // the closing blank are part of the expected line.
    EXPECT_TRUE(log.Has("SignInCallback Data : UserData : " + user->id + ", Kim, \"Hana\" 김, , [] "));
    std::vector<std::string> result = log.WithPrefix("SignInCallback : True, ");
    ASSERT_EQ(result.size(), 1u);
    // Only the end is compared, since the text before the name is not fixed by this test. The size
    // check above must stop the test first, or an empty list would be indexed.
    EXPECT_TRUE(result[0].ends_with(", Kim, \"Hana\" 김 ")) << result[0];
}

TEST_F(ControllerSignIn, LoginStateFollowsResultsNotSignOut) {
    EXPECT_EQ(g->LoginState, 0);
    ASSERT_TRUE(SignIn("Hana"));  // 1, then the title takes it over: 2
    EXPECT_EQ(g->LoginState, 2);

    // Takes effect within the call: the checks that follow run without a frame in between.
    g->LogOut();
    EXPECT_FALSE(g->Authenticated());
    EXPECT_FALSE(g->GetUserInfoData());
    EXPECT_EQ(g->UserName(), "");
    EXPECT_EQ(g->LoginState, 2) << "sign-out leaves the counter to the caller";

    // The profile is forgotten and no name is given: the sign-in fails, even from 2.
    SetPlayerNameForSignIn(std::nullopt);
    g->LogIn();
    Frames();
    EXPECT_EQ(g->LoginState, 0);
    EXPECT_TRUE(log.Has("Login Fail "));
    EXPECT_FALSE(g->Authenticated());

    // The front end's name dialog answers; the next sign-in is silent.
    int asked = 0;
    // Counts how often a name is asked for. The first LogIn needs the provider, the second finds
    // the remembered profile, so the count stays at 1.
    SetSignInNameProvider([&]() -> std::optional<std::string> {
        ++asked;
        return std::string("Hana");
    });
    g->LogIn();
    Frames();
    EXPECT_EQ(g->LoginState, 1);
    EXPECT_EQ(g->UserName(), "Hana");
    g->LogIn();
    Frames();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g->LoginState, 1);
}

TEST_F(ControllerSignIn, WithoutServicesEverythingIsSignedOut) {
    // Takes away the services that the fixture's SetUp installed.
    ResetServicesSetup();
    g->LogIn();
    // Even with nothing to ask, the failure waits for a frame, so callers see the same order of
    // events as with services.
    EXPECT_EQ(g->SignInResults(), 0);
    Frames();
    EXPECT_EQ(g->SignInResults(), 1);
    EXPECT_TRUE(log.Has("Login Fail "));
    EXPECT_EQ(g->LoginState, 0);
    EXPECT_FALSE(g->Authenticated());
    EXPECT_FALSE(g->ISLogin());
    EXPECT_FALSE(g->GetUserInfoData());

    g->AutoLoadData();
    // Unlike a sign-in result, the failed load shows at once, before any frame.
    EXPECT_EQ(g->LoadState, -1);
    EXPECT_TRUE(log.Has(Log::Level::Error, "LoadFromCloud : no game services installed"));

    // Replaces the -1 left by the failed load, so the calls below do not start from a failed load
    // state.
    g->LoadState = 1;
    g->SetReportScore_Single(340);
    g->AutoSaveData();
    g->Login2();
    Frames();
    EXPECT_FALSE(log.Has("Saving progress to the cloud..."));
    EXPECT_FALSE(log.Has("Authenticate Ok"));
    EXPECT_TRUE(log.Has("Authenticate No")) << "the online post still asks for a sign-in, which fails";
    // This line comes from Login2, while "Authenticate No" belongs to the score post.
    EXPECT_TRUE(log.Has("failed"));
}

TEST_F(ControllerSignIn, SecondSignInMethodOnlyLogs) {
    SetPlayerNameForSignIn("Hana");
    g->Login2();
    Frames();
    EXPECT_TRUE(log.Has("success"));
    // Login2 does not count as a result, so code that waits for SignInResults to rise, as the
    // fixture's SignIn does, would not be woken by it.
    EXPECT_EQ(g->SignInResults(), 0);
    EXPECT_EQ(g->LoginState, 0);
}

TEST_F(ControllerSignIn, LockedDatabaseFailsTheSignInWithTheReasonAndTheNextOneGoesThrough) {
    using namespace std::chrono_literals;
    // Another program holds the new database locked as the services start.
    const std::filesystem::path data = dir.Path() / "locked";
    // SQLite creates a missing database file but not a missing directory.
    std::filesystem::create_directories(data);
    const std::string file = GameServicesFile(data).string();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from writing to the file until it ends,
    // which stands in for the other program.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    // Clears earlier reports so that the count at the end covers just this test.
    Report::Reset();
    std::string why;
    // Installing succeeds although the file is locked; the lock shows only as a failed sign-in.
    // The short 50ms keeps the test quick.
    ASSERT_TRUE(InstallSqliteGameServices(data, &why, 50ms)) << why;
    // Kept to show at the end that the same object recovered and no new one was installed.
    GameServices* installed = InstalledGameServices();

    SetPlayerNameForSignIn("Hana");
    g->LogIn();
    Frames();
    EXPECT_EQ(g->SignInResults(), 1);
    EXPECT_EQ(g->LoginState, 0);
    EXPECT_FALSE(g->Authenticated());
    EXPECT_EQ(g->LastSignInMessage(), "the game-services database " + file + " is locked by another program; try again");

    // The lock must be released before the next LogIn, which then succeeds without another
    // install.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    g->LogIn();
    Frames();
    EXPECT_EQ(g->LoginState, 1);
    EXPECT_EQ(g->UserName(), "Hana");
    EXPECT_EQ(g->LastSignInMessage(), "signed in");
    EXPECT_EQ(InstalledGameServices(), installed) << "the services were replaced";
    EXPECT_EQ(Report::Count(), 0u) << "a lock is no reason to tell the player the services are off";
}

TEST(ControllerLookup, GetICreatesOneControllerThatOutlivesScreens) {
    ResetServicesSetup();
    Engine engine;
    // This screen creates no "ConfigData" object, so a controller found after the change can only
    // be the one from before.
    engine.RegisterScreen("Other", [](Engine& e) { e.CreateObject("Thing"); });
    EXPECT_EQ(engine.Find("ConfigData"), nullptr);
    GPGSManager* g = GPGSManager::GetI();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->gameObject()->Name(), "ConfigData");
    EXPECT_EQ(g->m_GoogleUrl, GetServicesSettings().storePageUrl);
    EXPECT_EQ(g->mAutoSaveName, "ScoreData");
    EXPECT_EQ(GPGSManager::GetI(), g);
    engine.Step();
    // Marks the controller with a value that a newly made one would not have, so the check after
    // the screen change covers its state as well as its address.
    g->LoginState = 2;
    engine.LoadScreen("Other");
    engine.Step();
    EXPECT_EQ(GPGSManager::GetI(), g);
    EXPECT_EQ(g->LoginState, 2);
    EXPECT_EQ(engine.FindObjectsOfType<GPGSManager>().size(), 1u);
}

}  // namespace
}  // namespace pelmora::svctest
