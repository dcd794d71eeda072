// The cloud save of the online statistics through the services controller on a real database:
// what a load makes of each kind of payload, the LoadState cycle, the automatic save, the cover
// image, the selection screen, a conflict between two writers and two players on one device.
#include "tests/services/CaseText.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

using namespace std::chrono_literals;

// Drives the controller through saves and loads and checks what it leaves behind: its own fields,
// the log lines, and the data a separate Peer session reads from the same database. AutoLoadData
// and AutoSaveData only start a request when signed in, so the tests run Frames() to let the
// result arrive before checking the outcome. They set LoadState by hand where a game table would:
// 0 before a load, 2 before an automatic save. Statistics go in the order total, win, lose,
// points, both in PlayerStats and after the player's name in the payload.
const PlayerStats kBefore{1, 2, 3, 4};  // what the controller holds before a load

// One load: what is stored, the state before it and what must be left after it. Rows that expect
// no range warning leave out clamped, which is then 0.
struct LoadCase {
    const char* label;
    std::string player;                  // the signed-in player, also config_ID
    std::optional<std::string> payload;  // stored in the player's "ScoreData"; nullopt: never saved
    int ads;                             // config_Ads before the load
    PlayerStats expected;
    bool exception;  // "SavedGameLoaded Exception"
    int adsAfter;
    int clamped = 0;  // fields outside their range, each a warning "ScoreData <field> ... read as ..."
};

// Player and payload go through Quote, so a save that was never made reads as none and stays
// distinct from an empty payload.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << "{player " << casetext::Quote(c.player) << ", payload " << casetext::Quote(c.payload) << ", ads " << c.ads
        << ", expect " << ::testing::PrintToString(c.expected) << (c.exception ? " with" : " without")
        << " the exception line, ads after " << c.adsAfter << "}";
}

class LoadPayload : public ControllerFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadPayload, AppliesWhatThePayloadHolds) {
    const LoadCase& c = GetParam();
    // A separate session stores the payload before the controller signs in, so the text reaches
    // the load exactly as written, malformed or foreign, without passing through the controller's
    // own save.
    if (c.payload) Peer(Db(), c.player).Write("ScoreData", *c.payload);
    ASSERT_TRUE(SignIn(c.player));
    config->config_Ads = c.ads;
    // Four different non-zero values, so a field the load left alone can be told from one it set
    // to 0 or to a neighbouring field's number.
    SetStats(kBefore.GameTotal, kBefore.GameWin, kBefore.GameLose, kBefore.GamePoint);
    g->LoadState = 0;

    g->AutoLoadData();
    EXPECT_EQ(g->LoadState, 0) << "the result comes on a later frame";
    Frames();
    // The counter reaches 1 for every row, also when the payload is foreign or raises the
    // exception line. It tells that a load has finished, not that its numbers were applied.
    EXPECT_EQ(g->LoadState, 1);
    EXPECT_EQ(g->Stats(), c.expected);
    EXPECT_EQ(log.Has("SavedGameLoaded Exception"), c.exception);
    EXPECT_EQ(config->config_Ads, c.adsAfter);
    EXPECT_EQ(g->mAutoSaveName, "ScoreData");
    // A stored number outside its range is said in the log as it is clamped.
    EXPECT_EQ(log.CountPrefix("ScoreData Game"), c.clamped);
}

