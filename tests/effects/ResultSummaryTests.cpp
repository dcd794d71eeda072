// The result panel's words at a settlement, from a real turn change and settlement on a crafted
// table: who won and how, the winner's rows, every multiplier the score text paid, the amount, the
// points that moved (with the cap) and both totals.
#include <gtest/gtest.h>

#include "effects/ResultSummary.h"
#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// A hand of ribbons and December cards, so that every card the piles need is elsewhere.
Deal CraftedDeal() {
    Deal d;
    d.mine = {1, 5, 9, 13, 17, 21, 25, 33, 37, 46};
    return d;
}

struct ResultSummaryTest : TableFixture {
    void Put(TurnType side, int row, std::initializer_list<int> ids) {
        for (int id : ids) gm->MoveTo(*CardById(id), gm->PileRow(side, row), Motion::Stay());
    }
    // Ends the local player's turn and answers Stop when asked.
    const SettleRecord& SettleByStop() {
        gm->CurTurn = PLAYERTURN;
        int before = settles;
        gm->ChangeTurn();
        std::vector<bool> answers{false};
        EXPECT_TRUE(RunUntil([&] {
            AnswerIfAsked(answers);
            return settles > before;
        }));
        return settled.back();
    }
};

TEST_F(ResultSummaryTest, AStopWithEveryMultiplierIsExplainedLineByLine) {
    EnterTable({CraftedDeal()});
    RunToPlay();
    // Lights 0, 8, 28: 3 points; seven animals with the three birds: 3 + 5; ten single Skins: 1.
    Put(PLAYERTURN, 0, {0, 8, 28});
    Put(PLAYERTURN, 1, {4, 12, 16, 20, 24, 29, 36});
    Put(PLAYERTURN, 3, {2, 3, 6, 7, 10, 11, 14, 15, 18, 19});
    // The opponent: no Light, one Skin that scores nothing.
    Put(OTHERTURN, 3, {22});
    gm->Go1 = 2;  // this Stop follows two Go: the score text counts them
    gm->Shake1 = 1;
    gm->Go2 = 1;
    gm->GamePoint1 = 100;
    gm->GamePoint2 = 200;
    engine->Step();
    const SettleRecord& rec = SettleByStop();
    ASSERT_EQ(rec.side, PLAYERTURN);
    ResultSummary s = SummarizeSettlement(*gm, rec);
    // (12 + 2) = 14, x2 Shake, x2 Light, x2 Fool, x2 Skin, x2 the opponent's Go = 448; the winner
    // holds 100, so 100 move.
    const std::vector<std::string> want = {
        "You win by Stop",
        "Lights: 3 cards, 3 pts",
        "Animals: 7 cards, 8 pts",
        "Ribbons: 0 cards, 0 pts",
        "Skins: 10 units, 1 pts",
        "Score: 12",
        "2 Go: +2",
        "Shake: x2",
        "Light penalty: x2 (the loser has no Light)",
        "Fool penalty: x2 (seven animals or more)",
        "Skin penalty: x2 (the loser's Skins score nothing)",
        "The opponent went Go: x2",
        "Amount: 448",
        "Game points moved: 100 (no more than the winner's own)",
        "#Player: 200 game points (+100)",
        "#Android: 100 game points (-100)",
    };
    EXPECT_EQ(s.Lines(), want) << rec.text;
    EXPECT_TRUE(s.localWon);
    EXPECT_TRUE(s.paid);
}

TEST_F(ResultSummaryTest, TheThirdGoDoublesAndTheLoserKeepsTen) {
    EnterTable({CraftedDeal()});
    RunToPlay();
    Put(PLAYERTURN, 0, {0, 8, 28});   // 3
    Put(PLAYERTURN, 1, {4, 12, 29});  // the birds: 5
    Put(OTHERTURN, 0, {40});          // the opponent has a Light: no Light penalty
    gm->Go1 = 2;
    gm->GamePoint1 = 500;
    gm->GamePoint2 = 30;
    engine->Step();
    // Asked with two Go, the player goes a third time, then the next rise is settled by Stop.
    gm->CurTurn = PLAYERTURN;
    int before = settles;
    gm->ChangeTurn();
    std::vector<bool> go{true};
    ASSERT_TRUE(RunUntil([&] {
        AnswerIfAsked(go);
        return go.empty() && gm->CurTurn == OTHERTURN;
    }));
    ASSERT_EQ(gm->Go1, 3);
    LetTheirsPlay();
    ASSERT_EQ(settles, before) << "the computer's turn ended the game";
    Put(PLAYERTURN, 0, {44});  // a fourth Light: 4 points, the score rises to 9
    engine->Step();
    const SettleRecord& rec = SettleByStop();
    ASSERT_GT(settles, before);
    ResultSummary s = SummarizeSettlement(*gm, rec);
    ASSERT_GE(s.multipliers.size(), 1u) << rec.text;
    EXPECT_EQ(s.multipliers[0], "3 Go: +3, then x2") << rec.text;
    EXPECT_EQ(s.amount, "Amount: 24") << rec.text;  // (9 + 3) x 2
    EXPECT_EQ(s.moved, "Game points moved: 20 (capped: the loser keeps 10)");
    EXPECT_EQ(s.totals[1], "#Android: 10 game points (-20)");
}

TEST_F(ResultSummaryTest, NoOneIsPaidWhenTheLastCardEndsTheGame) {
    EnterTable();
    RunToPlay();
    SettleRecord rec;
    rec.side = PLAYERTURN;
    rec.reason = "last_card";
    rec.amount = 0;
    rec.gp1Before = gm->GamePoint1;
    rec.gp2Before = gm->GamePoint2;
    ResultSummary s = SummarizeSettlement(*gm, rec);
    EXPECT_EQ(s.headline, "The last card is played: no one is paid");
    EXPECT_TRUE(s.categories.empty());
    EXPECT_TRUE(s.multipliers.empty());
    EXPECT_TRUE(s.amount.empty());
    EXPECT_EQ(s.totals[0], "#Player: " + std::to_string(gm->GamePoint1) + " game points (0)");
}

TEST_F(ResultSummaryTest, ThreeBucksOfTheOpponentAreSaidSo) {
    EnterTable();
    RunToPlay();
    SettleRecord rec;
    rec.side = OTHERTURN;
    rec.reason = "three_bucks";
    rec.amount = 10;
    rec.paid = 10;
    rec.gp1Before = gm->GamePoint1 + 10;
    rec.gp2Before = gm->GamePoint2 - 10;
    rec.text = " Score = 5\n Shake = 10 (x2)\n GPoint = 10  ( 3 Buck )\n";
    ResultSummary s = SummarizeSettlement(*gm, rec);
    EXPECT_EQ(s.headline, "#Android wins with three Bucks");
    EXPECT_TRUE(s.categories.empty()) << "three Bucks pay five, whatever the rows hold";
    const std::vector<std::string> want = {"Three Bucks: 5 points", "Shake: x2"};
    EXPECT_EQ(s.multipliers, want);
    EXPECT_EQ(s.amount, "Amount: 10");
    EXPECT_EQ(s.moved, "Game points moved: 10");
    EXPECT_FALSE(s.localWon);
}

}  // namespace
