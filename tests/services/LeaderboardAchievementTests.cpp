// Both leaderboards and both achievements through the services controller on a real database:
// the board the screen opens on, posting scores, the screen's data, unlocks once per run,
// direct progress and pending increments.
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::svctest {
namespace {

using Leaderboards = ControllerFixture;
using Achievements = ControllerFixture;

// The modes run 1, 0, 2, 0, -1 so that each expected board differs from the one before it; a call
// that left the default alone would fail at its own step. The signed-out call uses mode 0, and
// "untouched" has to survive even that.
TEST_F(Leaderboards, OnlyModeZeroSelectsTheOnlineRanking) {
    GameServices* s = InstalledGameServices();
    s->SetDefaultLeaderboard("untouched");
    g->SetLeaderboardUI(0);
    EXPECT_EQ(s->DefaultLeaderboard(), "untouched") << "signed out: no change";
    ASSERT_TRUE(SignIn("Hana"));
    struct Case {
        int mode;
        const std::string& board;
    };
    for (Case c : {Case{1, GPGSIds::leaderboard_single_ranking}, Case{0, GPGSIds::leaderboard_online_ranking},
                   Case{2, GPGSIds::leaderboard_single_ranking}, Case{0, GPGSIds::leaderboard_online_ranking},
                   Case{-1, GPGSIds::leaderboard_single_ranking}}) {
        g->SetLeaderboardUI(c.mode);
        EXPECT_EQ(s->DefaultLeaderboard(), c.board) << "mode " << c.mode;
    }
}

// Signed out, neither authentication message may appear: the score is dropped before the player is
// asked to authenticate, which is different from asking and being refused.
TEST_F(Leaderboards, SingleScoreIsPostedOnlyWhenSignedIn) {
    g->SetReportScore_Single(340);
    // The frames give a queued answer time to arrive; without them the missing log lines below
    // would prove nothing.
    Frames();
    EXPECT_FALSE(log.Has("Authenticate Ok"));
    EXPECT_FALSE(log.Has("Authenticate No"));

    ASSERT_TRUE(SignIn("Hana"));
    g->SetReportScore_Single(340);
    Frames();
    EXPECT_TRUE(log.Has("Authenticate Ok"));
    EXPECT_TRUE(log.Has("ReportScore Ok 340"));
    // The peer reads the same database under the player's name, so the check sees what was stored
    // and not what the controller believes it sent.
    Peer hana(Db(), "Hana");
    std::optional<LeaderboardEntry> entry = hana.Rank(GPGSIds::leaderboard_single_ranking);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->score, 340);
    // The single-play score must not leak to the other board, where this player has no entry at
    // all.
    EXPECT_FALSE(hana.Rank(GPGSIds::leaderboard_online_ranking));
}

TEST_F(Leaderboards, OnlineScoreAuthenticatesAgainAndPosts) {
    ASSERT_TRUE(SignIn("Hana"));
    // The score is larger than 32 bits can hold (4294967295). Cut to 32 bits anywhere on the way
    // to the database, it would come back as 705032704.
    g->SetReportScore(5000000000LL);
    Frames();
    EXPECT_TRUE(log.Has("Authenticate Ok"));
    EXPECT_TRUE(log.Has("ReportScore Ok"));
    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Rank(GPGSIds::leaderboard_online_ranking));
    EXPECT_EQ(hana.Rank(GPGSIds::leaderboard_online_ranking)->score, 5000000000LL) << "64-bit scores";
}

// The same call goes through three outcomes: refused for lack of a sign-in, saved, and refused by
// the services although signed in. The last two differ only in the board identifier, so the
// failure message can come only from the services' answer.
TEST_F(Leaderboards, GenericPostNeedsASignIn) {
    g->SetReportLeaderBoard("board.x", 10);
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Error, "Leader Set Not Login : False, board.x "));
    ASSERT_TRUE(SignIn("Hana"));
    g->SetReportLeaderBoard("board.x", 10);
    Frames();
    EXPECT_TRUE(log.Has("SetLeaderBoard Save Succecd : "));
    // A score the board refuses (no such identifier can exist) reports the failure.
    g->SetReportLeaderBoard("", 10);
    Frames();
    EXPECT_TRUE(log.Has(Log::Level::Error, "SetLeaderBoard Save Fail : "));
}

