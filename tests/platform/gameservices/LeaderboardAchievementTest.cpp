// Leaderboards and achievements on a real database file.
#include <cmath>
#include <limits>

#include "tests/platform/gameservices/GameServicesTestSupport.h"

namespace pelmora::testing {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own directory, an
// empty database and nobody signed in.
class ScoresTest : public ::testing::Test {
protected:
    // Signs the shared services object in as another player.
    void As(const std::string& name) {
        // Signing out first lets a test switch players midway; the first As() of a test makes this
        // call with nobody signed in.
        s.gs.SignOut();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(s.SignIn(name));
    }
    TempDir dir;
    // Must be declared after `dir`: members are built in order, so the directory path exists
    // before the file is opened, and the services object is destroyed first.
    Services s{dir.Path() / "gs.sqlite"};
};

TEST_F(ScoresTest, BoardKeepsEachPlayersBest) {
    As("alice");
    EXPECT_TRUE(s.Score("online", 100));
    EXPECT_TRUE(s.Score("online", 150));
    EXPECT_TRUE(s.Score("online", 50));  // lower than the best: the post succeeds, the best stays
    EXPECT_TRUE(s.Score("single", 7));  // another board is separate
    As("bob");
    EXPECT_TRUE(s.Score("online", 120));

    // Bob is signed in here, yet the list holds both players. Alice's three posts yield one entry
    // with 150, and ranks count from 1.
    auto [ok, top] = s.Top("online", 10);
    ASSERT_TRUE(ok);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].userName, "alice");
    EXPECT_EQ(top[0].score, 150);
    EXPECT_EQ(top[0].rank, 1);
    EXPECT_EQ(top[1].userName, "bob");
    EXPECT_EQ(top[1].score, 120);
    EXPECT_EQ(top[1].rank, 2);

    auto single = s.Top("single", 10);
    ASSERT_EQ(single.second.size(), 1u);
    EXPECT_EQ(single.second[0].score, 7);
}

TEST_F(ScoresTest, TopListOrderLimitTiesAndThePlayersRank) {
    // p2 reaches 50 before p4, so p2 ranks above p4.
    const std::vector<std::pair<std::string, std::int64_t>> posts = {
        {"p1", 30}, {"p2", 50}, {"p3", 10}, {"p4", 50}, {"p5", -5}};
    for (const auto& [name, score] : posts) {
        As(name);
        ASSERT_TRUE(s.Score("online", score));
    }
    // Five players have posted, so the limit of 3 cuts off p3 with 10 and p5 with -5.
    auto [ok, top] = s.Top("online", 3);
    ASSERT_TRUE(ok);
    ASSERT_EQ(top.size(), 3u);
    const std::vector<std::pair<std::string, std::int64_t>> expected = {{"p2", 50}, {"p4", 50}, {"p1", 30}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(top[i].userName, expected[i].first) << i;
        EXPECT_EQ(top[i].score, expected[i].second) << i;
        EXPECT_EQ(top[i].rank, static_cast<int>(i) + 1);
    }
    // Ranks cover the whole board, beyond the three entries listed above. Equal scores do not
    // share a rank: p2 and p4 both have 50 but stand at 1 and 2.
    const std::vector<std::pair<std::string, int>> ranks = {{"p2", 1}, {"p4", 2}, {"p1", 3}, {"p3", 4}, {"p5", 5}};
    for (const auto& [name, rank] : ranks) {
        As(name);
        auto [rankOk, entry] = s.Rank("online");
        ASSERT_TRUE(rankOk);
        ASSERT_TRUE(entry.has_value()) << name;
        EXPECT_EQ(entry->rank, rank) << name;
        EXPECT_EQ(entry->userName, name);
        // Signing in again under a known name must lead back to the same user id, or the earlier
        // score would not be found.
        EXPECT_EQ(entry->userId, s.gs.LocalUser()->id);
    }
    // p3 improves past everyone.
    As("p3");
    ASSERT_TRUE(s.Score("online", 60));
    EXPECT_EQ(s.Rank("online").second->rank, 1);
}

