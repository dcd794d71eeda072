// The dialog queue: one dialog at a time, in push order, answered through the record's callback.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/dialogs/DialogTestSupport.h"

using namespace pelmora;
using namespace dialogtest;

namespace {

using DialogQueue = DialogFixture;

// A record pushed while nothing is showing goes straight to its window and never counts as
// waiting; DialogQueue() holds only the records behind the one on screen.
TEST_F(DialogQueue, QueuedRecordIsShownTheMomentTheFirstIsAnswered) {
    std::vector<bool> answers;
    dm.Push(std::make_shared<DialogDataConfirm>("-  Goto Menu  -", "", [&](bool ok) { answers.push_back(ok); }));
    ASSERT_TRUE(dm.IsShowing());
    EXPECT_TRUE(Visible(DialogType::Confirm));
    EXPECT_EQ(Text(DialogType::Confirm, "Title"), "-  Goto Menu  -");
    EXPECT_TRUE(dm.DialogQueue().empty());

    dm.Push(std::make_shared<DialogDataGo>("-  Go or Stop - Me", "7 points"));
    EXPECT_FALSE(Visible(DialogType::Go));
    EXPECT_EQ(dm.DialogQueue().size(), 1u);
    EXPECT_EQ(dm.CurrentDialog(), Ctl(DialogType::Confirm));

    // Taken before the press and compared after it, to show that the next dialog appears inside
    // the button press itself, with no engine frame in between.
    auto frame = engine.FrameCount();
    Press(DialogType::Confirm, "OK");
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(engine.FrameCount(), frame);
    EXPECT_FALSE(Visible(DialogType::Confirm));
    EXPECT_TRUE(Visible(DialogType::Go));
    EXPECT_EQ(Text(DialogType::Go, "Title"), "-  Go or Stop - Me");
    EXPECT_EQ(Text(DialogType::Go, "Message"), "7 points");
    EXPECT_EQ(dm.CurrentDialog(), Ctl(DialogType::Go));
    EXPECT_TRUE(dm.DialogQueue().empty());
}

struct CloseCase {
    const char* label;
    bool useClear;  // DialogClear, or Pop
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << "{close with " << c.label << "}"; }

class DialogClosing : public DialogFixture, public ::testing::WithParamInterface<CloseCase> {};

// Runs the same checks for Pop and DialogClear: each closes the dialog on screen, lets the next
// waiting record appear, and leaves the rest of the queue alone.
TEST_P(DialogClosing, ClosesOnlyTheDialogOnScreen) {
    auto close = [&] { GetParam().useClear ? dm.DialogClear() : dm.Pop(); };

    close();  // nothing on screen: nothing happens
    EXPECT_FALSE(dm.IsShowing());
    for (DialogType k : kAllKinds) EXPECT_FALSE(Visible(k)) << WindowName(k);

    int callbacks = 0;
    dm.Push(std::make_shared<DialogDataAlert>("a", "", [&] { ++callbacks; }));
    dm.Push(std::make_shared<DialogDataInfo>("i", "", [&] { ++callbacks; }));
    dm.Push(std::make_shared<DialogDataKukjin>("k", "", [&](bool) { ++callbacks; }));
    // Three different kinds, so each has its own window and a closed one can be seen to be hidden
    // while the next is up.
    const DialogType order[] = {DialogType::Alert, DialogType::Info, DialogType::Kukjin};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Visible(order[i])) << i;
        // With one record on screen, the waiting count goes 2, 1, 0 as i runs from 0 to 2.
        EXPECT_EQ(dm.DialogQueue().size(), 2 - i);
        close();
        EXPECT_FALSE(Visible(order[i]));
    }
    EXPECT_FALSE(dm.IsShowing());
    EXPECT_EQ(callbacks, 0);  // closing is not answering
    // Closing once more after the queue has run out must be as harmless as the first call was.
    close();
    EXPECT_FALSE(dm.IsShowing());
}

