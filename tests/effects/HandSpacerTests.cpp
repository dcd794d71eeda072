// The hand drawn without gaps: after a card is played the remaining cards sit side by side,
// centred, with their hint marks under them, and are still tapped where they are drawn; for the
// next deal the slots are back at the layout's places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "effects/HandSpacer.h"
#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

Deal SpacedDeal() {
    Deal d;
    d.floor = {0, 1, 8, 12, 16, 20, 24, 28};
    d.mine = {2, 4, 9, 13, 17, 21, 33, 36, 40, 44};
    return d;
}

struct HandSpacerTest : TableFixture {
    std::vector<float> layout;
    float layoutY = 0;

    void Attach(float lift = 0) {
        for (GameObject* slot : gm->MyCard->Children()) layout.push_back(slot->Position().x);
        layoutY = gm->MyCard->GetChild(0)->Position().y;
        auto* spacer = gm->MyCard->AddComponent<HandSpacer>();
        spacer->marks = gm->MyHint;
        spacer->lift = lift;
        engine->Step();
    }
    // The x of the occupied slots, in slot order.
    std::vector<float> OccupiedX() const {
        std::vector<float> out;
        for (GameObject* slot : gm->MyCard->Children())
            if (slot->ChildCount() > 0) out.push_back(slot->Position().x);
        return out;
    }
    void ExpectNoGaps() {
        std::vector<float> x = OccupiedX();
        ASSERT_GE(x.size(), 2u);
        for (std::size_t i = 1; i < x.size(); ++i) EXPECT_NEAR(x[i] - x[i - 1], 1.2f, 1e-4f) << "between cards " << i - 1 << " and " << i;
        EXPECT_NEAR((x.front() + x.back()) / 2, 0.0f, 1e-4f) << "centred where the hand lies";
        for (int i = 0; i < gm->MyCard->ChildCount(); ++i) {
            GameObject* slot = gm->MyCard->GetChild(i);
            EXPECT_NEAR(gm->MyHint->GetChild(i)->Position().x, slot->Position().x, 1e-4f) << "mark " << i;
            if (Card* c = gm->CardIn(slot)) {
                EXPECT_NEAR(c->gameObject()->Position().x, slot->Position().x, 1e-4f) << c->Index;
            }
        }
    }
};

TEST_F(HandSpacerTest, PlayedCardsLeaveNoGapAndTheRestAreTappedWhereTheyAre) {
    EnterTable({SpacedDeal()});
    Attach();
    RunToPlay();
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(gm->MyCard->GetChild(i)->Position().x, layout[static_cast<std::size_t>(i)], 1e-4f);
    PlayMine(9);
    LetTheirsPlay();
    ASSERT_TRUE(RunUntil([&] { return !gm->CheckMove() && gm->CurTurn == PLAYERTURN; }));
    engine->RunFor(0.5_s);
    EXPECT_EQ(OccupiedX().size(), 9u);
    ExpectNoGaps();
    // A card is tapped where it is drawn now.
    PlayMine(13);
    LetTheirsPlay();
    engine->RunFor(0.5_s);
    EXPECT_EQ(OccupiedX().size(), 8u);
    ExpectNoGaps();
}

TEST_F(HandSpacerTest, PlayableCardsAreLiftedOnTheLocalTurnOnly) {
    EnterTable({SpacedDeal()});
    Attach(0.25f);
    RunToPlay();
    engine->RunFor(0.5_s);
    // The months of 2, 9, 13, 17 and 21 lie on the floor.
    std::set<int> lifted;
    for (int i = 0; i < 10; ++i) {
        GameObject* slot = gm->MyCard->GetChild(i);
        Card* c = gm->CardIn(slot);
        ASSERT_NE(c, nullptr);
        const float y = slot->Position().y;
        if (std::fabs(y - (layoutY + 0.25f)) < 1e-4f)
            lifted.insert(c->Index);
        else
            EXPECT_NEAR(y, layoutY, 1e-4f) << c->Index;
        EXPECT_NEAR(c->gameObject()->Position().y, y, 1e-4f) << "the card goes with its slot";
        EXPECT_NEAR(gm->MyHint->GetChild(i)->Position().y, gm->MyHint->GetChild(0)->Position().y, 1e-4f)
            << "the marks stay on their line";
    }
    EXPECT_EQ(lifted, (std::set<int>{2, 9, 13, 17, 21}));
    PlayMine(9);
    ASSERT_EQ(gm->CurTurn, OTHERTURN);
    engine->Step();
    for (GameObject* slot : gm->MyCard->Children())
        if (slot->ChildCount() > 0) {
            EXPECT_NEAR(slot->Position().y, layoutY, 1e-4f) << "lowered on the computer's turn";
        }
}

TEST_F(HandSpacerTest, TheNextDealUsesTheLayoutsPlaces) {
    EnterTable({SpacedDeal()});
    Attach();
    RunToPlay();
    PlayMine(9);
    LetTheirsPlay();
    engine->RunFor(0.5_s);
    ASSERT_NE(OccupiedX().front(), layout.front());
    // The table goes on to a new deal as after a settlement.
    gm->RestartInit();
    engine->Step();
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(gm->MyCard->GetChild(i)->Position().x, layout[static_cast<std::size_t>(i)], 1e-4f) << i;
}

}  // namespace
