// The end of a game when a side's last card is a bonus card it can no longer play.
#include <gtest/gtest.h>

#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct EndgameTest : TableFixture {
    // Moves a card into a holder as if it had always been there.
    void Place(int id, GameObject* holder) { gm->MoveTo(*CardById(id), holder, Motion::Stay()); }
};

}  // namespace

TEST_F(EndgameTest, ComputerLeftWithOnlyABonusCardEndsTheGameInsteadOfWaitingForever) {
    // Local hand 1 (pairs with floor 0); the computer holds 48 and 5, whose month lies on the floor
    // (4), and the player has no Skins, so the computer keeps its bonus card for last.
    Deal d{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 2, 3, 6, 7, 10, 11, 14, 15, 18}, {48, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {40, 41}};
    EnterTable({d});
    RunToPlay();
    // Late in the game: one card each to play.
    for (int id : {2, 3, 6, 7, 10, 11, 14, 15, 18}) Place(id, gm->Deck());
    for (int id : {9, 13, 17, 21, 25, 29, 33, 37}) Place(id, gm->Deck());
    Player::GetI()->CardCount = 1;
    Other::GetI()->CardCount = 1;
    ASSERT_EQ(Hand(OTHERTURN), (std::vector<int>{48, 5}));
    PlayMine(1);
    ASSERT_TRUE(RunUntil([this] { return settles == 1; }, 30_s)) << "the game must end after the computer's last card";
    EXPECT_EQ(settled.back().reason, "last_card");
    EXPECT_EQ(Hand(OTHERTURN), std::vector<int>{48});
}