// A double cannot hold the largest 64-bit value, 2^63 - 1, and would round it to 2^63, so a detour
// through floating point would show here. Two players are needed because a board keeps one score
// per player.
TEST_F(ScoresTest, SixtyFourBitScoresAreExact) {
    As("max");
    ASSERT_TRUE(s.Score("b", std::numeric_limits<std::int64_t>::max()));
    As("min");
    ASSERT_TRUE(s.Score("b", std::numeric_limits<std::int64_t>::min()));
    auto top = s.Top("b", 2).second;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].score, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(top[1].score, std::numeric_limits<std::int64_t>::min());
}

TEST_F(ScoresTest, EmptyBoardAndBadRequests) {
    As("alice");
    // An unused board is not an error: the list succeeds empty, and the rank request succeeds
    // without an entry.
    auto [ok, top] = s.Top("never-used", 5);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(top.empty());
    auto [rankOk, entry] = s.Rank("never-used");
    EXPECT_TRUE(rankOk);
    EXPECT_FALSE(entry.has_value());

    EXPECT_FALSE(s.Score("", 1));
    // Alice is signed in, so these requests fail because of their arguments. The id is one byte
    // over the limit, and the list sizes lie just outside the accepted range at either end.
    EXPECT_FALSE(s.Score(std::string(SqliteGameServices::kMaxIdBytes + 1, 'x'), 1));
    EXPECT_FALSE(s.Top("online", 0).first);
    EXPECT_FALSE(s.Top("online", SqliteGameServices::kMaxListEntries + 1).first);
}

TEST_F(ScoresTest, SignedOutRequestsFailAndDefaultBoardNeedsNoSignIn) {
    s.gs.SetDefaultLeaderboard("online");
    EXPECT_EQ(s.gs.DefaultLeaderboard(), "online");
    // Nobody has signed in yet. Rejected requests must still run their callback once, because the
    // helpers count the calls.
    EXPECT_FALSE(s.Score("online", 5));
    EXPECT_FALSE(s.Top("online", 5).first);
    EXPECT_FALSE(s.Rank("online").first);
    As("alice");
    EXPECT_TRUE(s.Top("online", 5).second.empty()) << "the signed-out post stored nothing";
}

class AchievementTest : public ScoresTest {
protected:
    // Loads the list afresh on each call, so it needs a signed-in player and reflects the latest
    // report. A missing id records a test failure and returns a default record, and the test goes
    // on.
    AchievementRecord Record(const std::string& id) {
        auto [ok, records] = s.Achievements();
        EXPECT_TRUE(ok);
        for (auto& r : records) {
            if (r.id == id) return r;
        }
        ADD_FAILURE() << "no record " << id;
        return {};
    }
};

TEST_F(AchievementTest, IncrementCountsStepsUpToTheTotal) {
    ASSERT_TRUE(s.gs.DefineAchievement("wins", 5, true));
    As("alice");
    struct Step {
        int add;
        int steps;
        bool completed;
    };
    // Each row is the steps to add, the expected count and whether that completes it. The last row
    // would reach 4 + 5 = 9 but stops at 5; the percentages are 40, 80 and 100.
    for (const Step& st : std::vector<Step>{{2, 2, false}, {2, 4, false}, {5, 5, true}}) {
        ASSERT_TRUE(s.Increment("wins", st.add));
        auto r = Record("wins");
        EXPECT_EQ(r.currentSteps, st.steps);
        EXPECT_EQ(r.totalSteps, 5);
        EXPECT_DOUBLE_EQ(r.percent, 100.0 * st.steps / 5);
        EXPECT_EQ(r.completed, st.completed);
        EXPECT_EQ(r.hidden, !st.completed) << "hidden until completed";
    }
}

TEST_F(AchievementTest, ProgressIsInWholeStepsAndNeverGoesDown) {
    As("alice");
    auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(s.Progress("level", 40.0));  // created with 100 steps
    auto r = Record("level");
    EXPECT_EQ(r.totalSteps, 100);
    EXPECT_DOUBLE_EQ(r.percent, 40.0);
    EXPECT_FALSE(r.completed);
    // `before` is cut to whole milliseconds, because a report time kept at that precision could
    // otherwise look earlier than `before` within the same millisecond.
    EXPECT_GE(r.lastReported, std::chrono::time_point_cast<std::chrono::milliseconds>(before));

    // A lower report is accepted but changes nothing, much like a lower score on a board.
    ASSERT_TRUE(s.Progress("level", 30.0));
    EXPECT_DOUBLE_EQ(Record("level").percent, 40.0);
    ASSERT_TRUE(s.Progress("level", 250.0));  // more than 100 counts as 100
    EXPECT_TRUE(Record("level").completed);
    EXPECT_DOUBLE_EQ(Record("level").percent, 100.0);

    ASSERT_TRUE(s.gs.DefineAchievement("five", 5, false));
    ASSERT_TRUE(s.Progress("five", 50.0));  // 2.5 steps: rounded down
    EXPECT_EQ(Record("five").currentSteps, 2);
    // A product a hair under 3 that was simply cut down would give 2 here.
    ASSERT_TRUE(s.Progress("five", 60.0));  // exactly 3 steps despite floating point
    EXPECT_EQ(Record("five").currentSteps, 3);
}

