// The computer's choice of the card to play.
#include <gtest/gtest.h>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct ComputerCardTest : FlowFixture {};

// The computer's cards in deal are listed in slot order, and slot is the place it must choose,
// counted from 0. playerHasSkins moves the first card of the deck to the player's Skins, so such a
// case needs a deck that is not empty.
struct CardChoiceCase {
    const char* name;
    Deal deal;
    bool playerHasSkins;
    int slot;
};

void PrintTo(const CardChoiceCase& c, std::ostream* os) {
    *os << "{deal " << ::testing::PrintToString(c.deal) << (c.playerHasSkins ? ", the player has a Skin" : "")
        << ", slot " << c.slot << "}";
}

std::vector<CardChoiceCase> CardChoiceCases() {
    const Ids firstCards = {0, 4, 8, 12, 16, 20, 24, 28};       // months 0..7
    const Ids ribbonsFirst = {1, 4, 9, 12, 16, 20, 24, 29};     // months 0..7, no Light
    const Ids ribbonsAndMonth10 = {1, 4, 9, 12, 16, 20, 24, 42};
    // Only 17 (slot 4) has a month on the floor; 48 waits in slot 0.
    const Ids bonusAndOneMatch = {48, 32, 36, 40, 17, 37, 41, 44, 45, 33};
    // 17 (slot 1) and 41 (slot 2, kind 10) capture; the bonus card lies in slot 5.
    const Ids doubleSkinBeforeBonus = {29, 17, 41, 28, 32, 48, 33, 36, 37, 44};
    // The same ten cards as above in another order: 48 stays in slot 5 while 41 moves from slot 2
    // to slot 7, so only the slot order can change the choice.
    const Ids bonusBeforeDoubleSkin = {29, 17, 28, 32, 33, 48, 36, 41, 37, 44};
    // No card of a floor month. 18 (slot 2) and 16 (slot 7) are month 4; 20 in slot 0 has kind 0.
    const Ids pairOfMonth4 = {20, 33, 18, 36, 40, 44, 28, 16, 1, 9};
    // None of the computer's cards in the lists for the pair of month 4 is of month 1, 3 or 6, so
    // nothing captures and the pair rule can decide.
    const Ids month1And3And6 = {4, 5, 6, 12, 13, 14, 24, 25};
    // The same pair of month 4 (slots 2 and 7), and the bonus card 48 in slot 9.
    const Ids pairAndABonus = {20, 33, 18, 36, 40, 44, 28, 16, 1, 48};
    // All ten cards are listed, so none of month 4 (16 to 19) can be in this hand. Putting 19 in
    // place of 29, as one case below does, is enough to switch the pair rule off.
    const Ids playerWithoutMonth4 = {0, 2, 7, 8, 10, 15, 21, 22, 26, 29};
    // Single Skins of months 0..8 and 3 (month 0 again), with the animal 20 (kind 0) in slot 5.
    const Ids skinsAndAnAnimal = {2, 6, 10, 14, 18, 20, 26, 30, 34, 3};
    const Ids skinsAndABonus = {2, 6, 10, 14, 18, 20, 48, 30, 34, 3};
    const Ids months9To11 = {36, 37, 38, 40, 41, 42, 44, 45};
    // 32 (slot 1) and 34 (slot 3) are month 8; nothing captures.
    const Ids kukjinPair = {21, 32, 6, 34, 10, 14, 18, 26, 30, 45};
    // When a matching double Skin and a bonus card both qualify, the lower slot wins: 41 in slot 2
    // beats 48 in slot 5, and 48 in slot 5 beats 41 in slot 7. A pair comes before a bonus card
    // only while the player has no Skin; with one, the answer moves from slot 2 to slot 9. In the
    // last case 32 and 34 are the pair, and 34 in slot 3 is played although 32 lies in a lower
    // slot.
    return {
        {"the matching card before a bonus card while the player has no Skin",
         {firstCards, {}, bonusAndOneMatch, {}}, false, 4},
        {"the bonus card first once the player has a Skin", {firstCards, {}, bonusAndOneMatch, {2}}, true, 0},
        {"a matching double Skin in a lower slot than the bonus card",
         {ribbonsAndMonth10, {}, doubleSkinBeforeBonus, {2}}, true, 2},
        {"the bonus card in a lower slot than a matching double Skin",
         {ribbonsAndMonth10, {}, bonusBeforeDoubleSkin, {2}}, true, 5},
        {"a matching Light over a matching single Skin",
         {ribbonsFirst, {}, {32, 18, 33, 36, 37, 0, 40, 44, 45, 41}, {}}, false, 5},
        {"a matching double Skin at once, though a Light also matches",
         {ribbonsAndMonth10, {}, {0, 33, 36, 41, 32, 37, 44, 45, 28, 30}, {}}, false, 3},
        {"one of a pair the player cannot take back, before a lower kind code",
         {month1And3And6, {0, 2, 7, 8, 10, 15, 21, 22, 26, 29}, pairOfMonth4, {}}, false, 2},
        {"one of a pair before a later bonus card while the player has no Skin",
         {month1And3And6, playerWithoutMonth4, pairAndABonus, {3}}, false, 2},
        {"the bonus card before an earlier pair once the player has a Skin, though nothing captures",
         {month1And3And6, playerWithoutMonth4, pairAndABonus, {3}}, true, 9},
        {"no pair rule when the player holds the month: the lowest kind code, lowest slot",
         {month1And3And6, {0, 2, 7, 8, 10, 15, 21, 22, 26, 19}, pairOfMonth4, {}}, false, 0},
        {"the animal of lowest kind code when no rule applies",
         {months9To11, {1}, skinsAndAnAnimal, {}}, false, 5},
        {"a bonus card when nothing captures, Skins or not", {months9To11, {1}, skinsAndABonus, {}}, false, 6},
        {"the Kukjin is never given away by the pair rule",
         {{0, 1, 3, 36, 37, 38, 40, 41}, {2, 4, 5, 8, 9, 12, 13, 16, 17, 20}, kukjinPair, {}}, false, 3},
    };
}

