// The turn change: Go or Stop, the score text with its multipliers and penalties, the computer's
// decision, the last cards, and the settlement of game points with its caps.
#include <gtest/gtest.h>

#include <limits>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct SettleTest : FlowFixture {
    struct Pile {
        Ids lights, animals, ribbons, skins;
        // Starts from a copy of the Lights and appends the other rows, so the pile itself stays as
        // it was. OpenWithPiles needs the flat list because Place takes its cards out of the deck.
        Ids All() const {
            Ids all = lights;
            for (const Ids* r : {&animals, &ribbons, &skins}) all.insert(all.end(), r->begin(), r->end());
            return all;
        }
    };
    // A table where the cards of both piles wait in the deck, with the piles laid down.
    void OpenWithPiles(const Pile& mine, const Pile& theirs = {}) {
        // Both piles share one deck, so a case must give a card to one side at most.
        Ids deck = mine.All();
        Ids more = theirs.All();
        deck.insert(deck.end(), more.begin(), more.end());
        // The four lists are the floor, the local hand, the computer's hand and the deck. An empty
        // hand list does not leave a side without cards: SettleComputerGo counts on the computer
        // still holding some here, and a test that wants none calls KeepOnly(side, {}).
        Open({{}, {}, {}, deck});
        // The pairs hold pointers, so the piles are not copied for the loop.
        for (auto [side, pile] : {std::pair{PLAYERTURN, &mine}, std::pair{OTHERTURN, &theirs}}) {
            Place(side, 0, pile->lights);
            Place(side, 1, pile->animals);
            Place(side, 2, pile->ribbons);
            Place(side, 3, pile->skins);
        }
        // Each Shake doubles the amount, so a count left over from the opening would turn an
        // expected 7 into 14. A test that wants Shakes sets them after this call.
        gm->Shake1 = gm->Shake2 = 0;
    }
    // Ends the local turn and answers the Go question with Stop.
    void LocalStops() {
        EndTurn(PLAYERTURN);
        // An ASSERT in a helper leaves just that helper. The wrapper makes the failure end this
        // one too, and callers wrap LocalStops and ComputerStops in the same way.
        ASSERT_NO_FATAL_FAILURE(RunTurnChange());
        ASSERT_NE(Shown<DialogControllerGo>(), nullptr);
        // Press(false) answers Stop, Press(true) answers Go.
        ASSERT_TRUE(Press(false));
        ASSERT_TRUE(RunUntilSettled());
    }
    // No dialog step is needed, since the computer decides by itself. Without the point set here,
    // and with cards in its hand, it would go Go and there would be no settlement to wait for.
    void ComputerStops() {
        gm->Score1 = 1;  // the local player has a point: the computer stops
        EndTurn(OTHERTURN);
        ASSERT_TRUE(RunUntilSettled());
    }
};

using Pile = SettleTest::Pile;

// A pile as its four rows: Lights, animals, ribbons, Skins.
void PrintTo(const Pile& p, std::ostream* os) {
    *os << "{" << IdsText(p.lights) << " " << IdsText(p.animals) << " " << IdsText(p.ribbons) << " " << IdsText(p.skins)
        << "}";
}

// Two Lights with the rain Light and the three birds: 2 + 5 = 7, no penalty.
const Pile kSeven{{0, 8, 44}, {4, 12, 29}, {}, {}};

// `amount` is what the score text works out, `paid` what really moves between the players. They
// differ in "all four penalties": the amount is 192, but the winner holds 100 points and cannot
// take more than it holds.
struct ScoreTextCase {
    const char* name;
    Pile mine, theirs;
    int go1, go2, shake1;
    std::string text;
    int amount, paid;
};

void PrintTo(const ScoreTextCase& c, std::ostream* os) {
    *os << "{mine " << ::testing::PrintToString(c.mine) << ", theirs " << ::testing::PrintToString(c.theirs) << ", Go "
        << c.go1 << " " << c.go2 << ", Shakes " << c.shake1 << ", amount " << c.amount << ", paid " << c.paid << "}";
}