// Dal's 900 is in the database before Hana posts 340, so the single ranking lists Dal first and
// Hana has rank 2. The online board stays empty, which shows that an empty board is still a
// successful answer: the screen opens with no entries and no player rank.
TEST_F(Leaderboards, ScreenGetsTheTopEntriesAndThePlayersRank) {
    std::vector<LeaderboardView> shown;
    SetLeaderboardScreen([&](const LeaderboardView& v) { shown.push_back(v); });
    {
        Peer other(Db(), "Dal");
        other.Score(GPGSIds::leaderboard_single_ranking, 900);
    }
    ASSERT_TRUE(SignIn("Hana"));
    g->SetReportScore_Single(340);
    Frames();

    g->ShowLeaderboardUI();  // the default is the online ranking: Hana has no score there
    Frames();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].success);
    EXPECT_EQ(shown[0].boardId, GPGSIds::leaderboard_online_ranking);
    EXPECT_TRUE(shown[0].top.empty());
    EXPECT_FALSE(shown[0].player);

    // Selecting the board changes just the default; the screen gets nothing until
    // ShowLeaderboardUI asks for it and the frames deliver the data.
    g->SetLeaderboardUI(1);
    g->ShowLeaderboardUI();
    Frames();
    ASSERT_EQ(shown.size(), 2u);
    // This refers to an element of the vector the screen callback appends to, and another view
    // could reallocate it. The next ShowLeaderboardUI therefore comes after the last use of v.
    const LeaderboardView& v = shown[1];
    EXPECT_EQ(v.boardId, GPGSIds::leaderboard_single_ranking);
    ASSERT_EQ(v.top.size(), 2u);
    EXPECT_EQ(v.top[0].userName, "Dal");
    EXPECT_EQ(v.top[1].userName, "Hana");
    ASSERT_TRUE(v.player);
    EXPECT_EQ(v.player->rank, 2);
    EXPECT_EQ(v.player->score, 340);
    // The controller also keeps the last view it delivered, so the data can be read without a
    // screen callback.
    ASSERT_TRUE(g->LastLeaderboardView());
    EXPECT_EQ(g->LastLeaderboardView()->top.size(), 2u);

    g->LogOut();
    g->ShowLeaderboardUI();
    Frames();
    EXPECT_EQ(shown.size(), 2u) << "signed out: no screen";
}

// A signed-out call logs the request but leaves the set of reported achievements empty. Had it
// been recorded there, the call after the sign-in would be taken for a repeat and the unlock would
// be lost for the run.
TEST_F(Achievements, UnlockReportsOncePerRunAndOnlyWhenSignedIn) {
    const std::string& id = GPGSIds::achievement_level;
    g->UnlockAchievement(id);
    Frames();
    EXPECT_TRUE(log.Has("UnlockAchievement : " + id));
    EXPECT_TRUE(g->mUnlockedAchievements.empty()) << "signed out: not recorded, so a later call reports";

    ASSERT_TRUE(SignIn("Hana"));
    // Both calls come before any frame runs, so the second is dropped without waiting for the
    // first one's answer: one result is logged for two requests.
    g->UnlockAchievement(id);
    g->UnlockAchievement(id);
    Frames();
    EXPECT_EQ(log.Count("UnlockAchievement Result : " + id + ", True"), 1);
    EXPECT_EQ(g->mUnlockedAchievements.count(id), 1u);
    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Achievement(id));
    EXPECT_TRUE(hana.Achievement(id)->completed);
}

