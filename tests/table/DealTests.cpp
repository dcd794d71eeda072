// The shuffle, the deal test, the timed deal and the opening of play.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>

#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct DealTest : TableFixture {};

// Month m's four ids.
std::vector<int> Month(int m) { return {4 * m, 4 * m + 1, 4 * m + 2, 4 * m + 3}; }

}  // namespace

// Shuffles the same table 300 times. Finding 0 to 49 in a sorted copy proves that no id is missing
// or doubled, while gm->table itself keeps its order for the position checks.
TEST_F(DealTest, EveryShuffleIsAPermutationAndNoAcceptedDealHasFourOfAMonthTogether) {
    EnterTable();
    for (int round = 0; round < 300; ++round) {
        gm->CardInit(1);
        std::vector<int> sorted = gm->table;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < kDealtCards; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i);
        auto count = [&](std::initializer_list<int> positions) {
            std::map<int, int> months;
            for (int p : positions) ++months[MonthOf(gm->table[static_cast<std::size_t>(p)])];
            int most = 0;
            for (auto [m, n] : months) most = std::max(most, n);
            return most;
        };
        // The three groups are the floor with the two top deck cards (positions 21 and 20), the
        // opponent's ten places and the local ten. A largest month count below 4 means that no
        // month is complete in any of them.
        ASSERT_LT(count({49, 48, 47, 46, 35, 34, 33, 32, 21, 20}), 4);
        ASSERT_LT(count({45, 44, 43, 42, 41, 31, 30, 29, 28, 27}), 4);
        ASSERT_LT(count({40, 39, 38, 37, 36, 26, 25, 24, 23, 22}), 4);
        EXPECT_EQ(gm->Shake1, static_cast<int>(gm->ShakeCard1.size()));
        EXPECT_EQ(gm->Shake2, static_cast<int>(gm->ShakeCard2.size()));
    }
}

namespace {

// shake1 and shake2 hold month numbers, not ids, for the local and the opponent's hand: cards 8, 9
// and 10 give 2. They are compared only when the deal is accepted.
struct FourCheckCase {
    const char* name;
    Deal deal;
    bool rejected;
    std::vector<int> shake1, shake2;
};

void PrintTo(const FourCheckCase& c, std::ostream* os) {
    *os << "{deal " << ::testing::PrintToString(c.deal) << ", " << (c.rejected ? "rejected" : "accepted")
        << ", Shakes " << IdsText(c.shake1) << " " << IdsText(c.shake2) << "}";
}

// The two deck cases fix the edge of the floor group. Deck {14, 15} lies at positions 21 and 20,
// so with 12 and 13 on the floor month 3 is complete. Deck {14, 0, 15} moves 15 to position 19 and
// leaves three in the group, which is accepted and is no Shake, as only hands have those.
const FourCheckCase kFourCheckCases[] = {
    {"four on the floor", {Month(3), {}, {}, {}}, true, {}, {}},
    {"four in the floor group through the deck top", {{12, 13, 14}, {}, {}, {15}}, true, {}, {}},
    {"floor group ends at position 20", {{12, 13}, {}, {}, {14, 15}}, true, {}, {}},
    {"position 19 is outside the floor group", {{12, 13}, {}, {}, {14, 0, 15}}, false, {}, {}},
    {"four in the local hand", {{}, Month(5), {}, {}}, true, {}, {}},
    {"four in the opponent's hand", {{}, {}, Month(5), {}}, true, {}, {}},
    {"three in each hand", {{}, {0, 1, 2}, {4, 5, 6}, {}}, false, {0}, {1}},
    {"two months of three", {{}, {8, 9, 10, 20, 21, 22}, {}, {}}, false, {2, 5}, {}},
};

// WithParamInterface adds the case to a fixture that already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
struct DealCheck : TableFixture, ::testing::WithParamInterface<FourCheckCase> {};

}  // namespace

TEST_P(DealCheck, DealTestRejectsFourOfAMonthAndRecordsShakes) {
    const FourCheckCase& c = GetParam();
    EnterTable();
    // Replaces the table that EnterTable made, so that the direct call of CheckFour below judges
    // exactly this deal.
    gm->table = c.deal.Table();
    gm->m_Mode = 1;  // no single-game adjustment in this table
    EXPECT_EQ(gm->CheckFour(), c.rejected);
    if (!c.rejected) {
        EXPECT_EQ(gm->ShakeCard1, c.shake1);
        EXPECT_EQ(gm->ShakeCard2, c.shake2);
    }
}

// Case names must still differ once CaseName has dropped spaces and signs, since GoogleTest needs
// unique test names.
INSTANTIATE_TEST_SUITE_P(Table, DealCheck, ::testing::ValuesIn(kFourCheckCases), ByCaseName());