// The label becomes part of the test's name, so it must be unique and hold only characters gtest
// accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogClosing,
                         ::testing::Values(CloseCase{"Pop", false}, CloseCase{"DialogClear", true}),
                         [](const auto& p) { return std::string(p.param.label); });

// Both records need the Go window, so it must be refilled, not just hidden, when the first is
// answered.
TEST_F(DialogQueue, TwoRecordsOfOneKindAreShownByTheSameWindowInTurn) {
    std::vector<std::string> answers;
    auto first = std::make_shared<DialogDataGo>("g1", "m1", [&](bool ok) { answers.push_back(ok ? "1 go" : "1 stop"); });
    auto second = std::make_shared<DialogDataGo>("g2", "m2", [&](bool ok) { answers.push_back(ok ? "2 go" : "2 stop"); });
    dm.Push(first);
    dm.Push(second);
    auto* go = Ctl<DialogControllerGo>(DialogType::Go);
    EXPECT_EQ(go->Data, first);

    // One call does it all: it answers the first record with false, then loads the second into the
    // same controller. That is why the window is still visible right after a cancel.
    go->OnClickCancel();  // what the table does when the question times out
    EXPECT_EQ(answers, (std::vector<std::string>{"1 stop"}));
    EXPECT_TRUE(go->IsVisible());
    EXPECT_EQ(go->Data, second);
    EXPECT_EQ(Text(DialogType::Go, "Title"), "g2");
    EXPECT_EQ(Text(DialogType::Go, "Message"), "m2");
    EXPECT_EQ(dm.CurrentDialog(), go);

    Press(DialogType::Go, "OK");
    EXPECT_EQ(answers, (std::vector<std::string>{"1 stop", "2 go"}));
    EXPECT_FALSE(go->IsVisible());
    EXPECT_FALSE(dm.IsShowing());
    // Closing hides the window but does not clear Data, so a non-null Data does not mean that a
    // dialog is showing.
    EXPECT_EQ(go->Data, second);  // kept until the next record of its kind
}

class DialogFollowUp : public DialogFixture, public ::testing::WithParamInterface<KindCase> {};

// Pushes a record from inside an answer callback. The callback runs before the answered dialog
// closes, so the new record has to queue, and closing then brings it up. The order matters most
// when the follow-up is also a Confirm: showing it early would overwrite the question still being
// answered.
TEST_P(DialogFollowUp, RecordPushedByACallbackAppearsRightAfterTheAnsweredDialogCloses) {
    const DialogType next = GetParam().kind;
    bool checkedInside = false;
    dm.Push(std::make_shared<DialogDataConfirm>("question", "", [&](bool) {
        dm.Push(AnswerRecord(next, "follow-up"));
        // The answered dialog is still up, so the new record only waits.
        EXPECT_TRUE(Visible(DialogType::Confirm));
        EXPECT_EQ(Text(DialogType::Confirm, "Title"), "question");
        EXPECT_EQ(dm.CurrentDialog(), Ctl(DialogType::Confirm));
        EXPECT_EQ(dm.DialogQueue().size(), 1u);
        // Without this flag the checks inside the callback would pass unnoticed if the callback
        // never ran.
        checkedInside = true;
    }));
    Press(DialogType::Confirm, "OK");
    EXPECT_TRUE(checkedInside);
    EXPECT_TRUE(Visible(next));
    EXPECT_EQ(Text(next, "Title"), "follow-up");
    EXPECT_EQ(dm.CurrentDialog(), Ctl(next));
    // When the follow-up is a Confirm too, the same window is rightly visible again, so it can be
    // expected hidden only for another kind.
    if (next != DialogType::Confirm) {
        EXPECT_FALSE(Visible(DialogType::Confirm));
    }
    EXPECT_TRUE(dm.DialogQueue().empty());
    dm.Pop();
    EXPECT_FALSE(dm.IsShowing());
}

// Another kind's window, and the same window again.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogFollowUp,
                         ::testing::Values(KindCase{DialogType::Lang}, KindCase{DialogType::Confirm}), KindName);

// ---------------------------------------------------------------- answers