// Fields are applied one by one until one fails: "player1,3,x,1,9" sets the total to 3, stops at x
// and keeps 2, 3, 4 from kBefore. Points end at 100 or more, or at 300 or more with an ad reward
// pending: 50 becomes 300, 500 stays. The reward is used up in both cases, but kept when the
// payload is empty, foreign or incomplete. The name may hold commas, so "Kim,1,2,3,4,5" is not
// Kim's save: five fields follow the name instead of four. Numbers too large for an int raise the
// exception; those that fit are clamped to 0..1000000000.
INSTANTIATE_TEST_SUITE_P(
    CloudSave, LoadPayload,
    ::testing::Values(
        LoadCase{"NeverSaved", "player1", std::nullopt, 0, {0, 0, 0, 100}, false, 0},
        LoadCase{"EmptyPayload", "player1", "", 1, {0, 0, 0, 100}, false, 1},
        LoadCase{"OwnSave", "player1", "player1,12,7,5,340", 0, {12, 7, 5, 340}, false, 0},
        LoadCase{"PointsRaisedTo100", "player1", "player1,12,7,5,50", 0, {12, 7, 5, 100}, false, 0},
        LoadCase{"AdRewardRaisesTo300", "player1", "player1,12,7,5,50", 1, {12, 7, 5, 300}, false, 0},
        LoadCase{"AdRewardKeepsMore", "player1", "player1,12,7,5,500", 1, {12, 7, 5, 500}, false, 0},
        LoadCase{"NegativeNumbersReadAsZero", "player1", "player1,-3,7,5,-50", 0, {0, 7, 5, 100}, false, 0, 2},
        LoadCase{"NumbersAtTheIntLimitsWithinTheirRanges", "player1",
                 "player1,2147483647,-2147483648,2147483647,2147483647", 0, {1000000000, 0, 1000000000, 1000000000},
                 false, 0, 4},
        LoadCase{"AdRewardOverPointsAtIntMin", "player1", "player1,12,7,5,-2147483648", 1, {12, 7, 5, 300}, false, 0, 1},
        LoadCase{"AnotherPlayersPayload", "player1", "player2,12,7,5,340", 1, kBefore, false, 1},
        LoadCase{"OwnerIsCaseSensitive", "player1", "Player1,12,7,5,340", 0, kBefore, false, 0},
        LoadCase{"FieldMissing", "player1", "player1,3,2,1", 1, {3, 2, 1, 4}, true, 1},
        LoadCase{"NotANumber", "player1", "player1,3,x,1,9", 0, {3, 2, 3, 4}, true, 0},
        LoadCase{"OutOfRange", "player1", "player1,99999999999,1,1,1", 0, kBefore, true, 0},
        LoadCase{"BlanksAreNotNumbers", "player1", "player1, 3,2,1,9", 0, kBefore, true, 0},
        LoadCase{"OnlyTheId", "player1", "player1", 0, kBefore, true, 0},
        LoadCase{"NameWithCommas", "Kim, Hana,", "Kim, Hana,,12,7,5,340", 0, {12, 7, 5, 340}, false, 0},
        LoadCase{"NameWithCommasFieldMissing", "a,b", "a,b,3,2,1", 0, {3, 2, 1, 4}, true, 0},
        LoadCase{"OwnerWithTheSameStartIsForeign", "Kim", "Kim,1,2,3,4,5", 0, kBefore, false, 0},
        LoadCase{"NameThatLooksLikeNumbers", "7,7", "7,7,12,7,5,340", 0, {12, 7, 5, 340}, false, 0}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(ControllerFixture, LoadStateRunsThroughOneCyclePerTable) {
    // Signed out the request cannot be made: -1 at once.
    g->AutoLoadData();
    // Checked without running frames, since the refusal is set inside the call itself.
    EXPECT_EQ(g->LoadState, -1);
    EXPECT_TRUE(log.Has(Log::Level::Error, "LoadFromCloud : the saved games need a signed-in player"));

    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 0;  // the table starts
    g->AutoLoadData();
    Frames();
    EXPECT_EQ(g->LoadState, 1);
    g->LoadState = 2;  // the table took the statistics

    // An open that fails leaves LoadState alone.
    g->LoadState = 0;
    g->mAutoSaveName = "";
    g->AutoLoadData();
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Warning, "Error opening game: BadInputError"));
    EXPECT_EQ(g->LoadState, 0);

    // A read that fails too: metadata another session opened is refused.
    Peer other(Db(), "player1");
    // With mSaving false, SavedGameOpened goes on to read the game rather than write it; the
    // "Error reading game" line below confirms which path ran.
    g->mSaving = false;
    g->SavedGameOpened(SavedGameStatus::Success, other.Open("ScoreData"));
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Warning, "Error reading game: NotAuthorized"));
    EXPECT_EQ(g->LoadState, 0);
}

// With LoadState at 0 no load has finished for the table, so a save now could put figures from
// memory over stored ones that were not read yet. The whole call must do nothing: no payload
// built, no score posted, no saved game created.
TEST_F(ControllerFixture, AutoSaveWhileLoadStateIsZeroPostsAndWritesNothing) {
    ASSERT_TRUE(SignIn("player1"));
    SetStats(1, 2, 3, 400);
    g->LoadState = 0;
    g->AutoSaveData();
    Frames();
    EXPECT_FALSE(log.Has("Saving progress to the cloud..."));
    EXPECT_FALSE(log.Has("Authenticate Ok"));
    EXPECT_TRUE(g->m_TempPlayerData.empty());
    Peer peer(Db(), "player1");
    EXPECT_FALSE(peer.Exists("ScoreData"));
    EXPECT_FALSE(peer.Rank(GPGSIds::leaderboard_online_ranking));
}