TEST_F(AchievementTest, UnlockCompletesAndAutoCreatedIncrementTakesItsTotal) {
    ASSERT_TRUE(s.gs.DefineAchievement("plain", 1, false));
    As("alice");
    ASSERT_TRUE(s.Unlock("plain"));
    EXPECT_TRUE(Record("plain").completed);
    // Unlocking an unknown id creates the achievement instead of failing.
    ASSERT_TRUE(s.Unlock("never-defined"));
    EXPECT_TRUE(Record("never-defined").completed);

    // The total of 3 is used to create the achievement; later increments that pass a total must
    // pass the same one. 1 + 2 steps then complete it at exactly 100 percent.
    ASSERT_TRUE(s.Increment("thirds", 1, 3));
    EXPECT_EQ(Record("thirds").totalSteps, 3);
    ASSERT_TRUE(s.Increment("thirds", 2, 3));
    EXPECT_TRUE(Record("thirds").completed);
    EXPECT_DOUBLE_EQ(Record("thirds").percent, 100.0);
    EXPECT_FALSE(s.Increment("thirds", 1, 4)) << "a different total for an existing achievement";
}

TEST_F(AchievementTest, LoadListsEveryDefinedAchievementInIdOrder) {
    // Defined in reverse id order, so a list in order of creation would fail the checks below.
    ASSERT_TRUE(s.gs.DefineAchievement("b_second", 2, false));
    ASSERT_TRUE(s.gs.DefineAchievement("a_first", 1, true));
    As("alice");
    ASSERT_TRUE(s.Increment("b_second", 1));
    auto [ok, records] = s.Achievements();
    ASSERT_TRUE(ok);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "a_first");
    // Alice has reported nothing for a_first, yet it is listed with zero steps and the epoch as
    // its report time.
    EXPECT_EQ(records[0].currentSteps, 0);
    EXPECT_TRUE(records[0].hidden);
    EXPECT_EQ(records[0].lastReported, std::chrono::system_clock::time_point{}) << "never reported";
    EXPECT_EQ(records[1].id, "b_second");
    EXPECT_DOUBLE_EQ(records[1].percent, 50.0);
}

TEST_F(AchievementTest, DefinitionsAndBadReports) {
    // Definitions work without a signed-in player, unlike the unlock and load requests further
    // down.
    ASSERT_TRUE(s.gs.DefineAchievement("x", 4, false));
    EXPECT_FALSE(s.gs.DefineAchievement("x", 5, false)) << "another step count";
    EXPECT_TRUE(s.gs.DefineAchievement("x", 4, true)) << "same steps: the hidden flag changes";
    EXPECT_FALSE(s.gs.DefineAchievement("y", 0, false));
    EXPECT_FALSE(s.gs.DefineAchievement("", 1, false));

    EXPECT_FALSE(s.Unlock("x")) << "signed out";
    EXPECT_FALSE(s.Achievements().first);
    As("alice");
    EXPECT_TRUE(Record("x").hidden);
    EXPECT_FALSE(s.Progress("x", -1.0));
    // Every ordered comparison with NaN is false, so a test for negative values alone would let it
    // through.
    EXPECT_FALSE(s.Progress("x", std::nan("")));
    EXPECT_FALSE(s.Increment("x", 0));
    EXPECT_FALSE(s.Increment("x", -3));
    // None of the rejected reports may leave a trace in the step count.
    EXPECT_EQ(Record("x").currentSteps, 0);
}

}  // namespace
}  // namespace pelmora::testing