struct ComputerCardChoice : FlowFixture, ::testing::WithParamInterface<CardChoiceCase> {};

}  // namespace

TEST_P(ComputerCardChoice, CardChoiceFollowsTheFixedRule) {
    const CardChoiceCase& c = GetParam();
    Open(c.deal);
    ASSERT_EQ(Hand(OTHERTURN), c.deal.theirs);
    if (c.playerHasSkins) Place(PLAYERTURN, 3, {c.deal.deck.front()});
    // Open left the local player to move, so the computer has not picked a card by itself and can
    // be asked directly.
    EXPECT_EQ(Other::GetI()->GameAICard(), c.slot);
}

INSTANTIATE_TEST_SUITE_P(Flow, ComputerCardChoice, ::testing::ValuesIn(CardChoiceCases()), ByCaseName());

TEST_F(ComputerCardTest, ComputerPlaysItsChoiceASecondAfterThePick) {
    // 18 and 16 are the computer's pair of month 4; the player holds no month 4.
    Open({{4, 5, 6, 12, 13, 14, 24, 25}, {0, 2, 7, 8, 10, 15, 21, 22, 26, 29},
          {20, 33, 18, 36, 40, 44, 28, 16, 1, 9}, {}},
         OTHERTURN);
    // One frame is enough for the pick. The 18 in slot 2 is the first card of the pair, 16 lying
    // in slot 7.
    engine->Step();
    ASSERT_NE(gm->TouchedCard, nullptr);
    EXPECT_EQ(gm->TouchedCard->Index, 18);
    EXPECT_FALSE(gm->TouchedCard->isCanTouch);
    EXPECT_EQ(Other::GetI()->CardCount, 9);
    EXPECT_TRUE(gm->TimeStop());
    double picked = engine->Time();
    Card* played = gm->TouchedCard;
    ASSERT_TRUE(RunUntil([&] { return played->cardSprite->sprite == 18; }, 3_s));
    // The time is read at whole frames, so it may be one frame off; the 1e-6 takes up rounding.
    EXPECT_NEAR(engine->Time() - picked, 1.0, kFrame + 1e-6) << "the card turns over as it is played";
    LetTheirsPlay();
    EXPECT_EQ(Hand(OTHERTURN).size(), 9u);
    EXPECT_EQ(CardById(18)->Holder()->Parent(), gm->Badak);
}