TEST_F(DealTest, EachDealTestRecordsOnlyItsOwnShakes) {
    // Two deal tests on one table, as a rejected shuffle is followed by another.
    EnterTable();
    gm->m_Mode = 1;
    gm->table = Deal{{}, {0, 1, 2}, {4, 5, 6}, {}}.Table();
    ASSERT_FALSE(gm->CheckFour());
    ASSERT_EQ(gm->ShakeCard1, std::vector<int>{0});
    ASSERT_EQ(gm->ShakeCard2, std::vector<int>{1});
    gm->table = Deal{{}, {8, 9, 10, 20, 21, 22}, {}, {}}.Table();
    ASSERT_FALSE(gm->CheckFour());
    // Only the second deal's months may remain. Lists that were not cleared would read 0, 2, 5 for
    // the local hand and still hold 1 for the opponent's.
    EXPECT_EQ(gm->ShakeCard1, (std::vector<int>{2, 5}));
    EXPECT_TRUE(gm->ShakeCard2.empty());
}

TEST_F(DealTest, PlayerFarAheadMayLoseStrongCardsOnlyAboveTheThreshold) {
    EnterTable();
    // Every opponent card of the first batch is weaker than the local card it is paired with.
    Deal d{{}, {0, 8, 28, 40, 41}, {2, 3, 6, 7, 10}, {}};
    // Runs the deal test 50 times for one pair of points and counts the changed places among the
    // opponent's slots 0 to 4, positions 45 to 41. Five places a round make 250 the highest
    // possible count, which the upper bound at the end of the test rests on.
    auto swapped = [&](int gp1, int gp2) {
        int swaps = 0;
        for (int round = 0; round < 50; ++round) {
            // Laid afresh each round, because CheckFour exchanges cards in gm->table itself and
            // the next round would otherwise start from a changed deal.
            gm->table = d.Table();
            gm->m_Mode = 2;
            gm->GamePoint1 = gp1;
            gm->GamePoint2 = gp2;
            gm->CheckFour();
            for (int a = 45; a >= 41; --a)
                if (gm->table[static_cast<std::size_t>(a)] != d.Table()[static_cast<std::size_t>(a)]) ++swaps;
        }
        return swaps;
    };
    EXPECT_EQ(swapped(450, 200), 0);  // exactly 250 ahead
    int some = swapped(451, 200);
    EXPECT_GT(some, 0);
    EXPECT_LT(some, 250);  // each pair is a coin throw, not a certainty
}

namespace {

// Whether the local player counts as far ahead, for points anywhere in an int: the comparison
// must not wrap (the sanitizer build stops at a signed overflow).
struct AheadCase {
    const char* name;
    int gp1, gp2;
    bool ahead;
};

void PrintTo(const AheadCase& c, std::ostream* os) {
    *os << "{points " << c.gp1 << " " << c.gp2 << ", " << (c.ahead ? "far ahead" : "not far ahead") << "}";
}

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// gp1 is the local player's points, gp2 the computer's. The extremes catch a comparison done in
// plain int: gp1 - gp2 for 100 and INT_MIN would be 2147483748, above the largest int 2147483647,
// and gp2 + 250 overflows when gp2 is INT_MAX.
const AheadCase kAheadCases[] = {
    {"exactly 250 ahead", 450, 200, false},
    {"251 ahead", 451, 200, true},
    {"both at the top of the range", 1'000'000'000, 1'000'000'000, false},
    {"both at INT_MAX", kIntMax, kIntMax, false},
    {"computer at INT_MAX", 100, kIntMax, false},
    {"player at INT_MAX", kIntMax, 200, true},
    {"computer at INT_MIN", 100, kIntMin, true},
    {"both at INT_MIN", kIntMin, kIntMin, false},
};

struct DealAhead : TableFixture, ::testing::WithParamInterface<AheadCase> {};

}  // namespace

TEST_P(DealAhead, OnlyAPlayerMoreThan250AheadMayLoseStrongCards) {
    const AheadCase& c = GetParam();
    EnterTable();
    // Every opponent card of the first batch is weaker than the local card it is paired with.
    const std::vector<int> dealt = Deal{{}, {0, 8, 28, 40, 41}, {2, 3, 6, 7, 10}, {}}.Table();
    int swaps = 0;
    for (int round = 0; round < 50; ++round) {
        gm->table = dealt;
        gm->m_Mode = 2;
        gm->GamePoint1 = c.gp1;
        gm->GamePoint2 = c.gp2;
        gm->CheckFour();
        // Counts rounds with any change, so 50 at most. The whole table is compared: for a player
        // not far ahead, no card may move in either hand, on the floor or in the deck.
        swaps += gm->table != dealt;
    }
    if (c.ahead)
        EXPECT_GT(swaps, 0);
    else
        EXPECT_EQ(swaps, 0);
    EXPECT_EQ(gm->GamePoint1, c.gp1) << "the deal only looks at the points";
    EXPECT_EQ(gm->GamePoint2, c.gp2);
}