// The text builds the amount line by line. The Go count is added first, and from the third Go on
// the sum is doubled once per Go: 3 Go give (7 + 3) x 2 = 20, 4 Go give (7 + 4) x 4 = 44. Two
// Shakes then make 20 x 4 = 80. Each penalty doubles what is left: 12 x 2 x 2 x 2 x 2 = 192.
std::vector<ScoreTextCase> ScoreTextCases() {
    const Pile example{{0, 8, 28}, {16, 20, 24, 36, 45}, {1, 5, 9}, {}};  // 3 + 1 + 3
    const Pile strong{{0, 8, 28}, {4, 12, 29, 16, 20, 24, 36}, {}, {2, 3, 6, 7, 10, 11, 14, 15, 41}};  // 3 + 8 + 1
    // The penalties depend on both piles. Light shows up when three Lights worth 3 meet a pile
    // without a Light; kSeven, whose Lights are worth 2, does not bring it. Fool comes with the
    // seven animals of `strong`, not with the five of `example`. Skin needs the other side to hold
    // some Skin card, here 18, and uGo needs a Go of the other side, here go2 = 1.
    return {
        {"no Go", kSeven, {}, 0, 0, 0, " Score = 7\n 0 Go = 7\n Shake = 7\n GPoint = 7", 7, 7},
        {"one Go adds 1", kSeven, {}, 1, 0, 0, " Score = 7\n 1 Go = 8 (+1)\n Shake = 8\n GPoint = 8", 8, 8},
        {"two Go add 2", kSeven, {}, 2, 0, 0, " Score = 7\n 2 Go = 9 (+2)\n Shake = 9\n GPoint = 9", 9, 9},
        {"three Go double", kSeven, {}, 3, 0, 0, " Score = 7\n 3 Go = 20 (+3) (x2)\n Shake = 20\n GPoint = 20", 20, 20},
        {"four Go quadruple", kSeven, {}, 4, 0, 0, " Score = 7\n 4 Go = 44 (+4) (x4)\n Shake = 44\n GPoint = 44", 44, 44},
        {"three Go and two Shakes", kSeven, {}, 3, 0, 2,
         " Score = 7\n 3 Go = 20 (+3) (x2)\n Shake = 80 (x4)\n GPoint = 80", 80, 80},
        {"a Shake and the Light penalty", example, {}, 0, 0, 1,
         " Score = 7\n 0 Go = 7\n Shake = 14 (x2)\n GPoint = 28 (Light)", 28, 28},
        {"no Light penalty when the other side has a Light", example, {{40}, {}, {}, {}}, 0, 0, 1,
         " Score = 7\n 0 Go = 7\n Shake = 14 (x2)\n GPoint = 14", 14, 14},
        {"all four penalties", strong, {{}, {}, {}, {18}}, 0, 1, 0,
         " Score = 12\n 0 Go = 12\n Shake = 12\n GPoint = 192 (Light) (Fool) (Skin) (uGo)", 192, 100},
        {"no Skin penalty when the other side has no Skin card", strong, {}, 0, 1, 0,
         " Score = 12\n 0 Go = 12\n Shake = 12\n GPoint = 96 (Light) (Fool) (uGo)", 96, 96},
    };
}

struct SettleScoreText : SettleTest, ::testing::WithParamInterface<ScoreTextCase> {};

}  // namespace