TEST_F(ControllerFixture, AutoSaveWritesThePayloadAndPostsThePoints) {
    ASSERT_TRUE(SignIn("player1"));
    SetStats(12, 7, 5, 340);
    g->LoadState = 2;
    g->AutoSaveData();
    // The payload is built inside the call, before any frame runs, so later changes to the
    // statistics do not belong to this save.
    EXPECT_EQ(g->m_TempPlayerData, "player1,12,7,5,340");
    EXPECT_TRUE(g->mSaving);
    Frames();
    EXPECT_TRUE(log.Has("Saving progress to the cloud..."));
    EXPECT_TRUE(log.Has("No image avail")) << "no screen to capture";
    EXPECT_TRUE(log.Has("ReportScore Ok"));
    EXPECT_EQ(log.CountPrefix("Game Saved Game at "), 1);
    Peer peer(Db(), "player1");
    EXPECT_EQ(peer.Read("ScoreData"), "player1,12,7,5,340");
    ASSERT_TRUE(peer.Rank(GPGSIds::leaderboard_online_ranking));
    // The posted score is the points field alone, the last number of the payload.
    EXPECT_EQ(peer.Rank(GPGSIds::leaderboard_online_ranking)->score, 340);
    EXPECT_TRUE(peer.Cover("ScoreData").empty());

    // Signed out, a save sends nothing and says nothing.
    g->LogOut();
    log.Clear();
    g->SaveToCloud("ScoreData");
    Frames();
    EXPECT_FALSE(log.Has("Saving progress to the cloud..."));
}

TEST_F(ControllerFixture, FirstWriteCapturesTheScreenAndLaterWritesReuseIt) {
    int captures = 0;
    SetScreenCapture([&](int w, int h) -> std::optional<ScreenImage> {
        ++captures;
        // Scales the requested size down by 30; the 64x36 in the log line below therefore stands
        // for a request of 1920x1080. The buffer takes four bytes a pixel.
        ScreenImage img{w / 30, h / 30, {}};
        img.rgba.assign(static_cast<std::size_t>(img.width * img.height * 4), 0x80);
        return img;
    });
    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 2;
    SetStats(0, 1, 0, 110);
    g->AutoSaveData();
    Frames();
    SetStats(0, 2, 0, 120);
    g->AutoSaveData();
    Frames();
    EXPECT_EQ(captures, 1);
    EXPECT_TRUE(log.Has("Captured screen: Texture2D 64x36"));
    // Encodes the kept image with the same size limit as the controller, so the length in the log
    // and the stored cover can be compared exactly. The length must be logged twice, once for each
    // save, although the screen was captured once.
    const std::vector<std::uint8_t> png = EncodePng(*g->mScreenImage, GetServicesSettings().coverMaxBytes);
    EXPECT_EQ(log.Count("Save image of len " + std::to_string(png.size())), 2);
    Peer peer(Db(), "player1");
    EXPECT_EQ(peer.Cover("ScoreData"), png);
    EXPECT_EQ(peer.Read("ScoreData"), "player1,0,2,0,120");
}

TEST_F(ControllerFixture, SelectionCreatesATimeStampedSaveThatLaterLoadsUse) {
    std::vector<SelectionRequest> asked;
    // The screen callback holds this by reference, so assigning a new answer later in the test
    // changes what the next selection replies.
    SelectionAnswer answer{SelectionAction::CreateNew, "", {}};
    SetSavedGameSelectionScreen([&](const SelectionRequest& r, SelectionReply reply) {
        asked.push_back(r);
        reply(answer);
    });
    ASSERT_TRUE(SignIn("player1"));
    // SaveToCloud writes whatever m_TempPlayerData holds. It is filled by hand here because
    // AutoSaveData, which normally builds it, is not called.
    g->m_TempPlayerData = "player1,5,4,3,210";
    g->SaveToCloud("");
    Frames();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save game progress");
    EXPECT_EQ(asked[0].maxEntries, 4);
    EXPECT_TRUE(asked[0].allowCreate);
    EXPECT_TRUE(asked[0].allowDelete);

    Peer peer(Db(), "player1");
    std::vector<SavedGameMetadata> games = peer.List();
    ASSERT_EQ(games.size(), 1u);
    const std::string made = games[0].fileName;
    // At least one character must follow "save"; otherwise the digits check below would pass on
    // the bare prefix.
    ASSERT_GT(made.size(), 4u);
    EXPECT_EQ(made.substr(0, 4), "save");
    EXPECT_EQ(made.find_first_not_of("0123456789", 4), std::string::npos) << made;
    EXPECT_EQ(peer.Read(made), "player1,5,4,3,210");

    // Loading with the selection: no create, no delete; the chosen game becomes the automatic one.
    answer = {SelectionAction::Choose, made, {}};
    g->LoadSelectFromCloud();
    Frames();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Select saved game to load");
    EXPECT_FALSE(asked[1].allowCreate);
    EXPECT_FALSE(asked[1].allowDelete);
    EXPECT_TRUE(log.Has("Loading game progress from the cloud."));
    EXPECT_EQ(g->mAutoSaveName, made);
    EXPECT_EQ(g->Stats(), (PlayerStats{5, 4, 3, 210}));

    g->LoadState = 2;
    SetStats(6, 4, 3, 230);
    // The automatic save follows mAutoSaveName, which the selection changed, so it updates the
    // chosen game and ScoreData is never created.
    g->AutoSaveData();
    Frames();
    EXPECT_EQ(peer.Read(made), "player1,6,4,3,230");
    EXPECT_FALSE(peer.Exists("ScoreData"));

    // Closing the screen changes nothing.
    answer = {SelectionAction::Cancel, "", {}};
    g->LoadSelectFromCloud();
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Warning, "Error selecting save game: Closed"));
    EXPECT_EQ(g->mAutoSaveName, made);
}