class DialogAnswers : public DialogFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DialogAnswers, OkAndCancelDeliverTrueAndFalseBeforeTheDialogCloses) {
    const DialogType kind = GetParam().kind;
    const bool ok = GetParam().Ok();
    // Has to exist before the press, because the count below is of messages logged while it is
    // capturing.
    LogCapture log;
    std::vector<bool> answers;
    bool upDuringCallback = false;
    dm.Push(AnswerRecord(kind, "q", [&](bool a) {
        answers.push_back(a);
        // Recorded during the callback and checked after it: the dialog must still be both visible
        // and current when its answer is delivered.
        upDuringCallback = Visible(kind) && dm.CurrentDialog() == Ctl(kind);
    }));
    Press(kind, GetParam().button);
    EXPECT_EQ(answers, std::vector<bool>{ok});
    EXPECT_TRUE(upDuringCallback);
    EXPECT_FALSE(Visible(kind));
    EXPECT_FALSE(dm.IsShowing());
    // Only the OK path logs this text, once per press; Cancel leaves the count at 0.
    EXPECT_EQ(log.Count(Log::Level::Log, "OnClickOK"), ok ? 1 : 0);
}

TEST_P(DialogAnswers, ButtonOnARecordWithoutCallbackJustCloses) {
    const DialogType kind = GetParam().kind;
    dm.Push(AnswerRecord(kind, "no callback"));
    ASSERT_TRUE(Visible(kind));
    Press(kind, GetParam().button);
    EXPECT_FALSE(Visible(kind));
    EXPECT_FALSE(dm.IsShowing());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogAnswers, ::testing::ValuesIn(AnswerKindsAndButtons()), KindName);

class DialogNotices : public DialogFixture, public ::testing::WithParamInterface<KindCase> {};

// Alert and Info records take a callback without an argument, since there is only one way to
// answer them. As with the questions, it runs while the window is still up.
TEST_P(DialogNotices, RunTheirCallbackOnOkAndHaveNoCancel) {
    const DialogType kind = GetParam().kind;
    int calls = 0;
    bool upDuringCallback = false;
    auto cb = [&] {
        ++calls;
        upDuringCallback = Visible(kind);
    };
    if (kind == DialogType::Alert)
        dm.Push(std::make_shared<DialogDataAlert>("t", "m", cb));
    else
        dm.Push(std::make_shared<DialogDataInfo>("t", "m", cb));
    // Part gives null for a window part that does not exist, which here shows that the window was
    // built without the button.
    EXPECT_EQ(Part(kind, "Cancel"), nullptr);
    Press(kind, "OK");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(upDuringCallback);
    EXPECT_FALSE(dm.IsShowing());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogNotices,
                         ::testing::Values(KindCase{DialogType::Alert}, KindCase{DialogType::Info}), KindName);

using DialogNoticeQueue = DialogFixture;

TEST_F(DialogNoticeQueue, NoticesWithoutCallbackJustCloseInTurn) {
    dm.Push(std::make_shared<DialogDataAlert>("a", "m"));
    dm.Push(std::make_shared<DialogDataInfo>("i", "m"));
    Press(DialogType::Alert, "OK");
    ASSERT_TRUE(Visible(DialogType::Info));
    Press(DialogType::Info, "OK");
    EXPECT_FALSE(dm.IsShowing());
}

// ---------------------------------------------------------------- screens coming and going

class DialogScreens : public ::testing::Test {
protected:
    Engine engine;
    // The manager is a single shared instance that outlives each test, so it is reset both before
    // and after; otherwise waiting records would leak into the next test.
    DialogManager& dm = DialogManager::Instance();

    void SetUp() override {
        dm.Reset();
        // The two screens share no dialog kind. A record for a kind the loaded screen lacks has no
        // controller to show it and must wait, which is what these tests rely on.
        engine.RegisterScreen("Pelmora", [](Engine& e) {
            BuildDialogWindows(e, e.CreateObject("Canvas"), {DialogType::Go, DialogType::Info});
        });
        engine.RegisterScreen("Login", [](Engine& e) {
            BuildDialogWindows(e, e.CreateObject("Canvas"), {DialogType::Confirm, DialogType::Lang});
        });
    }
    void TearDown() override { dm.Reset(); }
    TextLabel* Label(const char* path) const {
        GameObject* o = engine.FindIncludingInactive(path);
        return o ? o->GetComponent<TextLabel>() : nullptr;
    }
};

