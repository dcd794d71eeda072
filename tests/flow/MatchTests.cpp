// Playing a card and matching it by month: pairs, the card choice, equal cards, four of a month,
// the Buck and its ladder, three Bucks.
#include <gtest/gtest.h>

#include <limits>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// These tests lay out a known deal, play a turn through the fixture and compare the rows, floor
// slots, points, chat and speech with worked-out results. A deal names the floor, the local hand,
// the computer's hand and the top of the deck, in that order. A turn uses two cards, the one from
// the hand and then the next of the deck, so the order of the deck decides which side turns up
// what. The larger groups run one test body over a table of cases, whose PrintTo gives the failing
// case in readable form.
struct MatchTest : FlowFixture {};

// Months 0..7 on the floor, one card each (Lights and animals).
const Ids kFirstCards = {0, 4, 8, 12, 16, 20, 24, 28};

constexpr int kTop = 1'000'000'000;  // the top of the game points' range
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

}  // namespace

// Cards go by month in fours, so 1 belongs with 0 in month 0, while 33 is in month 8, which has no
// card on this floor. Rows 0 to 3 hold Lights, animals, ribbons and Skins, which is why the pair
// splits: 0 goes to row 0 and 1 to row 2.
TEST_F(MatchTest, HandCardPairsWithAFloorCardAndBothGoToTheirRows) {
    Open({kFirstCards, {1}, {}, {33}});
    PlayMine(1);
    EXPECT_EQ(Row(PLAYERTURN, 0), Ids{0});
    EXPECT_EQ(Row(PLAYERTURN, 2), Ids{1});
    EXPECT_TRUE(Row(PLAYERTURN, 1).empty());
    EXPECT_TRUE(Row(PLAYERTURN, 3).empty());
    // Slot 0 ends empty although 33 went to slot 8. The pair is still lying on slot 0 when the
    // deck card looks for a place, and it is gathered afterwards. A Buck depends on the same
    // order.
    EXPECT_TRUE(Slot(0).empty());
    EXPECT_EQ(CardById(0)->cardStatus, FINISHED);
    EXPECT_EQ(CardById(1)->cardStatus, FINISHED);
    // The deck card found no month: it lies on the first empty slot, still a deck card.
    EXPECT_EQ(Slot(8), Ids{33});
    EXPECT_EQ(CardById(33)->cardStatus, NONE);
    EXPECT_EQ(CardById(33)->cardType, DECCARD);
    EXPECT_EQ(FloorIds(), (Ids{4, 8, 12, 16, 20, 24, 28, 33}));
    EXPECT_TRUE(Row(OTHERTURN, 3).empty());
}

TEST_F(MatchTest, ChoiceShowsTheSecondCardFirstAndOkTakesIt) {
    // Slot 0 holds 0 (a Light) and then 2 (a Skin): the local card 1 must choose.
    Open({{0, 4, 2, 12, 16, 20, 24, 28}, {1}, {}, {33}});
    // The third floor card, 2, shares month 0 with 0 and so joins slot 0 instead of opening a slot
    // of its own. Without this stack there would be nothing to choose.
    ASSERT_EQ(Slot(0), (Ids{0, 2}));
    Tap(1);
    ASSERT_TRUE(RunUntil([&] { return Shown<DialogControllerSelect>() != nullptr; }, 5_s));
    auto* select = Shown<DialogControllerSelect>();
    EXPECT_EQ(select->Data->Title, "-  Select Card -");
    EXPECT_EQ(select->Data->Message, "");
    // The pictures stand in the reverse order of the slot. OK means the first picture, so it takes
    // 2, the second card of the slot, and leaves 0.
    EXPECT_EQ(gm->SelectCard1->sprite, 2) << "the first picture is the slot's second card";
    EXPECT_EQ(gm->SelectCard2->sprite, 0);
    ASSERT_TRUE(gm->QuestionOnScreen());
    EXPECT_STREQ(gm->QuestionOnScreen()->window, "DialogSelect");
    EXPECT_EQ(gm->Dialog(), 1) << "the question holds card play";
    EXPECT_FALSE(gm->TimeStop()) << "the turn timer runs while the player chooses";
    EXPECT_EQ(SpokenCount("Select Card"), 1);
    // The log is captured from here on, so it has to start before the press whose line is looked
    // for.
    LogLines log;
    ASSERT_TRUE(Press(true));
    EXPECT_TRUE(log.Has("OK Pressed"));
    FinishMyTurn();
    // The single digit 1 stands for OK on the hand card's question. The deck card 33 met no choice
    // and adds nothing.
    EXPECT_EQ(gm->Choices().SelectCode(), 1);
    EXPECT_EQ(Row(PLAYERTURN, 3), Ids{2});
    EXPECT_EQ(Row(PLAYERTURN, 2), Ids{1});
    EXPECT_TRUE(Row(PLAYERTURN, 0).empty());
    EXPECT_EQ(Slot(0), Ids{0});
}