TEST_F(ControllerFixture, ConflictBetweenTwoWritersKeepsTheLongerPlayedTime) {
    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 2;
    SetStats(1, 1, 1, 150);
    Peer other(Db(), "player1");
    {
        // The controller opens; before its commit another device commits a version played until
        // the last millisecond of the day, which no time of day beats.
        SavedGameMetadata base = other.Open("ScoreData");
        g->AutoSaveData();  // opens at once, commits when the open's result arrives
        // Commits from the same base version while the controller's open is still pending, so the
        // controller's own commit in Frames() finds a newer version and has to be resolved by
        // played time.
        EXPECT_EQ(other.Commit(base, "player1,9,9,9,999", 24h - 1ms), SavedGameStatus::Success);
        Frames();
    }
    EXPECT_TRUE(log.Has(Log::Level::Warning, "Error saving game: ConflictLost"));
    EXPECT_EQ(other.Read("ScoreData"), "player1,9,9,9,999");
    EXPECT_EQ(g->Stats(), (PlayerStats{1, 1, 1, 150})) << "the statistics stay in memory";

    // The controller's played time follows the time of day. Just after midnight it would be too
    // close to the 0ms of the other writer for a clear winner, so the second half is skipped then.
    if (GPGSManager::TotalPlayingTime() < 1s) GTEST_SKIP() << "the first second of the day ties with the other writer";
    {
        // This time the other device played for no time at all: the controller's version stays.
        SavedGameMetadata base = other.Open("ScoreData");
        // Drops the lines of the lost save, so the count below covers this attempt alone.
        log.Clear();
        g->AutoSaveData();
        EXPECT_EQ(other.Commit(base, "player1,0,0,0,100", 0ms), SavedGameStatus::Success);
        Frames();
    }
    EXPECT_EQ(log.CountPrefix("Game Saved Game at "), 1);
    // The second AutoSaveData built its payload from the statistics that the lost conflict had
    // left in memory.
    EXPECT_EQ(other.Read("ScoreData"), "player1,1,1,1,150");
}

// Both players save under the name ScoreData, so only the signed-in player keeps the two saves
// apart.
TEST_F(ControllerFixture, TwoPlayersOnOneDeviceKeepTheirOwnStatistics) {
    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 2;
    SetStats(12, 7, 5, 340);
    g->AutoSaveData();
    Frames();

    g->LogOut();
    ASSERT_TRUE(SignIn("player2"));
    g->LoadState = 0;
    g->AutoLoadData();
    Frames();
    EXPECT_EQ(g->LoadState, 1);
    // The figures of player1 are still in the controller after the sign-out; the load has to
    // replace them although player2 has nothing stored.
    EXPECT_EQ(g->Stats(), (PlayerStats{0, 0, 0, 100})) << "player2 starts fresh";
    g->LoadState = 2;
    SetStats(1, 0, 1, 90);
    g->AutoSaveData();
    Frames();

    g->LogOut();
    ASSERT_TRUE(SignIn("player1"));
    g->LoadState = 0;
    g->AutoLoadData();
    Frames();
    EXPECT_EQ(g->Stats(), (PlayerStats{12, 7, 5, 340}));
    // The 90 points are stored as they are. The minimum of 100 is applied when a payload is
    // loaded, not when it is saved.
    EXPECT_EQ(Peer(Db(), "player2").Read("ScoreData"), "player2,1,0,1,90");
}

}  // namespace
}  // namespace pelmora::svctest
