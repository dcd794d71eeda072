// Captures: the Kukjin both ways, bonus cards from a hand and from the deck, the Skin taken from
// the opponent on each of its events, the sweep.
#include <gtest/gtest.h>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct CaptureTest : FlowFixture {};

// One card of each month from 0 to 7, a month being the card number divided by four (28 / 4 = 7).
// A card of months 8 to 11 finds no partner here as play opens, which keeps stray captures out of
// the tests that use this floor.
const Ids kFirstCards = {0, 4, 8, 12, 16, 20, 24, 28};
// Ribbons of months 0..6 and 33 (month 8), the Kukjin's month.
const Ids kKukjinFloor = {33, 1, 5, 9, 13, 17, 21, 25};

bool Contains(const Ids& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// skins and animals are how many cards the test takes from the front of its two lists, so they may
// not exceed eight and four. row is where card 32 must end, 1 for the animals or 3 for the Skins,
// and skinScore the points the Skin row then pays.
struct KukjinCountCase {
    int skins, animals;
    int row;
    int skinScore;
};

void PrintTo(const KukjinCountCase& c, std::ostream* os) {
    *os << "{" << c.skins << " Skins, " << c.animals << " animals, row " << c.row << ", Skin score " << c.skinScore
        << "}";
}

// The first row meets only the eight-Skin condition, the second only the one on animals (5 + 2 = 7
// units, no point), and the fourth does so with empty piles. The third misses both by one card, at
// seven Skins and four animals, so the Kukjin stays an animal.
const KukjinCountCase kKukjinCountCases[] = {
    {8, 4, 3, 1},  // eight Skins and the Kukjin: ten units
    {5, 3, 3, 0},
    {7, 4, 1, 0},
    {0, 0, 3, 0},
};

// WithParamInterface is used in place of TestWithParam because FlowFixture already brings in the
// GoogleTest base class, and a second copy of it would make the fixture ambiguous.
struct CaptureKukjinCount : FlowFixture, ::testing::WithParamInterface<KukjinCountCase> {};

}  // namespace

TEST_P(CaptureKukjinCount, ComputerCountsTheKukjinAsSkinWithEightSkinsOrFewerThanFourAnimals) {
    const KukjinCountCase& c = GetParam();
    // Each card of both lists is also in the deck below, since Place accepts only cards that lie
    // there. The deck's first card is 30, of month 7, which has no partner on this floor, so the
    // Kukjin's capture is the only one of the turn.
    const Ids skins = {2, 3, 6, 7, 10, 14, 18, 22}, animals = {4, 12, 16, 20};
    // 32 is the computer's only card of a floor month.
    Open({kKukjinFloor, {}, {32, 28, 29, 36, 37, 40, 41, 44, 45, 48}, {30, 4, 12, 16, 20, 2, 3, 6, 7, 10, 14, 18, 22}},
         OTHERTURN);
    Place(OTHERTURN, 3, Ids(skins.begin(), skins.begin() + c.skins));
    Place(OTHERTURN, 1, Ids(animals.begin(), animals.begin() + c.animals));
    // The piles must be ready before this, because the computer picks its card on the next frame.
    LetTheirsPlay();
    EXPECT_EQ(Row(OTHERTURN, 2), Ids{33});
    Ids row = Row(OTHERTURN, c.row);
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.back(), 32);
    EXPECT_EQ(gm->GetCardLevel(CardById(32)), c.row == 3 ? 2 : 10);
    EXPECT_EQ(gm->KukjinAsSkin, c.row == 3);
    EXPECT_EQ(gm->SkinScore(OTHERTURN), c.skinScore);
    EXPECT_FALSE(Shown<DialogControllerKukjin>()) << "the computer is never asked";
}

INSTANTIATE_TEST_SUITE_P(Flow, CaptureKukjinCount, ::testing::ValuesIn(kKukjinCountCases), [](const auto& p) {
    return std::to_string(p.param.skins) + "Skins" + std::to_string(p.param.animals) + "Animals";
});