namespace {

struct ChoiceCase {
    const char* name;
    Deal deal;
    std::vector<bool> answers;  // hand card's question first
    // The ones digit is the hand card's answer and the tens digit the deck card's: 1 for OK, 2 for
    // Cancel, 0 when nothing was asked. Cancel for the hand card and OK for the deck card give 2 +
    // 10 = 12.
    int code;
    // What the local rows and the first two floor slots hold once the turn is over.
    Ids lights, animals, ribbons, skins, slot0, slot1;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << "{deal " << ::testing::PrintToString(c.deal) << ", answers " << AnswersText(c.answers) << ", code "
        << c.code << ", rows " << IdsText(c.lights) << " " << IdsText(c.animals) << " " << IdsText(c.ribbons) << " "
        << IdsText(c.skins) << ", slots " << IdsText(c.slot0) << " " << IdsText(c.slot1) << "}";
}

std::vector<ChoiceCase> ChoiceCases() {
    // 0 and 2 share slot 0; 4 and 6 share slot 1 when 6 is dealt.
    const Deal twoChoices{{0, 4, 2, 6, 16, 20, 24, 28}, {1}, {}, {5}};
    // In the last case 1 pairs with the lone 0 unasked, and the deck's 5 then meets 4 and 6 on
    // slot 1. Cancel takes the slot's first card, 4, and leaves 6. The one answer belongs to the
    // deck card, hence code 20 and not 2.
    return {
        {"hand card OK", {{0, 4, 2, 12, 16, 20, 24, 28}, {1}, {}, {33}}, {true}, 1, {}, {}, {1}, {2}, {0}, {4}},
        {"hand card Cancel", {{0, 4, 2, 12, 16, 20, 24, 28}, {1}, {}, {33}}, {false}, 2, {0}, {}, {1}, {}, {2}, {4}},
        {"hand Cancel, deck OK", twoChoices, {false, true}, 12, {0}, {}, {1, 5}, {6}, {2}, {4}},
        {"hand OK, deck OK", twoChoices, {true, true}, 11, {}, {}, {1, 5}, {2, 6}, {0}, {4}},
        {"deck card only, Cancel", {{0, 4, 8, 6, 16, 20, 24, 28}, {1}, {}, {5}}, {false}, 20, {0}, {4}, {1, 5}, {}, {}, {6}},
    };
}

struct MatchChoice : FlowFixture, ::testing::WithParamInterface<ChoiceCase> {};

}  // namespace

TEST_P(MatchChoice, ChoiceAnswersAreRecordedAsOneDigitPerCard) {
    const ChoiceCase& c = GetParam();
    Open(c.deal);
    // The answers are used up in the order the questions come, so their number has to fit the
    // questions the deal raises.
    PlayMine(1, c.answers);
    EXPECT_EQ(gm->Choices().SelectCode(), c.code) << "the code the move carries to the peer";
    EXPECT_EQ(Row(PLAYERTURN, 0), c.lights);
    EXPECT_EQ(Row(PLAYERTURN, 1), c.animals);
    EXPECT_EQ(Row(PLAYERTURN, 2), c.ribbons);
    EXPECT_EQ(Row(PLAYERTURN, 3), c.skins);
    EXPECT_EQ(Slot(0), c.slot0);
    EXPECT_EQ(Slot(1), c.slot1);
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchChoice, ::testing::ValuesIn(ChoiceCases()), ByCaseName());

