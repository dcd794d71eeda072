// Two players on one database: neither can read or change the other's saved games,
// scores or achievements.
#include "tests/platform/gameservices/GameServicesTestSupport.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Checks that the records of two players in one database stay apart. Before each test the setup
// stores a saved game, a score and an unlock as Alice, keeps her metadata, and then signs in Bob
// on the same services object. Each test therefore starts as Bob, holding metadata that belongs to
// another player and to a session that has ended. All tests but the two-object one finish by
// signing Alice in again and comparing her stored data with what the setup wrote.
class OwnershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Player A: a saved game, a score and an unlocked achievement.
        ASSERT_TRUE(s.SignIn("alice"));
        aliceId = s.gs.LocalUser()->id;
        auto [st, m] = s.Open("ScoreData");
        ASSERT_EQ(st, SavedGameStatus::Success);
        auto [cst, written] = s.Commit(m, {10min, "alice's", TinyPng(7)}, Bytes("alice,1,2,3,400"));
        ASSERT_EQ(cst, SavedGameStatus::Success);
        aliceMeta = written;
        ASSERT_TRUE(s.Score("online", 400));
        ASSERT_TRUE(s.Unlock("level"));
        s.gs.SignOut();
        ASSERT_TRUE(s.SignIn("bob"));
        ASSERT_NE(s.gs.LocalUser()->id, aliceId);
    }

    // Call this last, because it switches s from Bob to Alice. Her earlier metadata belongs to an
    // ended session, so the saved game is opened afresh before reading. A failed ASSERT in here
    // leaves only this helper, not the calling test.
    void ExpectAliceUntouched() {
        s.gs.SignOut();
        ASSERT_TRUE(s.SignIn("alice"));
        auto [st, m] = s.Open("ScoreData");
        ASSERT_EQ(st, SavedGameStatus::Success);
        EXPECT_EQ(s.Read(m).second, Bytes("alice,1,2,3,400"));
        EXPECT_EQ(m.description, "alice's");
        EXPECT_EQ(s.Cover(m).second, TinyPng(7));
        EXPECT_EQ(s.Rank("online").second->score, 400);
        auto [ok, records] = s.Achievements();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0].completed);
        auto names = s.List().second;
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].fileName, "ScoreData");
    }

    TempDir dir;
    // Takes its path from dir, so it must stay declared after it; it is also destroyed first,
    // before the folder object.
    Services s{dir.Path() / "gs.sqlite"};
    std::string aliceId;
    SavedGameMetadata aliceMeta;
};

TEST_F(OwnershipTest, AnotherPlayersMetadataIsRefused) {
    EXPECT_EQ(s.Read(aliceMeta).first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.Cover(aliceMeta).first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.Commit(aliceMeta, {99min, "bob's", std::nullopt}, Bytes("bob")).first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(s.Delete(aliceMeta), SavedGameStatus::NotAuthorized);
    ExpectAliceUntouched();
}

TEST_F(OwnershipTest, MetadataRewrittenToLookLikeOursStillReachesOnlyOurOwn) {
    // Bob takes Alice's metadata and puts his own session and id on it: every request
    // is keyed by the signed-in player, so it can only reach a saved game of Bob's.
    SavedGameMetadata forged = aliceMeta;
    auto [st, bobsOwn] = s.Open("Other");
    ASSERT_EQ(st, SavedGameStatus::Success);
    // The file name stays ScoreData, so the request now asks for Bob's ScoreData. He has only
    // Other, which is why the answer is BadInputError and not NotAuthorized.
    forged.session = bobsOwn.session;
    forged.ownerId = bobsOwn.ownerId;
    EXPECT_EQ(s.Read(forged).first, SavedGameStatus::BadInputError) << "Bob has no ScoreData";
    EXPECT_EQ(s.Commit(forged, {99min, "bob's", std::nullopt}, Bytes("bob")).first, SavedGameStatus::BadInputError);
    EXPECT_EQ(s.Delete(forged), SavedGameStatus::BadInputError);
    ExpectAliceUntouched();
}

TEST_F(OwnershipTest, SameNameOpensEachPlayersOwnSavedGame) {
    auto [st, bobs] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    EXPECT_EQ(bobs.ownerId, s.gs.LocalUser()->id);
    EXPECT_TRUE(s.Read(bobs).second.empty()) << "Bob's ScoreData is new and empty";
    ASSERT_EQ(s.Commit(bobs, {1min, "bob's", std::nullopt}, Bytes("bob,0,0,0,100")).first, SavedGameStatus::Success);
    auto games = s.List().second;
    ASSERT_EQ(games.size(), 1u) << "Bob lists only his own";
    EXPECT_EQ(games[0].description, "bob's");
    ExpectAliceUntouched();
}

TEST_F(OwnershipTest, ScoresAndAchievementsArePerPlayer) {
    ASSERT_TRUE(s.Score("online", 10));
    EXPECT_EQ(s.Rank("online").second->score, 10) << "Bob's best is his own";
    // Alice's 400 from the setup ranks above Bob's 10.
    EXPECT_EQ(s.Rank("online").second->rank, 2);
    auto [ok, records] = s.Achievements();
    ASSERT_TRUE(ok);
    // Bob gets a record for level although he has not unlocked it; the record is there, but not
    // completed.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].completed) << "Alice's unlock is not Bob's";
    ASSERT_TRUE(s.Progress("level", 10.0));
    ExpectAliceUntouched();
}

TEST_F(OwnershipTest, TwoObjectsSignedInAsDifferentPlayersRefuseEachOthersMetadata) {
    // Bob stays signed in on s; a second object on the same file signs in as Alice.
    Services other(dir.Path() / "gs.sqlite");
    ASSERT_TRUE(other.SignIn("alice"));
    auto [st, aliceNow] = other.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    // Both sessions are live here, so the refusal comes from the metadata belonging to the other
    // object's sign-in, not from a sign-out.
    EXPECT_EQ(s.Read(aliceNow).first, SavedGameStatus::NotAuthorized);
    auto [bst, bobs] = s.Open("ScoreData");
    ASSERT_EQ(bst, SavedGameStatus::Success);
    EXPECT_EQ(other.Read(bobs).first, SavedGameStatus::NotAuthorized);
    EXPECT_EQ(other.Read(aliceNow).second, Bytes("alice,1,2,3,400"));
}

}  // namespace
}  // namespace pelmora::testing