INSTANTIATE_TEST_SUITE_P(Table, DealAhead, ::testing::ValuesIn(kAheadCases), ByCaseName());

TEST_F(DealTest, DealMovesEveryCardToItsPlaceOnScheduleAndOpensPlay) {
    // Eight different months, so no floor cards gather and each slot ends with one card. The
    // filler puts 48 and 49 at the bottom of the deck, so no bonus card has to be replaced during
    // the opening.
    Deal d{{0, 4, 8, 12, 16, 20, 24, 28}, {}, {}, {}};
    EnterTable({d});
    std::vector<int> table = gm->table;  // after the local hand's sort
    std::map<int, double> faceUp;        // card id -> time its face was first shown
    double dealStart = -1;
    int hook = engine->AddFrameHook([&] {
        // Hooks run at the start of a frame: the deal began in the frame before.
        if (dealStart < 0 && gm->BadakCards().size() == 8) dealStart = engine->Time() - 1.0 / 60;
        for (Card* c : engine->FindObjectsOfType<Card>())
            if (c->cardSprite->sprite == c->Index && !faceUp.count(c->Index)) faceUp[c->Index] = engine->Time() - 1.0 / 60;
    });
    RunToPlay();
    // The hook refers to locals of this test, so it must not outlive them.
    engine->RemoveFrameHook(hook);
    ASSERT_GT(dealStart, 0);
    // The deal begins 2 s after the deck is laid out; faces turn at 5.0 + 0.05 s per floor slot and
    // 4.0 + 0.05 s per hand slot after the deal's start, in the first frame at or after that moment.
    auto onTime = [](double t, double due) { return t > due - 1e-6 && t < due + 1.0 / 60 + 1e-6; };
    // Hand slot 9 is due at 4.45 s and floor slot 7 at 5.35 s, so the whole local hand is open
    // before the first floor card turns at 5.0 s. The check allows one frame of delay, and 1e-6
    // for rounding.
    for (int s = 0; s < 8; ++s) {
        int id = table[static_cast<std::size_t>(FloorPosition(s))];
        ASSERT_TRUE(faceUp.count(id));
        EXPECT_PRED2(onTime, faceUp[id] - dealStart, 5.0 + 0.05 * s) << "floor slot " << s;
        EXPECT_EQ(Slot(s), std::vector<int>{id});
    }
    for (int s = 0; s < 10; ++s) {
        int id = table[static_cast<std::size_t>(MinePosition(s))];
        EXPECT_PRED2(onTime, faceUp[id] - dealStart, 4.0 + 0.05 * s) << "hand slot " << s;
        EXPECT_EQ(Hand(PLAYERTURN)[static_cast<std::size_t>(s)], id);
        EXPECT_EQ(Hand(OTHERTURN)[static_cast<std::size_t>(s)], table[static_cast<std::size_t>(TheirsPosition(s))]);
        EXPECT_FALSE(faceUp.count(table[static_cast<std::size_t>(TheirsPosition(s))])) << "opponent cards stay hidden";
    }
    std::vector<int> mine = Hand(PLAYERTURN);
    EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
    // 50 cards less 8 on the floor and 20 in the hands; the next one to draw lies at position 21.
    EXPECT_EQ(gm->Deck()->ChildCount(), 22);
    EXPECT_EQ(gm->GetDecCard()->Index, table[21]);
    EXPECT_EQ(gm->CardMove, 0);
    EXPECT_FALSE(gm->TimeStop());
    EXPECT_TRUE(gm->MyHint->ActiveSelf());
    EXPECT_EQ(host.spoken.front().text, "Game Start");
    ASSERT_FALSE(host.toasts.empty());
    EXPECT_EQ(host.toasts.front().text, "Game Start");
    EXPECT_EQ(host.toasts.front().x, 0);
    EXPECT_EQ(host.toasts.front().y, 0);
}

// Three cards of month 5 in the opponent's hand make the Shake and show their faces, while card 0
// of the same hand keeps its back. All ten places are named, so the filler cannot add another
// Shake there.
TEST_F(DealTest, ShakeCardsOfTheOpponentAreDealtFaceUp) {
    Deal d{{}, {}, {20, 21, 22, 0, 4, 8, 12, 16, 24, 28}, {}};
    EnterTable({d});
    RunToPlay();
    EXPECT_EQ(gm->Shake2, 1);
    for (int id : {20, 21, 22}) EXPECT_EQ(CardById(id)->cardSprite->sprite, id);
    EXPECT_EQ(CardById(0)->cardSprite->sprite, kCardBack);
}