TEST_F(MatchTest, TwoFloorCardsOfEqualValueAreTakenWithoutAQuestion) {
    // Two single Skins of month 0 in slot 0: the one dealt first is taken.
    Open({{2, 4, 3, 12, 16, 20, 24, 28}, {1}, {}, {33}});
    ASSERT_EQ(Slot(0), (Ids{2, 3}));
    bool asked = false;
    // The hook looks on each frame, because PlayMine runs the whole turn and a question could have
    // opened and closed before it returns. It holds a reference to the local flag, so it is
    // removed before the test ends.
    int hook = engine->AddFrameHook([&] { asked |= Shown<DialogControllerSelect>() != nullptr; });
    PlayMine(1);
    engine->RemoveFrameHook(hook);
    EXPECT_FALSE(asked);
    // Code 0 means that no choice was made, so the automatic pick leaves no digit in the move.
    EXPECT_EQ(gm->Choices().SelectCode(), 0);
    EXPECT_EQ(Row(PLAYERTURN, 3), Ids{2});
    EXPECT_EQ(Row(PLAYERTURN, 2), Ids{1});
    EXPECT_EQ(Slot(0), Ids{3});
}

namespace {

struct TakeCase {
    const char* name;
    int first, second;  // slot 0 in this order
    // The card of slot 0 that goes with the computer's 7, and the one that stays on the floor.
    int taken, left;
};

void PrintTo(const TakeCase& c, std::ostream* os) {
    *os << "{slot 0 " << c.first << " then " << c.second << ", taken " << c.taken << ", left " << c.left << "}";
}

// In both cases the card with the higher kind code is taken. The two orders show that the position
// in the slot does not decide: 6 is taken from second place and 5 from first.
const TakeCase kTakeCases[] = {
    {"animal (kind 3) before a Skin (kind 6): the Skin", 4, 6, 6, 4},
    {"ribbon (kind 4) before an animal (kind 3): the ribbon", 5, 4, 5, 4},
};

struct MatchComputerTake : FlowFixture, ::testing::WithParamInterface<TakeCase> {};

}  // namespace

TEST_P(MatchComputerTake, ComputerTakesTheSecondCardOnlyWhenTheFirstHasTheLowerKindCode) {
    const TakeCase& c = GetParam();
    // The computer's only card of a floor month is 7 (month 1).
    Open({{c.first, 36, c.second, 40, 44, 37, 42, 46}, {}, {7, 0, 8, 12, 16, 20, 24, 28, 1, 17}, {33}}, OTHERTURN);
    // The other floor cards are of months 9, 10 and 11, and the deck's 33 is of month 8. Playing 7
    // is therefore the one move that takes anything, and slot 0 is where it happens.
    ASSERT_EQ(Slot(0), (Ids{c.first, c.second}));
    bool asked = false;
    int hook = engine->AddFrameHook([&] { asked |= Shown<DialogControllerSelect>() != nullptr; });
    LetTheirsPlay();
    engine->RemoveFrameHook(hook);
    EXPECT_EQ(Slot(0), Ids{c.left});
    // The row follows from the level of the taken card: 6 goes to the Skins and 5 to the ribbons.
    // Membership is checked instead of equality because 6 shares its row with 7.
    Ids takenRow = Row(OTHERTURN, RowForLevel(kCardLevel[static_cast<std::size_t>(c.taken)]));
    EXPECT_NE(std::find(takenRow.begin(), takenRow.end(), c.taken), takenRow.end());
    Ids skins = Row(OTHERTURN, 3);
    EXPECT_NE(std::find(skins.begin(), skins.end(), 7), skins.end());
    EXPECT_FALSE(asked) << "nothing is asked for the computer";
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchComputerTake, ::testing::ValuesIn(kTakeCases), ByCaseName());