TEST_P(SettleScoreText, ScoreTextCarriesGoCountShakesAndPenalties) {
    const ScoreTextCase& c = GetParam();
    OpenWithPiles(c.mine, c.theirs);
    // These go in after OpenWithPiles, which clears the Shakes, and before the turn ends, because
    // the turn change works out the text and the amount from them.
    gm->Go1 = c.go1;
    gm->Go2 = c.go2;
    gm->Shake1 = c.shake1;
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    auto* go = Shown<DialogControllerGo>();
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->Data->Title, "-  Go or Stop - #Player");
    EXPECT_EQ(go->Data->Message, c.text);
    // While the question is open AllScore1 holds the full amount. The settlement later puts the
    // paid points in its place, as SettlePayment checks.
    EXPECT_EQ(gm->AllScore1, c.amount);
    ASSERT_TRUE(gm->QuestionOnScreen());
    EXPECT_STREQ(gm->QuestionOnScreen()->window, "DialogGo");
    EXPECT_EQ(SpokenCount(ConfigData::GetI()->ProGo), 1);
    // Stop settles what the dialog showed: the record below must carry the same text and amount.
    ASSERT_TRUE(Press(false));
    ASSERT_TRUE(RunUntilSettled());
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.reason, "stop");
    EXPECT_EQ(r.side, PLAYERTURN);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(r.paid, c.paid);
    // The table opens with 100 points for the local player and 200 for the computer. With paid =
    // 100 the two end at 200 and 100.
    EXPECT_EQ(gm->GamePoint1, 100 + c.paid);
    EXPECT_EQ(gm->GamePoint2, 200 - c.paid);
    EXPECT_EQ(gm->ChatText(), "\n #Player : " + c.text);
    std::string said = std::to_string(c.amount) + " Score Stop";
    EXPECT_TRUE(Toasted(said, 1000, 150));
    EXPECT_EQ(SpokenCount(said), 1);
    EXPECT_EQ(gm->GameWin1, 1);
    EXPECT_EQ(gm->GameLose2, 1);
    EXPECT_FALSE(gm->QuestionOnScreen()) << "no question is left open";
}

INSTANTIATE_TEST_SUITE_P(Flow, SettleScoreText, ::testing::ValuesIn(ScoreTextCases()), ByCaseName());

// After Go the game runs on: the count rises, the question closes, the turn passes and no points
// move.
TEST_F(SettleTest, GoAnswerCountsAGoAndPassesTheTurn) {
    OpenWithPiles(kSeven);
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    ASSERT_NE(Shown<DialogControllerGo>(), nullptr);
    ASSERT_TRUE(Press(true));
    ASSERT_TRUE(RunUntil([&] { return gm->CurTurn == OTHERTURN; }, 2_s));
    EXPECT_EQ(gm->Go1, 1);
    EXPECT_FALSE(gm->QuestionOnScreen());
    EXPECT_EQ(gm->TouchedCard, nullptr);
    // The toast shows the count as a digit, while the voice says it as a word.
    EXPECT_TRUE(Toasted("1 Go", 1000, 150));
    EXPECT_EQ(SpokenCount("one Go"), 1);
    EXPECT_EQ(settles, 0);
}

namespace {

struct RiseCase {
    const char* name;
    int before;  // the score last computed; the pile is worth 7
    bool asks;
};

void PrintTo(const RiseCase& c, std::ostream* os) {
    *os << "{score before " << c.before << ", " << (c.asks ? "asks" : "does not ask") << "}";
}

// The question depends on the score before this turn. 6 to 7 asks although 6 was already enough
// for a question, while 7 to 7 and 9 to 7 pass the turn without one.
const RiseCase kRiseCases[] = {
    {"a rise from 4", 4, true},
    {"a rise from 6", 6, true},
    {"unchanged", 7, false},
    {"a fall", 9, false},
};

struct SettleRise : SettleTest, ::testing::WithParamInterface<RiseCase> {};

}  // namespace