TEST_F(DealTest, SameMonthFloorCardsGatherOnTheSlotOfTheFirst) {
    // Month 3 in slots 1, 4 and 6; month 7 in slots 2 and 7.
    Deal d{{0, 12, 28, 4, 13, 8, 14, 29}, {}, {}, {}};
    EnterTable({d});
    RunToPlay();
    EXPECT_EQ(Slot(1), (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(Slot(2), (std::vector<int>{28, 29}));
    EXPECT_TRUE(Slot(4).empty());
    EXPECT_TRUE(Slot(6).empty());
    EXPECT_TRUE(Slot(7).empty());
    // The first card of a gathered pile lies on the slot itself and each later one is a further
    // BadakTab away, in order of arrival.
    Vec3 base = gm->BadakSlot(1)->Position();
    for (int k = 0; k < 3; ++k) {
        Vec3 p = CardById(Slot(1)[static_cast<std::size_t>(k)])->gameObject()->Position();
        EXPECT_NEAR(p.x, base.x + GameManager::BadakTab.x * static_cast<float>(k), 1e-4);
        EXPECT_NEAR(p.y, base.y + GameManager::BadakTab.y * static_cast<float>(k), 1e-4);
    }
}

TEST_F(DealTest, BonusCardsOnTheOpeningFloorGoToTheSideToMoveAndAreReplaced) {
    // Both bonus cards on the floor; the first replacement is month 0 like slot 0's card.
    Deal d{{48, 16, 20, 49, 24, 28, 32, 36}, {}, {}, {1, 40}};
    EnterTable({d});
    RunToPlay();
    std::vector<int> skins = Row(PLAYERTURN, 3);
    std::sort(skins.begin(), skins.end());
    EXPECT_EQ(skins, (std::vector<int>{48, 49}));
    EXPECT_TRUE(Row(OTHERTURN, 3).empty()) << "no Skin is taken for an opening bonus card";
    // The two top deck cards, 1 and 40, take the places of 48 and 49, so the floor still has eight
    // cards and the deck falls from 22 to 20.
    std::vector<int> floor = FloorIds();
    std::sort(floor.begin(), floor.end());
    EXPECT_EQ(floor, (std::vector<int>{1, 16, 20, 24, 28, 32, 36, 40}));
    EXPECT_EQ(gm->Deck()->ChildCount(), 20);
    EXPECT_EQ(gm->CardMove, 0);
    for (int id : {48, 49}) EXPECT_EQ(CardById(id)->cardStatus, FINISHED);
}

// Slot 0 goes from 48 to 49 to 0: the first replacement is itself a bonus card and needs another
// draw. Both bonus cards must end in the player's row 3, with eight cards still on the floor.
TEST_F(DealTest, BonusCardDrawnAsTheReplacementOfTheOtherIsReplacedInTurn) {
    Deal d{{48, 16, 20, 24, 28, 32, 36, 40}, {}, {}, {49, 0}};
    EnterTable({d});
    RunToPlay();
    std::vector<int> skins = Row(PLAYERTURN, 3);
    std::sort(skins.begin(), skins.end());
    EXPECT_EQ(skins, (std::vector<int>{48, 49}));
    EXPECT_EQ(Slot(0), std::vector<int>{0});
    EXPECT_EQ(gm->BadakCards().size(), 8u);
}

TEST_F(DealTest, HintsMarkBonusCardsAndCardsWithAMatch) {
    // Local hand (sorted): 1 matches floor card 0; 5 has no match; 48 is a bonus card.
    Deal d{{0, 16, 20, 24, 28, 32, 36, 40}, {1, 5, 9, 13, 44, 45, 46, 47, 48, 29}, {}, {}};
    EnterTable({d});
    RunToPlay();
    // Sorted, the hand reads 1, 5, 9, 13, 29 and 44 to 48. The floor has months 0 and 4 to 10, so
    // only 1, 29 and 48 are to be marked, at hint children 0, 4 and 9.
    std::vector<int> hand = Hand(PLAYERTURN);
    for (int i = 0; i < 10; ++i) {
        int id = hand[static_cast<std::size_t>(i)];
        bool playable = IsBonusCard(id) || MonthOf(id) == 0 || MonthOf(id) == 7;
        EXPECT_EQ(gm->MyHint->GetChild(i)->GetComponent<SpriteRenderer>()->sprite,
                  playable ? kPicHintPlayable : kPicHintNone)
            << "card " << id;
    }
    // Turning hints off must both hide the parent object and reset all ten pictures, so that no
    // old mark is left on a slot.
    gm->Hint(false);
    EXPECT_FALSE(gm->MyHint->ActiveSelf());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(gm->MyHint->GetChild(i)->GetComponent<SpriteRenderer>()->sprite, kPicHintNone);
}