namespace {

struct FourCase {
    const char* name;
    Deal deal;
    // The card the local player plays; the answers after it are for the questions of that same
    // turn.
    int card;
    std::vector<bool> answers;
};

void PrintTo(const FourCase& c, std::ostream* os) {
    *os << "{deal " << ::testing::PrintToString(c.deal) << ", card " << c.card << ", answers "
        << AnswersText(c.answers) << "}";
}

std::vector<FourCase> FourCases() {
    // The computer moves first and pairs 7 with the 6 on the floor; then the local side gathers
    // month 3 (12, 13, 14, 15) on slot 1 and takes the computer's last Skin, 7.
    const Ids theirs = {7, 0, 8, 16, 20, 24, 28, 32, 1, 17};
    // The computer's turn draws 33, so the second deck card is the local one. In the first case 15
    // lands on 12, 13 and 14 from the hand. In the second the hand's 2 finds no month and the
    // deck's 15 completes it. In the third 14 chooses between 12 and 13, but the deck's 15 makes
    // four, so all of them are taken whatever the answer was.
    return {
        {"hand card on three", {{6, 12, 40, 13, 44, 14, 36, 45}, {15}, theirs, {33, 2}}, 15, {}},
        {"deck card on three", {{6, 12, 40, 13, 44, 14, 36, 45}, {2}, theirs, {33, 15}}, 2, {}},
        {"deck card after a choice", {{6, 12, 40, 13, 44, 37, 36, 45}, {14}, theirs, {33, 15}}, 14, {true}},
    };
}

struct MatchFourOfAMonth : FlowFixture, ::testing::WithParamInterface<FourCase> {};

}  // namespace

TEST_P(MatchFourOfAMonth, FourthCardOfAMonthTakesAllFourAndOneSkinFromTheOpponent) {
    const FourCase& c = GetParam();
    Open(c.deal, OTHERTURN);
    LetTheirsPlay();
    // The computer must own Skins before the local turn, or there would be none to hand over. Its
    // row going from 6 and 7 to 6 alone is what shows the penalty.
    ASSERT_EQ(Row(OTHERTURN, 3), (Ids{6, 7}));
    // Speech is counted as a difference, because the computer's turn has already been played and
    // may have spoken too.
    int good = SpokenCount("good");
    PlayMine(c.card, c.answers);
    EXPECT_EQ(Row(PLAYERTURN, 1), Ids{12});
    EXPECT_EQ(Row(PLAYERTURN, 2), Ids{13});
    // 14 and 15 come from the month itself and 7 from the computer's row; 12 and 13 went to the
    // animals and ribbons.
    EXPECT_EQ(Row(PLAYERTURN, 3), (Ids{7, 14, 15}));
    EXPECT_EQ(Row(OTHERTURN, 3), Ids{6});
    EXPECT_TRUE(Slot(1).empty());
    EXPECT_EQ(SpokenCount("good"), good + 1);
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchFourOfAMonth, ::testing::ValuesIn(FourCases()), ByCaseName());

namespace {

struct FirstBuckCase {
    const char* name;
    TurnType side;
    int gp1, gp2;
    // Both sides' points once the payment has been made and brought into range.
    int gp1After, gp2After;
    std::string line;
    int guardedAfter;  // the guarded-game count, 2 before
};

void PrintTo(const FirstBuckCase& c, std::ostream* os) {
    *os << "{" << TurnName(c.side) << ", points " << c.gp1 << " " << c.gp2 << " -> " << c.gp1After << " "
        << c.gp2After << ", line " << ::testing::PrintToString(c.line) << ", guarded " << c.guardedAfter << "}";
}

// Both totals are first brought into 0..10^9. The payment is then 50, cut to what the loser has
// above 10 and to the room the winner has below the top. With 30 against 35 it is 35 - 10 = 25,
// giving 55 and 10. With the winner 20 below the top it is 20, giving the top and 180. The chat
// line says +50 even when less is paid. A Buck of the local player lowers the guarded count by
// one; the computer's leaves it.
const FirstBuckCase kFirstBuckCases[] = {
    {"local player", PLAYERTURN, 100, 200, 150, 150, "#Player : 1st Buck +50", 1},
    {"capped by the loser's points above 10", PLAYERTURN, 30, 35, 55, 10, "#Player : 1st Buck +50", 1},
    {"computer", OTHERTURN, 100, 200, 50, 250, "#Android : 1st Buck +50", 2},
    {"loser below 10 pays nothing and is raised to 10", PLAYERTURN, 100, 5, 100, 10, "#Player : 1st Buck +50", 1},
    // Points nobody clamped: the payment neither wraps nor leaves the range 0..10^9.
    {"winner at INT_MAX comes back to the top", PLAYERTURN, kIntMax, 200, kTop, 200, "#Player : 1st Buck +50", 1},
    {"winner near the top takes what is left", PLAYERTURN, kTop - 20, 200, kTop, 180, "#Player : 1st Buck +50", 1},
    {"loser at INT_MIN keeps 10", OTHERTURN, kIntMin, 200, 10, 200, "#Android : 1st Buck +50", 2},
    {"computer at INT_MAX against a player at INT_MAX", OTHERTURN, kIntMax, kIntMax, kTop, kTop,
     "#Android : 1st Buck +50", 2},
};

struct MatchFirstBuck : FlowFixture, ::testing::WithParamInterface<FirstBuckCase> {};

}  // namespace