// Follows three records across screen changes. g1 is on screen when its window is destroyed and is
// lost with it; i1 and then g2 wait through Login, which has a window for neither, and appear in
// that order once the table's screen is back.
TEST_F(DialogScreens, ControllerGoneWithItsScreenCountsAsNoneUntilANewOneRegisters) {
    engine.LoadScreen("Pelmora");
    engine.Step();
    dm.Push(std::make_shared<DialogDataGo>("g1", ""));
    dm.Push(std::make_shared<DialogDataInfo>("i1", ""));
    ASSERT_TRUE(dm.IsShowing());

    // No frame is running, so the screen changes at once and the checks below need no Step.
    engine.LoadScreen("Login");  // the table's windows go with their screen
    EXPECT_FALSE(dm.IsShowing());
    EXPECT_EQ(dm.CurrentDialog(), nullptr);
    EXPECT_EQ(dm.ControllerFor(DialogType::Go), nullptr);
    dm.Pop();  // nothing on screen any more
    // Only i1 is left. Pop had no dialog to close and must not eat a waiting record instead.
    EXPECT_EQ(dm.DialogQueue().size(), 1u);

    engine.Step();
    EXPECT_NE(dm.ControllerFor(DialogType::Confirm), nullptr);
    dm.Push(std::make_shared<DialogDataGo>("g2", ""));
    // The queue is strictly first in, first out: a record whose kind has no window holds back
    // those behind it.
    EXPECT_FALSE(dm.IsShowing());  // waits behind the Info record, whose window is gone
    EXPECT_EQ(dm.DialogQueue().size(), 2u);

    engine.LoadScreen("Pelmora");
    EXPECT_FALSE(dm.IsShowing());  // registered only when the screen starts
    // Starting the screen registers its controllers, and that alone brings up the first waiting
    // record; nothing is pushed again.
    engine.Step();
    ASSERT_TRUE(dm.IsShowing());
    EXPECT_EQ(Label("Canvas/DialogInfo/Window/Title")->text, "i1");
    engine.Find("Canvas/DialogInfo/Window/OK")->GetComponent<Button>()->Press();
    ASSERT_NE(engine.Find("Canvas/DialogGo/Window"), nullptr);
    EXPECT_EQ(Label("Canvas/DialogGo/Window/Title")->text, "g2");
    EXPECT_TRUE(dm.DialogQueue().empty());
}

// The callback destroys the very window whose button is being pressed. What runs after the
// callback must therefore cope with a controller that no longer exists, and the queue must survive
// the change.
TEST_F(DialogScreens, AnswerThatLeavesTheScreenClosesCleanly) {
    engine.LoadScreen("Login");
    engine.Step();
    bool answered = false;
    dm.Push(std::make_shared<DialogDataConfirm>("-  Goto Menu  -", "", [&](bool ok) {
        answered = ok;
        engine.LoadScreen("Pelmora");  // outside a frame this tears the dialog's screen down at once
    }));
    dm.Push(std::make_shared<DialogDataGo>("after", ""));
    engine.Find("Canvas/DialogConfirm/Window/OK")->GetComponent<Button>()->Press();
    EXPECT_TRUE(answered);
    EXPECT_EQ(engine.ActiveScreen(), "Pelmora");
    // "after" is still waiting here: Pelmora is loaded, but its Go controller registers only in
    // the Step below.
    EXPECT_FALSE(dm.IsShowing());
    engine.Step();  // the new screen's Go window registers and takes the waiting record
    ASSERT_TRUE(dm.IsShowing());
    EXPECT_EQ(Label("Canvas/DialogGo/Window/Title")->text, "after");
}

}  // namespace
