// The checks the simulator runs after every game: they pass on a table played to its end and
// name each kind of broken table.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/Invariants.h"
#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct InvariantsTest : TableFixture {
    bool Reports(const std::string& fault) const {
        auto bad = CheckTableInvariants(*gm);
        return std::any_of(bad.begin(), bad.end(), [&](const std::string& b) { return b.find(fault) != std::string::npos; });
    }
};

}  // namespace

TEST_F(InvariantsTest, ATablePlayedToItsEndHoldsThemAll) {
    EnterTable({}, 3);
    RunToPlay();
    EXPECT_TRUE(CheckTableInvariants(*gm).empty());
    ASSERT_TRUE(RunUntil(
        [&] {
            if (gm->CurTurn == PLAYERTURN && gm->FirstStart == 2 && !gm->TouchedCard && !gm->Dialog())
                for (int id : Hand(PLAYERTURN))
                    if (CardById(id)->isCanTouch) {
                        Tap(id);
                        break;
                    }
            std::vector<bool> stop{false};
            AnswerIfAsked(stop);
            return settles > 0;
        },
        600_s));
    EXPECT_TRUE(CheckTableInvariants(*gm).empty());
}

TEST_F(InvariantsTest, ACardPutAsideBehindTheTablesBackIsFound) {
    EnterTable();
    RunToPlay();
    // A floor card re-parented into a pile without MoveTo: the floor list and the pile disagree.
    Card* floorCard = gm->BadakCards().front();
    floorCard->gameObject()->SetParent(gm->PileRow(PLAYERTURN, 3), true);
    EXPECT_TRUE(Reports("the floor list and the floor slots disagree"));
    EXPECT_TRUE(Reports("in a pile is not finished"));
    // A card outside every holder.
    Card* deckCard = gm->GetDecCard();
    GameObject* elsewhere = engine->CreateObject("Elsewhere");
    deckCard->gameObject()->SetParent(elsewhere, true);
    EXPECT_TRUE(Reports("card " + std::to_string(deckCard->Index) + " lies outside the table"));
    EXPECT_TRUE(Reports("49 cards in the holders instead of 50"));
    EXPECT_TRUE(Reports("card " + std::to_string(deckCard->Index) + " is missing"));
}

TEST_F(InvariantsTest, AHandCardMovedWithoutMoveToLeavesTheHandListBehind) {
    EnterTable();
    RunToPlay();
    // Every hand card the table keeps at hand is the one its slot holds after the deal.
    for (TurnType side : {PLAYERTURN, OTHERTURN})
        for (int i = 0; i < 10; ++i) EXPECT_EQ(gm->HandCard(side, i), gm->CardIn(gm->HandSlot(side, i))) << i;
    ASSERT_NE(gm->HandCard(PLAYERTURN, 0), nullptr);
    gm->HandCard(PLAYERTURN, 0)->gameObject()->SetParent(gm->HandSlot(PLAYERTURN, 1), true);
    EXPECT_TRUE(Reports("the table's hand list and hand slot 0 of side"));
}

TEST_F(InvariantsTest, PointsBelowTenAreReported) {
    EnterTable();
    RunToPlay();
    gm->GamePoint1 = 9;
    gm->GamePoint2 = 0;
    EXPECT_TRUE(Reports("GamePoint1 fell to 9"));
    EXPECT_TRUE(Reports("GamePoint2 fell to 0"));
}