TEST_P(MatchFirstBuck, BuckOnTheFirstTurnLeavesThreeOnTheFloorAndPaysFifty) {
    const FirstBuckCase& c = GetParam();
    // 1 pairs with 0 on the floor, and the deck card 2 is the third card of month 0.
    if (c.side == PLAYERTURN)
        Open({kFirstCards, {1}, {}, {2}});
    else
        Open({kFirstCards, {}, {1, 32, 33, 36, 37, 40, 41, 44, 45, 48}, {2}}, OTHERTURN);
    // The points are set after Open, because entering the table loads them from the preferences
    // and would overwrite earlier values.
    gm->GamePoint1 = c.gp1;
    gm->GamePoint2 = c.gp2;
    gm->GameTotal1 = 2;
    if (c.side == PLAYERTURN)
        PlayMine(1);
    else
        LetTheirsPlay();
    EXPECT_EQ(Slot(0), (Ids{0, 1, 2}));
    // A Buck gathers nothing: the played pair stays with the third card, and none of the three is
    // marked FINISHED.
    for (int id : {0, 1, 2}) EXPECT_EQ(CardById(id)->cardStatus, NONE) << id;
    for (int row = 0; row < 4; ++row) EXPECT_TRUE(Row(c.side, row).empty()) << row;
    EXPECT_EQ(c.side == PLAYERTURN ? gm->Buck1 : gm->Buck2, 1);
    EXPECT_EQ(gm->GamePoint1, c.gp1After);
    EXPECT_EQ(gm->GamePoint2, c.gp2After);
    // The payment is stored as soon as the Buck happens, without waiting for a settlement.
    EXPECT_EQ(prefs.GetInt("GamePoint1"), c.gp1After);
    EXPECT_EQ(prefs.GetInt("GamePoint2"), c.gp2After);
    EXPECT_EQ(gm->GameTotal1, c.guardedAfter);
    EXPECT_NE(gm->ChatText().find(c.line), std::string::npos) << gm->ChatText();
    EXPECT_EQ(SpokenCount("good"), 1);
    // The Buck pays in the middle of the game and does not end it.
    EXPECT_EQ(settles, 0);
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchFirstBuck, ::testing::ValuesIn(kFirstBuckCases), ByCaseName());

namespace {
// Turn 1: the local 33 and the deck's 37 find nothing; the computer pairs 34 with 33 and turns up
// 41. Turn 2: the local 1 pairs with 0 and the deck's 2 is a Buck with 8 cards in the hand.
Deal SecondTurnBuck(Ids mine) {
    // The two cards that the script plays are put before the caller's extra ones. Naming 47 in the
    // deck keeps it out of both hands, so extras of 44, 45 and 46 make exactly three of month 11.
    mine.insert(mine.begin(), {1, 33});
    return {kFirstCards, mine, {5, 9, 13, 17, 21, 25, 29, 34, 38, 42}, {37, 41, 2, 47}};
}

struct LadderCase {
    const char* name;
    // Written into the counter between the turns, in place of really playing the earlier Bucks.
    int bucksBefore;
    int gp1After, gp2After;
    std::string line;    // empty: no line
    std::string spoken;  // what the Buck says
};

void PrintTo(const LadderCase& c, std::ostream* os) {
    *os << "{Bucks before " << c.bucksBefore << ", points after " << c.gp1After << " " << c.gp2After << ", line "
        << ::testing::PrintToString(c.line) << ", says " << ::testing::PrintToString(c.spoken) << "}";
}

// The same Buck differs by its number and turn. As the first one on turn 2 it pays nothing and
// says "bad", where on turn 1 it would have paid 50. As the second on turn 2 it pays 100, so 100
// and 200 become 200 and 100.
const LadderCase kLadderCases[] = {
    {"first Buck on the second turn", 0, 100, 200, "", "bad"},
    {"second Buck on the second turn", 1, 200, 100, "#Player : 2st Buck +100", "good"},
};

struct MatchBuckLadder : FlowFixture, ::testing::WithParamInterface<LadderCase> {};

struct ThreeBucksCase {
    const char* name;
    // Extra cards for the local hand, besides the 1 and 33 that are always there.
    Ids mine;
    int shakes;
    // Three Bucks are worth 5; one Shake doubles that to 10.
    int amount;
    std::string text;
};

void PrintTo(const ThreeBucksCase& c, std::ostream* os) {
    *os << "{mine " << IdsText(c.mine) << ", Shakes " << c.shakes << ", amount " << c.amount << ", text "
        << ::testing::PrintToString(c.text) << "}";
}

const ThreeBucksCase kThreeBucksCases[] = {
    {"no Shake", {}, 0, 5, " Score = 5\n GPoint = 5  ( 3 Buck )\n"},
    {"one Shake", {44, 45, 46}, 1, 10, " Score = 5\n Shake = 10 (x2)\n GPoint = 10  ( 3 Buck )\n"},
};

struct MatchThreeBucks : FlowFixture, ::testing::WithParamInterface<ThreeBucksCase> {};

}  // namespace

