// The table's per-frame loop: the turn timer, the idle rule, the automatic answers, the plates.
#include <gtest/gtest.h>

#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct LoopTest : TableFixture {
    // Play is open on the local player's turn; runs whole seconds of the turn timer.
    void RunSeconds(Seconds s) { engine->RunFor(s); }
    std::string PlateText(GameObject* plate) { return plate->GetChild(0)->GetComponent<TextLabel>()->text; }
};

}  // namespace

TEST_F(LoopTest, IdleLocalPlayerLeavesAfterThirtyOneSecondsNotThirty) {
    EnterTable();
    RunToPlay();
    // Play opened this frame with the timer at zero.
    RunSeconds(30.5_s);
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    EXPECT_EQ(gm->TurnTime(), 30);
    RunSeconds(0.6_s);
    EXPECT_EQ(engine->ActiveScreen(), "Login");
}

TEST_F(LoopTest, PlatesShowTheSecondsOfTheSideToMoveNamesPointsAndCounts) {
    EnterTable();
    RunToPlay();
    RunSeconds(7.2_s);
    EXPECT_EQ(PlateText(gm->DnName), "07 : #Player");
    EXPECT_EQ(PlateText(gm->UpName), "00 : #Android");
    EXPECT_EQ(PlateText(gm->DnPoint), "gp : 100");
    EXPECT_EQ(PlateText(gm->UpPoint), "gp : 200");
    EXPECT_EQ(gm->DnName->GetComponent<Button>()->colors.normalColor, Color::Cyan());
    EXPECT_EQ(gm->UpName->GetComponent<Button>()->colors.normalColor, Color::White());
    gm->Go1 = 2;
    gm->Buck1 = 1;
    gm->Shake1 = 3;
    gm->Changed();  // the plates follow what the table says has changed
    engine->Step();
    EXPECT_EQ(PlateText(gm->DnInfo), "<color=#00bb00>2</color> Go  <color=#00bb00>1</color> Buck  <color=#00bb00>3</color> Shake");
    gm->m_Lang = 2;
    gm->Changed();
    engine->Step();
    EXPECT_EQ(PlateText(gm->DnInfo),
              "<color=#00bb00>2</color> 고     <color=#00bb00>1</color> 뻑     <color=#00bb00>3</color> 흔듦");
    gm->SetTimeStop(true);
    engine->Step();
    EXPECT_EQ(PlateText(gm->DnName), "00 : #Player");
}

TEST_F(LoopTest, TurnTimeWrapsAtSixtySeconds) {
    EnterTable();
    RunToPlay();
    // On the opponent's turn nothing times out; hold the computer back by keeping the deal open.
    gm->CurTurn = OTHERTURN;
    gm->FirstStart = 1;
    RunSeconds(61.2_s);
    EXPECT_EQ(gm->TurnTime(), 1);
    EXPECT_EQ(PlateText(gm->UpName), "01 : #Android");
}

TEST_F(LoopTest, HoldingTheBackKeyFreezesTimerAndPlates) {
    EnterTable();
    RunToPlay();
    RunSeconds(3.1_s);
    engine->SetBackKeyHeld(true);
    RunSeconds(40_s);
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    EXPECT_EQ(PlateText(gm->DnName), "03 : #Player");
    engine->SetBackKeyHeld(false);
    RunSeconds(1_s);
    EXPECT_EQ(PlateText(gm->DnName), "04 : #Player");
}

TEST_F(LoopTest, QuestionOpenTenSecondsStaysAndIsAnsweredAtEleven) {
    EnterTable();
    RunToPlay();
    // The Go question as the turn change asks it; nobody presses a button.
    Reply<bool> answer = gm->Ask(GoQuestion{"-  Go or Stop - #Player", ""});
    EXPECT_EQ(gm->Dialog(), 1);
    RunSeconds(10.9_s);
    EXPECT_FALSE(answer.Delivered());
    RunSeconds(0.2_s);
    ASSERT_TRUE(answer.Delivered());
    EXPECT_FALSE(answer.Value()) << "the table answers Stop for the user";
    EXPECT_FALSE(DialogManager::Instance().IsShowing());
    EXPECT_FALSE(gm->QuestionOnScreen());
    EXPECT_EQ(gm->Dialog(), 0);
}

TEST_F(LoopTest, WaitingRoomHasNoPlatesAndNoTimeOut) {
    EnterTable();
    RunToPlay();
    gm->GameMode(0);
    std::string before = PlateText(gm->DnName);
    gm->SetTimeStop(false);
    RunSeconds(40_s);
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    EXPECT_EQ(PlateText(gm->DnName), before);
    EXPECT_TRUE(engine->Find("Canvas/WaitArea") != nullptr);
    EXPECT_EQ(engine->Find("Canvas/GameArea"), nullptr);
}