namespace {

struct KukjinAskCase {
    const char* name;
    std::vector<bool> answer;  // none: left open
    bool animal;
};

void PrintTo(const KukjinAskCase& c, std::ostream* os) {
    *os << "{answer " << AnswersText(c.answer) << ", " << (c.animal ? "an animal" : "a double Skin") << "}";
}

const KukjinAskCase kKukjinAskCases[] = {
    {"OK: an animal", {true}, true},
    {"Cancel: a double Skin", {false}, false},
    {"left open: a double Skin", {}, false},
};

struct CaptureKukjinAsk : FlowFixture, ::testing::WithParamInterface<KukjinAskCase> {};

}  // namespace

TEST_P(CaptureKukjinAsk, LocalPlayerIsAskedWhereTheKukjinGoes) {
    const KukjinAskCase& c = GetParam();
    Open({kKukjinFloor, {32}, {}, {30, 2, 3, 6, 7, 10, 11, 14, 15}});
    // Eight single Skins already: the Kukjin as a double Skin makes ten units, one point.
    Place(PLAYERTURN, 3, {2, 3, 6, 7, 10, 11, 14, 15});
    // Tap only starts the turn, which lets the test step in while the question is open;
    // FinishMyTurn runs the rest once it is gone.
    Tap(32);
    ASSERT_TRUE(RunUntil([&] { return Shown<DialogControllerKukjin>() != nullptr; }, 5_s));
    double asked = engine->Time();
    auto* kukjin = Shown<DialogControllerKukjin>();
    EXPECT_EQ(kukjin->Data->Title, "Select  Postion");
    EXPECT_EQ(kukjin->Data->Message, "");
    ASSERT_TRUE(gm->QuestionOnScreen());
    EXPECT_STREQ(gm->QuestionOnScreen()->window, "DialogKukjin");
    EXPECT_EQ(gm->Dialog(), 1) << "the question holds card play";
    EXPECT_EQ(SpokenCount("Select Card"), 1);
    EXPECT_EQ(Row(PLAYERTURN, 2), Ids{33}) << "the cards before the Kukjin are already taken";
    if (!c.answer.empty()) {
        ASSERT_TRUE(Press(c.answer.front()));
    }
    ASSERT_TRUE(RunUntil([&] { return !Shown<DialogControllerKukjin>(); }, 15_s));
    double answered = engine->Time() - asked;
    FinishMyTurn();
    // Both times are read at frames, so the upper bound allows two of them: 11 + 2/60 s, about
    // 11.03 s. The lower bound catches a question that closes before its ten seconds are over.
    if (c.answer.empty()) {
        EXPECT_GT(answered, 10.0);
        EXPECT_LT(answered, 11.0 + 2 * kFrame);
    }
    if (c.animal) {
        EXPECT_EQ(Row(PLAYERTURN, 1), Ids{32});
        EXPECT_EQ(Row(PLAYERTURN, 3).size(), 8u);
        EXPECT_EQ(gm->GetCardLevel(CardById(32)), 10);
        EXPECT_EQ(gm->Choices().KukjinCode(), 0);
        EXPECT_EQ(gm->SkinScore(PLAYERTURN), 0);
    } else {
        EXPECT_TRUE(Row(PLAYERTURN, 1).empty());
        EXPECT_EQ(Row(PLAYERTURN, 3).back(), 32);
        EXPECT_EQ(gm->GetCardLevel(CardById(32)), 2);
        EXPECT_EQ(gm->Choices().KukjinCode(), 2) << "the move carries the Kukjin as a double Skin";
        EXPECT_EQ(gm->SkinScore(PLAYERTURN), 1);
    }
    EXPECT_EQ(gm->Dialog(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flow, CaptureKukjinAsk, ::testing::ValuesIn(kKukjinAskCases), ByCaseName());

namespace {

struct LocalBonusCase {
    const char* name;
    Ids mine;
    int drawn;
    int shakesBefore, shakesAfter;
};

void PrintTo(const LocalBonusCase& c, std::ostream* os) {
    *os << "{mine " << IdsText(c.mine) << ", drawn " << c.drawn << ", Shakes " << c.shakesBefore << " -> "
        << c.shakesAfter << "}";
}

// Cards 36 to 39 are month 9. Drawing 39 to 37 and 38 makes three, so the count goes from 0 to 1;
// drawing it to 36, 37 and 38 makes four, and the Shake counted at the deal stays the only one.
const LocalBonusCase kLocalBonusCases[] = {
    {"plain", {48}, 39, 0, 0},
    {"the drawn card makes three of a month: a Shake", {37, 38, 48}, 39, 0, 1},
    {"the drawn card is the fourth of a Shake: nothing more", {36, 37, 38, 48}, 39, 1, 1},
};

struct CaptureLocalBonus : FlowFixture, ::testing::WithParamInterface<LocalBonusCase> {};

}  // namespace

TEST_P(CaptureLocalBonus, BonusCardFromTheLocalHandTakesASkinIsReplacedAndTheSamePlayerPlaysAgain) {
    const LocalBonusCase& c = GetParam();
    Deal d{kFirstCards, c.mine, {}, {c.drawn, 42, 43}};
    if (!Contains(c.mine, 36)) d.deck.push_back(36);  // keeps the fill from adding a third of month 9
    Open(d);
    ASSERT_EQ(gm->Shake1, c.shakesBefore);
    Place(OTHERTURN, 3, {42, 43});
    // Counted after Place has taken 42 and 43 out, so the later difference of one is the
    // replacement card alone.
    int deck = gm->Deck()->ChildCount();
    PlayMine(48);
    engine->RunFor(3_s);  // no deck card is turned up for a bonus play
    EXPECT_EQ(Row(PLAYERTURN, 3), (Ids{43, 48})) << "the opponent's last Skin, then the bonus card";
    EXPECT_EQ(Row(OTHERTURN, 3), Ids{42});
    EXPECT_EQ(CardById(48)->cardStatus, FINISHED);
    EXPECT_EQ(gm->Deck()->ChildCount(), deck - 1);
    Ids hand = Hand(PLAYERTURN);
    EXPECT_EQ(hand.size(), 10u);
    EXPECT_EQ(hand.back(), c.drawn) << "the drawn card takes the bonus card's slot";
    Card* drawn = CardById(c.drawn);
    EXPECT_EQ(drawn->cardType, PLAYER);
    EXPECT_TRUE(drawn->isCanTouch);
    EXPECT_EQ(drawn->cardSprite->sprite, c.drawn);
    EXPECT_EQ(gm->Shake1, c.shakesAfter);
    EXPECT_EQ(gm->CurTurn, PLAYERTURN);
    EXPECT_EQ(gm->TouchedCard, nullptr);
    EXPECT_EQ(Player::GetI()->CardCount, 10);
    EXPECT_TRUE(gm->MyHint->ActiveSelf());
    // The same player plays again, with the card it drew.
    PlayMine(c.drawn);
    EXPECT_EQ(Player::GetI()->CardCount, 9);
    EXPECT_EQ(gm->CurTurn, OTHERTURN);
}

INSTANTIATE_TEST_SUITE_P(Flow, CaptureLocalBonus, ::testing::ValuesIn(kLocalBonusCases), ByCaseName());

namespace {

struct TheirBonusCase {
    const char* name;
    int drawn;
    bool shake;
};

void PrintTo(const TheirBonusCase& c, std::ostream* os) {
    *os << "{drawn " << c.drawn << ", " << (c.shake ? "a Shake" : "no Shake") << "}";
}

const TheirBonusCase kTheirBonusCases[] = {
    {"the drawn card stays hidden", 25, false},
    {"the drawn card makes three of month 9: a Shake, shown", 38, true},
};

struct CaptureTheirBonus : FlowFixture, ::testing::WithParamInterface<TheirBonusCase> {};

}  // namespace

TEST_P(CaptureTheirBonus, BonusCardFromTheComputersHandTakesASkinAndTheComputerPlaysAgain) {
    const TheirBonusCase& c = GetParam();
    // The computer sheds 48 first because the local player has Skins, then captures 0 with 1.
    Open({kFirstCards, {}, {48, 1, 32, 33, 36, 37, 40, 41, 44, 45}, {c.drawn, 42, 6, 7}}, OTHERTURN);
    Place(PLAYERTURN, 3, {6, 7});
    LetTheirsPlay();
    EXPECT_EQ(Row(OTHERTURN, 3), (Ids{7, 48}));
    EXPECT_EQ(Row(PLAYERTURN, 3), Ids{6});
    EXPECT_EQ(Row(OTHERTURN, 0), Ids{0});
    EXPECT_EQ(Row(OTHERTURN, 2), Ids{1});
    Ids hand = Hand(OTHERTURN);
    EXPECT_EQ(hand.size(), 9u);
    EXPECT_TRUE(Contains(hand, c.drawn)) << "the drawn card replaced the bonus card";
    EXPECT_EQ(CardById(c.drawn)->cardType, ENEMY);
    EXPECT_EQ(Other::GetI()->CardCount, 9);
    EXPECT_EQ(gm->Shake2, c.shake ? 1 : 0);
    // A Shake turns up all three cards of the month, so 36 and 37 are checked along with the drawn
    // card; without one the drawn card and these two keep their backs.
    EXPECT_EQ(CardById(c.drawn)->cardSprite->sprite, c.shake ? c.drawn : kCardBack);
    EXPECT_EQ(CardById(36)->cardSprite->sprite, c.shake ? 36 : kCardBack);
    EXPECT_EQ(CardById(37)->cardSprite->sprite, c.shake ? 37 : kCardBack);
}

INSTANTIATE_TEST_SUITE_P(Flow, CaptureTheirBonus, ::testing::ValuesIn(kTheirBonusCases), ByCaseName());

TEST_F(CaptureTest, BonusCardTurnedUpFromTheDeckIsTakenWithTheRestAndTheNextCardComesUp) {
    // 1 pairs with 0; the deck gives 48 (nothing of its month) and then 5, which pairs with 4.
    Open({kFirstCards, {1}, {}, {48, 5, 42}});
    Place(OTHERTURN, 3, {42});
    int deck = gm->Deck()->ChildCount();
    double landed = -1, nextUp = -1;
    // The whole turn runs inside PlayMine, so a hook on each frame has to note the times; -1 marks
    // an event not seen yet. 48 counts as landed in the first frame where it is MATCHED and no
    // longer held by the deck, and 5 as turned up when its sprite is its own number.
    int hook = engine->AddFrameHook([&] {
        if (landed < 0 && CardById(48)->cardStatus == MATCHED && CardById(48)->Holder() != gm->Deck())
            landed = engine->Time();
        if (nextUp < 0 && CardById(5)->cardSprite->sprite == 5) nextUp = engine->Time();
    });
    PlayMine(1);
    // The hook holds references to the locals landed and nextUp, so it has to go before they do.
    engine->RemoveFrameHook(hook);
    EXPECT_EQ(Row(PLAYERTURN, 0), Ids{0});
    EXPECT_EQ(Row(PLAYERTURN, 1), Ids{4});
    EXPECT_EQ(Row(PLAYERTURN, 2), (Ids{1, 5}));
    EXPECT_EQ(Row(PLAYERTURN, 3), Ids{48});
    EXPECT_EQ(Row(OTHERTURN, 3), Ids{42}) << "a bonus card from the deck takes no Skin";
    EXPECT_EQ(FloorIds(), (Ids{8, 12, 16, 20, 24, 28}));
    EXPECT_EQ(gm->Deck()->ChildCount(), deck - 2);
    // The next card turns face up 1.2 s into its flip, which starts when 48 has landed.
    ASSERT_GT(landed, 0);
    ASSERT_GT(nextUp, 0);
    // Each of the two times can be seen up to a frame late, so the 1.6 s may be off by two frames,
    // about 0.03 s.
    EXPECT_NEAR(nextUp - landed, 0.4 + 1.2, 2 * kFrame) << "it lands, pops for 0.4 s, then the next flip begins";
}

namespace {

// The opponentSkins must also be in the deck of the deal, since Place takes them from there. The
// order inside mySkins and theirSkins matters, because the rows are compared card by card.
struct SkinEventCase {
    const char* name;
    Deal deal;
    int card;
    Ids opponentSkins;
    bool lastCard;  // the played card is the side's last hand card
    Ids mySkins, theirSkins;
};

void PrintTo(const SkinEventCase& c, std::ostream* os) {
    *os << "{deal " << ::testing::PrintToString(c.deal) << ", card " << c.card << ", opponent's Skins "
        << IdsText(c.opponentSkins) << (c.lastCard ? ", the last hand card" : "") << ", Skins after "
        << IdsText(c.mySkins) << " " << IdsText(c.theirSkins) << "}";
}

std::vector<SkinEventCase> SkinEventCases() {
    // Four of a month: month 3 lies three deep on slot 0.
    const Deal four{{12, 0, 13, 4, 14, 8, 16, 20}, {15}, {}, {36, 42, 43}};
    // The deck card 2 pairs with the local 1 that lay down alone.
    const Deal pair{{4, 8, 12, 16, 20, 24, 28, 36}, {1}, {}, {2, 42, 43}};
    const Deal bonus{kFirstCards, {48}, {}, {36, 42, 43}};
    // The deck card 1 pairs with the floor's 0, not with the card just played.
    const Deal floorPair{kFirstCards, {36}, {}, {1, 42, 43}};
    // In the expected rows the Skin taken is 43, the last of the opponent's 42 and 43, and it
    // comes before the Skins captured on that turn. In the two cases with a last hand card the
    // capture itself still happens (14 and 15, or 2), but the opponent keeps both Skins.
    return {
        {"four of a month", four, 15, {42, 43}, false, {43, 14, 15}, {42}},
        {"deck card on the lone hand card", pair, 1, {42, 43}, false, {43, 2}, {42}},
        {"bonus card from the hand", bonus, 48, {42, 43}, false, {43, 48}, {42}},
        {"deck card on a floor card: no event", floorPair, 36, {42, 43}, false, {}, {42, 43}},
        {"four of a month, opponent has no Skin", four, 15, {}, false, {14, 15}, {}},
        {"lone hand card, opponent has no Skin", pair, 1, {}, false, {2}, {}},
        {"bonus card, opponent has no Skin", bonus, 48, {}, false, {48}, {}},
        {"four of a month with the last hand card", four, 15, {42, 43}, true, {14, 15}, {42, 43}},
        {"lone last hand card", pair, 1, {42, 43}, true, {2}, {42, 43}},
    };
}

struct CaptureSkinEvent : FlowFixture, ::testing::WithParamInterface<SkinEventCase> {};

}  // namespace

TEST_P(CaptureSkinEvent, SkinIsTakenOnEachEventButNotFromAnEmptyRowNorByAnEmptyHand) {
    const SkinEventCase& c = GetParam();
    Open(c.deal);
    Place(OTHERTURN, 3, c.opponentSkins);
    // KeepOnly also sets CardCount to one, so playing this card empties the hand in the slots and
    // in the count alike. It has to come after Open, which deals the ten cards.
    if (c.lastCard) KeepOnly(PLAYERTURN, {c.card});
    PlayMine(c.card);
    EXPECT_EQ(Row(PLAYERTURN, 3), c.mySkins);
    EXPECT_EQ(Row(OTHERTURN, 3), c.theirSkins);
}

INSTANTIATE_TEST_SUITE_P(Flow, CaptureSkinEvent, ::testing::ValuesIn(SkinEventCases()), ByCaseName());

TEST_F(CaptureTest, SweepTakesOneSkinAfterTheDeckCardAndFourOfAMonthAnotherOnTheSameTurn) {
    // Slot 0: 0 1 2; slot 1: 4 5 6; slot 6: 8 9. The local 3 and the deck's 7 take months 0 and 1.
    // The computer then plays 10 on 8 and 9, and the deck's 11 gathers month 2: the floor is empty.
    Open({{0, 4, 1, 5, 2, 6, 8, 9}, {3, 13, 17, 21, 25, 29, 33, 37, 41, 45}, {10, 12, 16, 20, 24, 28, 32, 36, 40, 44},
          {7, 11}});
    ASSERT_EQ(Slot(0), (Ids{0, 1, 2}));
    ASSERT_EQ(Slot(1), (Ids{4, 5, 6}));
    ASSERT_EQ(Slot(6), (Ids{8, 9}));
    // The 3 gathers month 0 and the deck's 7 month 1. The row gets the floor's Skins 2 and 6
    // first, then 3 and 7, and this order decides what is lost later: 7 lies last and goes first,
    // then 3.
    PlayMine(3);
    ASSERT_EQ(Row(PLAYERTURN, 3), (Ids{2, 6, 3, 7}));
    ASSERT_EQ(FloorIds(), (Ids{8, 9}));
    EXPECT_TRUE(Row(OTHERTURN, 3).empty()) << "no sweep while cards stay on the floor";
    LetTheirsPlay();
    EXPECT_TRUE(FloorIds().empty());
    EXPECT_EQ(Row(OTHERTURN, 0), Ids{8});
    EXPECT_EQ(Row(OTHERTURN, 2), Ids{9});
    // 7 for the four of a month, before the capture; 3 for the sweep, after it.
    EXPECT_EQ(Row(OTHERTURN, 3), (Ids{7, 10, 11, 3}));
    EXPECT_EQ(Row(PLAYERTURN, 3), (Ids{2, 6}));
}

TEST_F(CaptureTest, SweepCountsWhenTheSeptemberQuestionHeldTheCapture) {
    // The hand's 2 takes the 1 and the deck's Kukjin the 33: the floor is swept, but only after the
    // question of where the Kukjin goes has been answered.
    Open({{1, 33, 5, 9, 13, 17, 21, 25},
          {2, 6, 10, 14, 18, 22, 26, 30, 36, 40},
          {4, 8, 12, 16, 20, 24, 28, 29, 44, 45},
          {32}});
    // The other six floor cards would keep the floor from emptying, and without an empty floor
    // there is no sweep.
    KeepOnlyOnFloor({1, 33});
    // The floor and both hands are listed in full, so 3 and 7, which are in none of them, are left
    // in the deck, where Place needs them.
    Place(OTHERTURN, 3, {3, 7});
    Tap(2);
    ASSERT_TRUE(RunUntil([&] { return Shown<DialogControllerKukjin>() != nullptr; }, 5_s));
    // The 1, 2 and 33 have already left the floor, so a check for an empty floor made at this
    // point would miss the sweep.
    EXPECT_EQ(FloorIds(), Ids{32}) << "the walk waits at the Kukjin";
    ASSERT_TRUE(Press(false));
    FinishMyTurn();
    EXPECT_TRUE(FloorIds().empty());
    EXPECT_EQ(Row(OTHERTURN, 3), Ids{3}) << "the sweep takes one Skin from the opponent";
    EXPECT_EQ(Row(PLAYERTURN, 3), (Ids{2, 32, 7})) << "the 2, the Kukjin as a double Skin, the Skin taken";
}