TEST_P(MatchBuckLadder, LaterBucksPayOnlyOnTheLadder) {
    const LadderCase& c = GetParam();
    Open(SecondTurnBuck({}));
    // The deck is scripted for this order of moves. One turn more or less would give the local
    // player's 2 to the other side, and no Buck would follow.
    PlayMine(33);
    LetTheirsPlay();
    ASSERT_EQ(Row(OTHERTURN, 2), Ids{33}) << "the computer took 33 with 34";
    ASSERT_EQ(Row(OTHERTURN, 3), Ids{34});
    gm->Buck1 = c.bucksBefore;
    int said = SpokenCount(c.spoken);
    PlayMine(1);
    EXPECT_EQ(Slot(0), (Ids{0, 1, 2}));
    EXPECT_EQ(gm->Buck1, c.bucksBefore + 1);
    EXPECT_EQ(gm->GamePoint1, c.gp1After);
    EXPECT_EQ(gm->GamePoint2, c.gp2After);
    // Without a payment the chat must not mention a Buck at all, not even with another amount.
    if (c.line.empty())
        EXPECT_EQ(gm->ChatText().find("Buck"), std::string::npos) << gm->ChatText();
    else
        EXPECT_NE(gm->ChatText().find(c.line), std::string::npos) << gm->ChatText();
    EXPECT_EQ(SpokenCount(c.spoken), said + 1);
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchBuckLadder, ::testing::ValuesIn(kLadderCases), ByCaseName());

TEST_P(MatchThreeBucks, ThreeBucksEndTheGameWithFiveTimesTheShakes) {
    const ThreeBucksCase& c = GetParam();
    Open(SecondTurnBuck(c.mine));
    // The Shake is already counted when the deal is done, before a card is played.
    ASSERT_EQ(gm->Shake1, c.shakes);
    PlayMine(33);
    LetTheirsPlay();
    // Two Bucks are on record before the move, so the one that 1 and 2 make is the third.
    gm->Buck1 = 2;
    int good = SpokenCount("good");
    PlayMine(1);
    // This has to stop the test on failure, since the next line reads the last element of the
    // settlement list.
    ASSERT_EQ(settles, 1);
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.reason, "three_bucks");
    EXPECT_EQ(r.side, PLAYERTURN);
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(r.paid, c.amount);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(gm->GamePoint1, 100 + c.amount);
    EXPECT_EQ(gm->GamePoint2, 200 - c.amount);
    // The whole chat is compared, so a ladder line for the third Buck would fail here as well.
    EXPECT_EQ(gm->ChatText(), "\n #Player : " + c.text);
    // The third Buck itself pays nothing: it only speaks.
    EXPECT_EQ(SpokenCount("good"), good + 1);
}

INSTANTIATE_TEST_SUITE_P(Flow, MatchThreeBucks, ::testing::ValuesIn(kThreeBucksCases), ByCaseName());