TEST_P(SettleRise, OnlyARiseToFiveOrMoreAsksGoOrStop) {
    const RiseCase& c = GetParam();
    OpenWithPiles(kSeven);
    // Stands in for the result of an earlier turn. The turn change moves it to PreScore1 and
    // counts the pile anew into Score1, and the comparison of the two decides about the question.
    gm->Score1 = c.before;
    EndTurn(PLAYERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    EXPECT_EQ(Shown<DialogControllerGo>() != nullptr, c.asks);
    EXPECT_EQ(gm->PreScore1, c.before);
    EXPECT_EQ(gm->Score1, 7);
    // Without a question nothing waits for an answer, so the turn has already passed when
    // RunTurnChange returns.
    if (!c.asks) {
        EXPECT_EQ(gm->CurTurn, OTHERTURN);
        EXPECT_EQ(settles, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Flow, SettleRise, ::testing::ValuesIn(kRiseCases), ByCaseName());

namespace {

// `text` is left empty in the Go rows, where nothing is settled. `amount` is checked in each row,
// because it is worked out before the decision: after three Go it is (7 + 3) x 2 = 20, and it
// stays 20 although the computer then calls a fourth.
struct ComputerGoCase {
    const char* name;
    int score1;
    bool handEmpty;
    int goBefore;
    bool goes;
    std::string text;  // of a Stop
    int amount;
};

void PrintTo(const ComputerGoCase& c, std::ostream* os) {
    *os << "{local score " << c.score1 << (c.handEmpty ? ", no card left" : ", cards left") << ", Go before "
        << c.goBefore << ", " << (c.goes ? "Go" : "Stop") << ", amount " << c.amount << "}";
}

// The computer's text begins with the "Score Stop" line and ends with a line break, unlike the
// text in the local player's dialog. The two Stop rows each break one of the two conditions for a
// Go.
const ComputerGoCase kComputerGoCases[] = {
    {"no point, cards left: Go", 0, false, 0, true, "", 7},
    {"no point, cards left, after three Go: a fourth", 0, false, 3, true, "", 20},
    {"the local player has a point: Stop", 1, false, 3, false,
     "20 Score Stop\n Score = 7\n 3 Go = 20 (+3) (x2)\n Shake = 20\n GPoint = 20\n", 20},
    {"no card left: Stop", 0, true, 0, false, "7 Score Stop\n Score = 7\n 0 Go = 7\n Shake = 7\n GPoint = 7\n", 7},
};

struct SettleComputerGo : SettleTest, ::testing::WithParamInterface<ComputerGoCase> {};

}  // namespace

TEST_P(SettleComputerGo, ComputerGoesGoOnlyWhileTheLocalPlayerHasNoPointAndItHoldsCards) {
    const ComputerGoCase& c = GetParam();
    OpenWithPiles({}, kSeven);
    // Takes away the cards that the opening left in the computer's hand, so that it has no next
    // turn to go on for.
    if (c.handEmpty) KeepOnly(OTHERTURN, {});
    // The computer's decision reads this field as it stands. The local pile is empty here, so a
    // fresh count would give 0 and the Stop row would turn into a Go.
    gm->Score1 = c.score1;
    gm->Go2 = c.goBefore;
    EndTurn(OTHERTURN);
    ASSERT_NO_FATAL_FAILURE(RunTurnChange());
    EXPECT_EQ(gm->AllScore2, c.amount);
    EXPECT_EQ(Shown<DialogControllerGo>(), nullptr) << "the computer is never asked";
    if (c.goes) {
        EXPECT_EQ(settles, 0);
        EXPECT_EQ(gm->Go2, c.goBefore + 1);
        EXPECT_EQ(gm->CurTurn, PLAYERTURN);
        std::string n = std::to_string(c.goBefore + 1);
        EXPECT_TRUE(Toasted(n + " Go", 1000, -250));
        // GoString is indexed by the count itself: with three Go before, the fourth reads entry 4.
        EXPECT_EQ(SpokenCount(gm->GoString[static_cast<std::size_t>(c.goBefore + 1)] + " Go"), 1);
    } else {
        ASSERT_EQ(settles, 1);
        const SettleRecord& r = settled.back();
        EXPECT_EQ(r.side, OTHERTURN);
        EXPECT_EQ(r.reason, "stop");
        EXPECT_EQ(r.text, c.text);
        // Nothing is cut here: 20 is below the 200 points the computer holds and below the 90 the
        // local player can lose before it is down to 10.
        EXPECT_EQ(r.paid, c.amount);
        EXPECT_EQ(gm->Go2, c.goBefore);
        EXPECT_EQ(gm->GamePoint1, 100 - c.amount);
        EXPECT_EQ(gm->GamePoint2, 200 + c.amount);
        EXPECT_EQ(gm->ChatText(), "\n #Android : " + c.text);
        EXPECT_TRUE(Toasted(std::to_string(c.amount) + " Score Stop", 1000, -250));
        EXPECT_EQ(gm->GameWin2, 1);
        EXPECT_EQ(gm->GameLose1, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Flow, SettleComputerGo, ::testing::ValuesIn(kComputerGoCases), ByCaseName());

namespace {

// gp1 and gp2 are the points before the settlement, local player first, whichever side wins.
struct PaymentCase {
    const char* name;
    TurnType winner;
    int gp1, gp2;
    int paid, gp1After, gp2After;
};

void PrintTo(const PaymentCase& c, std::ostream* os) {
    *os << "{" << TurnName(c.winner) << " wins, points " << c.gp1 << " " << c.gp2 << ", paid " << c.paid << ", after "
        << c.gp1After << " " << c.gp2After << "}";
}

// The pile is worth 7 in each row. What moves is the smallest of that amount, the winner's own
// points and the loser's points above 10: a winner with 3 gets 3, a loser with 12 pays 2, and a
// loser with 10 pays nothing.
const PaymentCase kPaymentCases[] = {
    {"winner holds only 3", PLAYERTURN, 3, 200, 3, 6, 197},
    {"loser holds 12", PLAYERTURN, 100, 12, 2, 102, 10},
    {"loser holds 10", PLAYERTURN, 100, 10, 0, 100, 10},
    {"computer wins, loser holds 12", OTHERTURN, 12, 200, 2, 10, 202},
    {"computer wins holding only 3", OTHERTURN, 200, 3, 3, 197, 6},
};

struct SettlePayment : SettleTest, ::testing::WithParamInterface<PaymentCase> {};

}  // namespace

TEST_P(SettlePayment, PointsMoveWithinTheWinnersPointsAndLeaveTheLoserAtLeastTen) {
    const PaymentCase& c = GetParam();
    if (c.winner == PLAYERTURN)
        OpenWithPiles(kSeven);
    else
        OpenWithPiles({}, kSeven);
    // Set after the opening, which brings its own points, and before the turn ends, because the
    // settlement reads them.
    gm->GamePoint1 = c.gp1;
    gm->GamePoint2 = c.gp2;
    if (c.winner == PLAYERTURN)
        ASSERT_NO_FATAL_FAILURE(LocalStops());
    else
        ASSERT_NO_FATAL_FAILURE(ComputerStops());
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.amount, 7);
    EXPECT_EQ(r.paid, c.paid);
    EXPECT_EQ(r.gp1Before, c.gp1);
    EXPECT_EQ(r.gp2Before, c.gp2);
    EXPECT_EQ(gm->GamePoint1, c.gp1After);
    EXPECT_EQ(gm->GamePoint2, c.gp2After);
    // The record keeps the amount of 7 from before the cut, while the AllScore field of the winner
    // is overwritten with the points that moved.
    EXPECT_EQ(c.winner == PLAYERTURN ? gm->AllScore1 : gm->AllScore2, c.paid) << "the amount is what was paid";
    // The new points are also saved, for both sides, by the time the settlement is over.
    EXPECT_EQ(prefs.GetInt("GamePoint1"), c.gp1After);
    EXPECT_EQ(prefs.GetInt("GamePoint2"), c.gp2After);
}

INSTANTIATE_TEST_SUITE_P(Flow, SettlePayment, ::testing::ValuesIn(kPaymentCases), ByCaseName());

namespace {
// Ribbons of months 0..6 and 8 on the floor; 36 and the deck's 40 find nothing there.
const Ids kRibbonFloor = {1, 5, 9, 13, 17, 21, 25, 33};
const Ids kFiveAnimals = {4, 12, 29, 16, 20};  // 1 + 5 for the birds
}  // namespace

TEST_F(SettleTest, LocalPlayerMovingLastWithoutAStopIsPaidNothing) {
    // The animals are in the deck so that Place can lay them down. 40 stays behind as the card
    // that takes nothing when it is turned up.
    Ids deck = {40};
    deck.insert(deck.end(), kFiveAnimals.begin(), kFiveAnimals.end());
    Open({kRibbonFloor, {36}, {}, deck});
    Place(PLAYERTURN, 1, kFiveAnimals);
    // Earlier in the game the local player scored 6 and went Go once.
    gm->Score1 = gm->PreScore1 = 6;
    gm->Go1 = 1;
    // The amount after one Go, 6 + 1 = 7. It must be gone at the end: the local player gets 0
    // here, where the computer in the next test keeps its earlier amount.
    gm->AllScore1 = 7;
    gm->Shake1 = gm->Shake2 = 0;
    // With both hands cut down, 36 is the last card of the game, and playing it leads straight to
    // the settlement.
    KeepOnly(OTHERTURN, {});
    KeepOnly(PLAYERTURN, {36});
    bool asked = false;
    // The dialog could open and close again within PlayMine, so it is looked for on each frame
    // instead of once at the end. The hook writes to a local variable and has to be removed before
    // the test returns.
    int hook = engine->AddFrameHook([&] { asked |= Shown<DialogControllerGo>() != nullptr; });
    PlayMine(36);
    engine->RemoveFrameHook(hook);
    ASSERT_EQ(settles, 1);
    EXPECT_FALSE(asked);
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.reason, "last_card");
    EXPECT_EQ(r.side, PLAYERTURN);
    EXPECT_EQ(r.amount, 0);
    EXPECT_EQ(r.paid, 0);
    EXPECT_EQ(gm->GamePoint1, 100);
    EXPECT_EQ(gm->GamePoint2, 200);
    EXPECT_EQ(gm->GameWin1, 0);
    EXPECT_EQ(gm->GameLose2, 0);
    EXPECT_EQ(gm->ChatText().find("Score"), std::string::npos);
}

TEST_F(SettleTest, ComputerMovingLastAfterItsOwnGoIsPaidItsEarlierAmount) {
    Ids deck = {40};
    deck.insert(deck.end(), kFiveAnimals.begin(), kFiveAnimals.end());
    // The second argument gives the computer the first turn, so its single card is played without
    // a local move before it.
    Open({kRibbonFloor, {}, {36}, deck}, OTHERTURN);
    Place(OTHERTURN, 1, kFiveAnimals);
    // Earlier the computer rose to 6, was worth 6 and went Go.
    gm->Score2 = gm->PreScore2 = 6;
    // Tells a kept amount from a new one: worked out again with Go2 = 1 it would be 7, but the
    // settlement must pay the 6 set here.
    gm->AllScore2 = 6;
    gm->Go2 = 1;
    gm->Shake1 = gm->Shake2 = 0;
    KeepOnly(PLAYERTURN, {});
    KeepOnly(OTHERTURN, {36});
    LetTheirsPlay();
    ASSERT_EQ(settles, 1);
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.reason, "last_card");
    EXPECT_EQ(r.side, OTHERTURN);
    EXPECT_EQ(r.amount, 6);
    EXPECT_EQ(r.paid, 6);
    EXPECT_EQ(gm->GamePoint1, 94);
    EXPECT_EQ(gm->GamePoint2, 206);
    EXPECT_EQ(gm->GameWin2, 1);
    EXPECT_EQ(gm->Go2, 1) << "no Go on the last card";
}

TEST_F(SettleTest, LastLocalCardThatScoresStopsWithoutAQuestion) {
    // The birds and 16 make 5; the last card 22 takes the animal 20: six animals' worth, 6.
    Open({{1, 5, 9, 13, 17, 20, 25, 33}, {22}, {}, {40, 4, 12, 29, 16}});
    Place(PLAYERTURN, 1, {4, 12, 29, 16});
    // The worth of the pile before the last card. 5 to 6 is a rise, which makes the reason "stop";
    // without a rise it would be "last_card" as in the two tests above.
    gm->Score1 = 5;
    gm->Shake1 = gm->Shake2 = 0;
    KeepOnly(OTHERTURN, {});
    KeepOnly(PLAYERTURN, {22});
    bool asked = false;
    int hook = engine->AddFrameHook([&] { asked |= Shown<DialogControllerGo>() != nullptr; });
    PlayMine(22);
    engine->RemoveFrameHook(hook);
    ASSERT_EQ(settles, 1);
    EXPECT_FALSE(asked);
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.reason, "stop");
    // No dialog was shown, and the text has the form of the computer's Stop, with the "Score Stop"
    // line in front and a line break at the end.
    EXPECT_EQ(r.text, "6 Score Stop\n Score = 6\n 0 Go = 6\n Shake = 6\n GPoint = 6\n");
    EXPECT_EQ(r.paid, 6);
    EXPECT_EQ(gm->GamePoint1, 106);
    EXPECT_FALSE(gm->QuestionOnScreen());
}

namespace {

// Game points at the edges of their range and beyond it (a field nobody clamped), and amounts
// pushed to the top by Go counts and Shakes no real game reaches. The arithmetic must neither
// wrap (the sanitizer build stops at the first signed overflow) nor leave the range 0..10^9,
// and the loser keeps its 10.
constexpr int kTop = 1'000'000'000;
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// The rows name their members, so one that is left out takes the value given here: an amount of 7,
// and 0 for the rest. The names must follow the order of declaration.
struct EdgeCase {
    const char* name;
    TurnType winner;
    int gp1, gp2;
    int go1 = 0, shake1 = 0, bucks1 = 0;  // three Bucks end the local turn without a question
    int amount = 7, paid = 0;
    int gp1After = 0, gp2After = 0;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << "{" << TurnName(c.winner) << " wins, points " << c.gp1 << " " << c.gp2 << ", Go " << c.go1 << ", Shakes "
        << c.shake1 << ", Bucks " << c.bucks1 << ", amount " << c.amount << ", paid " << c.paid << ", after "
        << c.gp1After << " " << c.gp2After << "}";
}

// The points are first brought into 0..kTop. The amount is then cut to the winner's points, to the
// room left below kTop and to what the loser has above 10. A winner at kTop - 3 has room for 3 of
// the 7; at kTop / 2 it takes kTop / 2. A loser at INT_MIN ends at 10, and the winner does not pay
// for that.
const EdgeCase kEdgeCases[] = {
    {.name = "winner one below the top", .winner = PLAYERTURN, .gp1 = kTop - 3, .gp2 = 200, .paid = 3,
     .gp1After = kTop, .gp2After = 197},
    {.name = "winner at the top takes nothing more", .winner = PLAYERTURN, .gp1 = kTop, .gp2 = 200,
     .gp1After = kTop, .gp2After = 200},
    {.name = "winner at INT_MAX comes back to the top", .winner = PLAYERTURN, .gp1 = kIntMax, .gp2 = 200,
     .gp1After = kTop, .gp2After = 200},
    {.name = "winner below zero comes back to zero", .winner = PLAYERTURN, .gp1 = -50, .gp2 = 200, .gp1After = 0,
     .gp2After = 200},
    {.name = "winner at INT_MIN comes back to zero", .winner = PLAYERTURN, .gp1 = kIntMin, .gp2 = 200,
     .gp1After = 0, .gp2After = 200},
    {.name = "loser at INT_MAX pays from the top", .winner = PLAYERTURN, .gp1 = 100, .gp2 = kIntMax, .paid = 7,
     .gp1After = 107, .gp2After = kTop - 7},
    {.name = "loser at INT_MIN pays nothing and keeps 10", .winner = PLAYERTURN, .gp1 = 100, .gp2 = kIntMin,
     .gp1After = 100, .gp2After = 10},
    {.name = "both at the top", .winner = PLAYERTURN, .gp1 = kTop, .gp2 = kTop, .gp1After = kTop, .gp2After = kTop},
    {.name = "Go and Shakes at the extremes pay what both sides allow", .winner = PLAYERTURN, .gp1 = kTop / 2,
     .gp2 = kTop, .go1 = kIntMax, .shake1 = 40, .amount = kTop, .paid = kTop / 2, .gp1After = kTop,
     .gp2After = kTop / 2},
    {.name = "three Bucks with Shakes at the extremes", .winner = PLAYERTURN, .gp1 = kTop - 100, .gp2 = kIntMax,
     .shake1 = kIntMax, .bucks1 = 3, .amount = kTop, .paid = 100, .gp1After = kTop, .gp2After = kTop - 100},
    {.name = "computer winner at INT_MAX comes back to the top", .winner = OTHERTURN, .gp1 = 100, .gp2 = kIntMax,
     .gp1After = 100, .gp2After = kTop},
    {.name = "computer wins against a player at INT_MIN", .winner = OTHERTURN, .gp1 = kIntMin, .gp2 = 200,
     .gp1After = 10, .gp2After = 200},
    {.name = "computer wins against a player at INT_MAX", .winner = OTHERTURN, .gp1 = kIntMax, .gp2 = kTop - 2,
     .paid = 2, .gp1After = kTop - 2, .gp2After = kTop},
};

struct SettleEdge : SettleTest, ::testing::WithParamInterface<EdgeCase> {};

}  // namespace

TEST_P(SettleEdge, PointsStayWithinTheirRangeWhateverTheyHeld) {
    const EdgeCase& c = GetParam();
    // The piles stay empty for the Bucks row, so its amount comes from the Bucks and Shakes and
    // not from scored cards.
    if (c.bucks1 == 3)
        OpenWithPiles({});
    else if (c.winner == PLAYERTURN)
        OpenWithPiles(kSeven);
    else
        OpenWithPiles({}, kSeven);
    gm->GamePoint1 = c.gp1;
    gm->GamePoint2 = c.gp2;
    gm->Go1 = c.go1;
    gm->Shake1 = c.shake1;
    gm->Buck1 = c.bucks1;
    if (c.bucks1 == 3) {
        // LocalStops would fail here, as it waits for a dialog that three Bucks do not bring up.
        EndTurn(PLAYERTURN);
        ASSERT_TRUE(RunUntilSettled());
        EXPECT_EQ(settled.back().reason, "three_bucks");
    } else if (c.winner == PLAYERTURN) {
        ASSERT_NO_FATAL_FAILURE(LocalStops());
    } else {
        ASSERT_NO_FATAL_FAILURE(ComputerStops());
    }
    const SettleRecord& r = settled.back();
    EXPECT_EQ(r.side, c.winner);
    EXPECT_EQ(r.amount, c.amount);
    EXPECT_EQ(r.paid, c.paid);
    // The text names the amount before the cut to what both sides allow, so it is compared with
    // `amount` and not with `paid`.
    EXPECT_NE(r.text.find("GPoint = " + std::to_string(c.amount)), std::string::npos) << r.text;
    EXPECT_EQ(gm->GamePoint1, c.gp1After);
    EXPECT_EQ(gm->GamePoint2, c.gp2After);
    EXPECT_EQ(prefs.GetInt("GamePoint1"), c.gp1After);
    EXPECT_EQ(prefs.GetInt("GamePoint2"), c.gp2After);
}

INSTANTIATE_TEST_SUITE_P(Flow, SettleEdge, ::testing::ValuesIn(kEdgeCases), ByCaseName());