// Direct progress puts the achievement among those already reported in this run, so the later
// UnlockAchievement sends nothing even though the achievement is incomplete.
// DirectSetUnLockAchievement does not go through that check and completes it.
TEST_F(Achievements, DirectProgressCountsAsReportedForTheRun) {
    const std::string& id = GPGSIds::achievement_danlevel;
    g->DirectAchievementData(id, 40);
    // No frame has run yet: the refusal is logged inside the call itself.
    EXPECT_TRUE(log.Has("DirectAchievementData Fail : " + id + ", 40, 0, False"));

    ASSERT_TRUE(SignIn("Hana"));
    g->DirectAchievementData(id, 40.5f);
    Frames();
    EXPECT_TRUE(log.Has("DirectAchievementData : " + id + ", 40.5, 0, True"));
    EXPECT_TRUE(log.Has("DirectAchievementData Result : " + id + ", 40.5, True"));
    g->UnlockAchievement(id);
    Frames();
    EXPECT_EQ(log.CountPrefix("UnlockAchievement Result : "), 0);
    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Achievement(id));
    // The log shows the 40.5 that was passed in, while the database holds 40: the fraction is lost
    // when the progress is stored as steps.
    EXPECT_DOUBLE_EQ(hana.Achievement(id)->percent, 40.0) << "whole steps of one percent";
    EXPECT_FALSE(hana.Achievement(id)->completed);

    g->DirectSetUnLockAchievement(id);  // no sign-in check of its own; the services unlock it
    Frames();
    EXPECT_TRUE(log.Has("DirectSetUnLockAchievement : True, " + id));
    // The peer made before the unlock sees the new state, so its Achievement call reads the
    // database afresh.
    EXPECT_TRUE(hana.Achievement(id)->completed);
}

// Increments add up per achievement in the controller, 2 + 3 = 5, and reach the services as one
// request when they are flushed. A flush that is refused must keep them, and one that is sent must
// remove them.
TEST_F(Achievements, PendingIncrementsAreSentOnceWhenSignedIn) {
    const std::string& id = GPGSIds::achievement_level;
    g->IncrementAchievement(id, 2);
    g->IncrementAchievement(id, 3);
    EXPECT_TRUE(log.Has("IncrementAchievement : " + id + ", 5, 5"));
    EXPECT_EQ(g->mPendingIncrements[id], 5);

    g->FlushAchievements();
    EXPECT_TRUE(log.Has(Log::Level::Error, " FlushAchievements Fail : False"));
    EXPECT_EQ(g->mPendingIncrements[id], 5) << "kept while signed out";

    ASSERT_TRUE(SignIn("Hana"));
    g->FlushAchievements();
    // Checked before any frame runs: the pending steps are removed when they are sent, not when
    // the answer arrives, so a second flush in between cannot send them again.
    EXPECT_TRUE(g->mPendingIncrements.empty());
    EXPECT_TRUE(log.Has(" FlushAchievements : 1"));
    Frames();
    EXPECT_TRUE(log.Has("SetAchievementCallFN Succeced : " + id + " "));
    // With nothing pending this flush adds no steps. Had the 5 been kept, the database would now
    // hold 10.
    g->FlushAchievements();
    Frames();
    Peer hana(Db(), "Hana");
    ASSERT_TRUE(hana.Achievement(id));
    EXPECT_EQ(hana.Achievement(id)->currentSteps, 5) << "sent once";
}

TEST_F(Achievements, LoadUnlocksTheLevelAndLogsEveryRecord) {
    ASSERT_TRUE(SignIn("Hana"));
    std::vector<AchievementsView> shown;
    SetAchievementsScreen([&](const AchievementsView& v) { shown.push_back(v); });
    g->LoadAchievement();
    Frames();
    EXPECT_TRUE(log.Has("LoadAchievement : True"));
    // All records are written as one log entry with a line break after each, so one entry has the
    // prefix and "Data 1" has to be searched for inside it.
    std::vector<std::string> data = log.WithPrefix("Data 0 : ");
    ASSERT_EQ(data.size(), 1u);
    // Ordered by id: the dan-level achievement first, untouched; then the level, unlocked.
    EXPECT_EQ(data[0].rfind("Data 0 : " + GPGSIds::achievement_danlevel + ", False, False, ", 0), 0u) << data[0];
    // The level is unlocked here although the test never unlocks it: loading the achievements does
    // that itself, and the record logged already shows it.
    EXPECT_NE(data[0].find("\nData 1 : " + GPGSIds::achievement_level + ", True, False, "), std::string::npos) << data[0];
    EXPECT_TRUE(data[0].ends_with(", 100\n")) << data[0];

    g->ShowAchievementsUI();
    Frames();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].success);
    // The untouched dan-level achievement counts too, so a player without progress in it still
    // gets a record for the screen.
    EXPECT_EQ(shown[0].records.size(), 2u);
}

}  // namespace
}  // namespace pelmora::svctest
