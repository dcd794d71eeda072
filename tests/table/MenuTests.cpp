// The table's menu, exit and name-plate buttons.
#include <gtest/gtest.h>

#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// Most presses call the button's handler directly, so their effects can be checked without running
// a frame. PressInFrame is for presses that change the screen, since that change only happens when
// the frame ends.
struct MenuTest : TableFixture {
    Button* ButtonAt(const char* path) {
        GameObject* o = engine->Find(path);
        return o ? o->GetComponent<Button>() : nullptr;
    }
    // Presses inside a frame, as a click arrives, so that a screen change happens at its end.
    void PressInFrame(Button* b) {
        // The hook presses during the one Step below and is then removed, so a later Step in the
        // same test cannot press the button again.
        int hook = engine->AddFrameHook([b] { b->Press(); });
        engine->Step();
        engine->RemoveFrameHook(hook);
    }
    // Gives null when another kind of dialog is current, so a null here does not mean that the
    // screen is free of dialogs.
    DialogControllerConfirm* Confirm() {
        return dynamic_cast<DialogControllerConfirm*>(DialogManager::Instance().CurrentDialog());
    }
};

}  // namespace

TEST_F(MenuTest, MenuAsksOnceAndOkReturnsToTheTitleScreen) {
    EnterTable();
    RunToPlay();
    Button* menu = ButtonAt("Canvas/GameArea/BT_GameMenu");
    ASSERT_NE(menu, nullptr);
    menu->Press();
    menu->Press();  // pressed twice, it asks only once
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->LabelTitle->text, "-  Goto Menu  -");
    // The first confirmation is on screen, not in the queue; a second one from the repeated press
    // would be waiting here.
    EXPECT_EQ(DialogManager::Instance().DialogQueue().size(), 0u);
    LogLines log;
    Button* ok = engine->Find("Canvas/DialogConfirm/Window/OK")->GetComponent<Button>();
    PressInFrame(ok);
    EXPECT_TRUE(log.Has("OK Pressed"));
    EXPECT_EQ(engine->ActiveScreen(), "Login");
}

TEST_F(MenuTest, CancelReturnsToTheGameWithNothingChanged) {
    EnterTable();
    RunToPlay();
    std::vector<int> hand = Hand(PLAYERTURN);
    // The second round also relies on the first Cancel having cleared everything, because the exit
    // button asks nothing while a dialog is open.
    for (const char* path : {"Canvas/GameArea/BT_GameMenu", "Canvas/GameArea/BT_GameExit"}) {
        ButtonAt(path)->Press();
        ASSERT_NE(Confirm(), nullptr) << path;
        EXPECT_EQ(gm->Dialog(), 1) << "the confirmation holds card play";
        engine->Find("Canvas/DialogConfirm/Window/Cancel")->GetComponent<Button>()->Press();
        EXPECT_EQ(gm->Dialog(), 0);
        EXPECT_FALSE(DialogManager::Instance().IsShowing());
    }
    EXPECT_EQ(engine->ActiveScreen(), "Pelmora");
    EXPECT_EQ(Hand(PLAYERTURN), hand);
    EXPECT_EQ(host.quitCalls, 0);
}

TEST_F(MenuTest, MenuDoesNothingWhileAQuestionIsOpen) {
    EnterTable();
    RunToPlay();
    // No frame runs after this, so the table's own timed answer cannot arrive and the reply stays
    // undelivered unless a button press wrongly answers it.
    Reply<bool> answer = gm->Ask(GoQuestion{"-  Go or Stop - #Player", ""});
    ASSERT_NE(dynamic_cast<DialogControllerGo*>(DialogManager::Instance().CurrentDialog()), nullptr);
    ButtonAt("Canvas/GameArea/BT_GameMenu")->Press();
    ButtonAt("Canvas/GameArea/BT_GameExit")->Press();
    EXPECT_EQ(Confirm(), nullptr);
    EXPECT_TRUE(DialogManager::Instance().DialogQueue().empty()) << "no confirmation waits behind the question";
    EXPECT_FALSE(answer.Delivered());
}

TEST_F(MenuTest, ExitStopsTheTableAndQuitsThroughTheHost) {
    EnterTable();
    RunToPlay();
    ButtonAt("Canvas/GameArea/BT_GameExit")->Press();
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->LabelTitle->text, "-  Game Exit  -");
    // Pressed without a frame, so the checks below require the quit call and the clearing of the
    // table to finish within the press itself.
    engine->Find("Canvas/DialogConfirm/Window/OK")->GetComponent<Button>()->Press();
    EXPECT_EQ(host.quitCalls, 1);
    EXPECT_EQ(host.quitMode, "safe");
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_TRUE(gm->table.empty());
    // Cards is static and does not go away with the manager object, so exit has to empty it
    // explicitly.
    EXPECT_TRUE(GameManager::Cards.empty());
    EXPECT_EQ(engine->RoutineCount(), 0u) << "the table's timed sequences stop";
}

TEST_F(MenuTest, NamePlatesShowRecordsOnlyOnline) {
    EnterTable();
    RunToPlay();
    LogLines log;
    host.Clear();
    gm->DnName->GetComponent<Button>()->Press();
    EXPECT_TRUE(host.toasts.empty()) << "no toast against the computer";
    EXPECT_TRUE(log.Has("Turn PLAYERTURN Dialog 0 Question none CardMove 0 PutTurn 0"));
    gm->m_Mode = 1;
    // Three different values, so a mix-up in the order wins, losses, total would change the text
    // "3 - 2 - 1".
    gm->GameWin1 = 3;
    gm->GameLose1 = 2;
    gm->GameTotal1 = 1;
    gm->DnName->GetComponent<Button>()->Press();
    ASSERT_EQ(host.toasts.size(), 1u);
    EXPECT_EQ(host.toasts[0].text, "#Player : 3 - 2 - 1");
    EXPECT_EQ(host.toasts[0].x, 0);
    EXPECT_EQ(host.toasts[0].y, 0);
    // The opponent's counters were never set, so zeros show that this plate does not read the
    // local player's 3, 2 and 1.
    gm->UpName->GetComponent<Button>()->Press();
    EXPECT_EQ(host.toasts.back().text, "#Android : 0 - 0 - 0");
}

TEST_F(MenuTest, WaitingAreaMenuLeavesAtOnceWhenOffline) {
    EnterTable();
    RunToPlay();
    // Mode 0 replaces GameArea with WaitArea, so the button can only be looked up after this call.
    gm->GameMode(0);
    Button* waitMenu = ButtonAt("Canvas/WaitArea/BT_WaitMenu");
    ASSERT_NE(waitMenu, nullptr);
    PressInFrame(waitMenu);
    EXPECT_EQ(engine->ActiveScreen(), "Login");
}
