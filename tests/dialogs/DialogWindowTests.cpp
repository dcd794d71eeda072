// The dialog windows on the canvas, filling them from records, and the density conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/dialogs/DialogTestSupport.h"

using namespace pelmora;
using namespace dialogtest;

namespace {

using DialogWindows = DialogFixture;

// The captions expected on one window's buttons. The button objects are looked up by the child
// names OK and Cancel whatever they show, so the Go window has "Go" and "Stop" on those same two
// children.
struct WindowCase {
    DialogType kind;
    const char* ok;
    const char* cancel;  // nullptr: no Cancel button
};

// Googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of WindowCase; without it a failing case would be printed as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << "{" << WindowName(c.kind) << ", buttons \"" << c.ok << "\"";
    if (c.cancel) *os << " and \"" << c.cancel << "\"";
    *os << "}";
}

class DialogWindow : public DialogFixture, public ::testing::WithParamInterface<WindowCase> {};

// The canvas is moved after the fixture has built the windows, so (1, 2, -1) comes out only if the
// window hangs on the canvas at the offset (0, 0, -1). A window placed once in table coordinates
// would stay behind.
TEST_P(DialogWindow, IsCentredAndHiddenWithItsButtons) {
    const WindowCase& c = GetParam();
    canvas->SetLocalPosition({1, 2, 0});
    DialogController* ctl = Ctl(c.kind);
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(dm.ControllerFor(c.kind), ctl);
    GameObject* window = canvas->Find(std::string(WindowName(c.kind)) + "/Window");
    ASSERT_EQ(ctl->window, window);
    EXPECT_FALSE(ctl->IsVisible());
    EXPECT_EQ(window->Position(), Vec3(1, 2, -1));
    EXPECT_NE(window->GetComponent<Image>(), nullptr);
    EXPECT_EQ(Part(c.kind, "OK")->GetComponent<Button>()->caption, c.ok);
    GameObject* cancel = Part(c.kind, "Cancel");
    // For Alert and Info the lookup itself must come back null; a Cancel object that is merely
    // hidden or has no caption would fail here.
    if (c.cancel)
        EXPECT_EQ(cancel->GetComponent<Button>()->caption, c.cancel);
    else
        EXPECT_EQ(cancel, nullptr);
    // SetVisible switches the Window child, while the controller sits on that child's parent and
    // so stays reachable when the window is off.
    ctl->SetVisible(true);
    EXPECT_TRUE(ctl->IsVisible());
    EXPECT_TRUE(window->ActiveSelf());
    ctl->SetVisible(false);
    EXPECT_FALSE(window->ActiveSelf());
}

// The window name becomes the test's suffix, so a kind can appear only once in this list:
// googletest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogWindow,
    ::testing::Values(WindowCase{DialogType::Alert, "OK", nullptr}, WindowCase{DialogType::Confirm, "OK", "Cancel"},
                      WindowCase{DialogType::Select, "OK", "Cancel"}, WindowCase{DialogType::Kukjin, "OK", "Cancel"},
                      WindowCase{DialogType::Go, "Go", "Stop"}, WindowCase{DialogType::Info, "OK", nullptr},
                      WindowCase{DialogType::Lang, "OK", "Cancel"}, WindowCase{DialogType::Ranking, "OK", "Cancel"}),
    [](const auto& p) { return std::string(WindowName(p.param.kind)); });

TEST_F(DialogWindows, SelectAndRankingWindowsHaveTheirOwnParts) {
    for (const char* slot : {"Card1", "Card2"})
        EXPECT_NE(Part(DialogType::Select, slot)->GetComponent<SpriteRenderer>(), nullptr) << slot;
    // The controllers must hold the very label components that sit on the named children, because
    // the fixture's Text() reads the children and not the controllers' pointers.
    auto* select = Ctl<DialogControllerSelect>(DialogType::Select);
    EXPECT_EQ(select->LabelTitle, Part(DialogType::Select, "Title")->GetComponent<TextLabel>());
    EXPECT_EQ(select->LabelMessage, Part(DialogType::Select, "Message")->GetComponent<TextLabel>());
    auto* ranking = Ctl<DialogControllerRanking>(DialogType::Ranking);
    EXPECT_EQ(ranking->LabelScoreMsg, Part(DialogType::Ranking, "ScoreMsg")->GetComponent<TextLabel>());
    EXPECT_EQ(ranking->LabelRankings, Part(DialogType::Ranking, "Rankings")->GetComponent<TextLabel>());
}

// A window kind with a record of another kind's class. The class name is plain text for messages
// and test names and is not compared with the record, so the two have to be kept in step by hand.
struct WrongRecordCase {
    DialogType kind;
    const char* recordClass;
    std::shared_ptr<DialogData> wrong;
};

void PrintTo(const WrongRecordCase& c, std::ostream* os) {
    *os << "{" << WindowName(c.kind) << " given a " << c.recordClass << "}";
}

class WrongRecord : public DialogFixture, public ::testing::WithParamInterface<WrongRecordCase> {};

// The right record goes through the queue first and leaves its texts in the window after Pop.
// Build then gets the wrong record directly, and must log one error while the title and the held
// record stay as they were.
TEST_P(WrongRecord, IsRefusedAndChangesNothing) {
    const WrongRecordCase& c = GetParam();
    // AnswerRecord gives nullptr for Alert, which has no boolean answer, so that record is made
    // here.
    std::shared_ptr<DialogData> right = c.kind == DialogType::Alert ? std::make_shared<DialogDataAlert>("right", "kept")
                                                                    : AnswerRecord(c.kind, "right");
    dm.Push(right);
    dm.Pop();
    // Listening starts only now, so messages logged during Push and Pop do not enter the count.
    LogCapture log;
    Ctl(c.kind)->Build(c.wrong.get());
    EXPECT_EQ(log.Count(Log::Level::Error, "Invalid dialog data!"), 1);
    EXPECT_EQ(Text(c.kind, "Title"), "right");
    std::shared_ptr<DialogData> kept;
    // Data is read through the concrete controller class. The default branch serves Ranking alone,
    // so a case for a further kind needs its own branch.
    switch (c.kind) {
        case DialogType::Alert:
            EXPECT_EQ(Text(c.kind, "Message"), "kept");
            kept = Ctl<DialogControllerAlert>(c.kind)->Data;
            break;
        case DialogType::Go: kept = Ctl<DialogControllerGo>(c.kind)->Data; break;
        default: kept = Ctl<DialogControllerRanking>(c.kind)->Data; break;
    }
    // This compares pointers: the window must still hold the same record object, not one with
    // equal texts.
    EXPECT_EQ(kept, right);
}

// Alert and Info records look alike but are different classes.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, WrongRecord,
    ::testing::Values(
        WrongRecordCase{DialogType::Alert, "DialogDataInfo", std::make_shared<DialogDataInfo>("wrong", "wrong")},
        WrongRecordCase{DialogType::Go, "DialogDataConfirm", std::make_shared<DialogDataConfirm>("wrong", "wrong")},
        WrongRecordCase{DialogType::Ranking, "DialogDataAlert", std::make_shared<DialogDataAlert>("wrong", "wrong")}),
    [](const auto& p) { return std::string(WindowName(p.param.kind)) + "Given" + p.param.recordClass; });

// The label names the test, since a googletest name takes only letters, digits and underscores and
// "-5" would not do.
struct RankingCase {
    const char* label;
    int score;
    const char* line;
};

void PrintTo(const RankingCase& c, std::ostream* os) { *os << "{score " << c.score << ", expect \"" << c.line << "\"}"; }

class RankingWindow : public DialogFixture, public ::testing::WithParamInterface<RankingCase> {};

// No engine step lies between Push and the checks, so the window must be filled and shown within
// Push itself. The record has no callback, and Cancel must still close the window.
TEST_P(RankingWindow, ShowsTitleScoreLineAndRankingText) {
    const RankingCase& c = GetParam();
    dm.Push(std::make_shared<DialogDataRanking>("- Ranking -", c.score, "1. Mina 300\n2. Joon 120"));
    EXPECT_TRUE(Visible(DialogType::Ranking));
    EXPECT_EQ(Text(DialogType::Ranking, "Title"), "- Ranking -");
    EXPECT_EQ(Text(DialogType::Ranking, "ScoreMsg"), c.line);
    EXPECT_EQ(Text(DialogType::Ranking, "Rankings"), "1. Mina 300\n2. Joon 120");
    Press(DialogType::Ranking, "Cancel");
    EXPECT_FALSE(Visible(DialogType::Ranking));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RankingWindow,
                         ::testing::Values(RankingCase{"Zero", 0, "Your score is : 0"},
                                           RankingCase{"Negative", -5, "Your score is : -5"},
                                           RankingCase{"FourDigits", 1234, "Your score is : 1234"}),
                         [](const auto& p) { return std::string(p.param.label); });

// The expected values rest on a whole factor f, dpi / 160 rounded with halves to even. Units are
// multiplied by f; pixels are divided by it and lose their fraction. At 560 dpi, 3.5 becomes 4: 50
// * 4 = 200, 150 / 4 = 37.5 gives 37, and -7 / 4 = -1.75 gives -1. When f is 0, both directions
// are expected to give 0.
struct DensityCase {
    float dpi;
    int pixelsOf50;     // bannerSizeToPixels(50)
    int unitsOf150;     // pixelsToBannerSize(150)
    int unitsOfMinus7;  // pixelsToBannerSize(-7), truncated toward zero
};

void PrintTo(const DensityCase& c, std::ostream* os) {
    *os << "{dpi " << c.dpi << ", expect 50 units = " << c.pixelsOf50 << " px, 150 px = " << c.unitsOf150
        << " units, -7 px = " << c.unitsOfMinus7 << " units}";
}

class Density : public DialogFixture, public ::testing::WithParamInterface<DensityCase> {};

// The dpi changes after the windows exist, so a conversion must read it when called. The five
// controllers are each called through their own class and have to agree; the negative value is
// tried on Go alone.
TEST_P(Density, ConversionsFollowTheScreenDpi) {
    const DensityCase& c = GetParam();
    auto* confirm = Ctl<DialogControllerConfirm>(DialogType::Confirm);
    auto* go = Ctl<DialogControllerGo>(DialogType::Go);
    auto* kukjin = Ctl<DialogControllerKukjin>(DialogType::Kukjin);
    auto* lang = Ctl<DialogControllerLang>(DialogType::Lang);
    auto* select = Ctl<DialogControllerSelect>(DialogType::Select);
    engine.Screen().dpi = c.dpi;
    const int pixels[] = {confirm->bannerSizeToPixels(50), go->bannerSizeToPixels(50), kukjin->bannerSizeToPixels(50),
                          lang->bannerSizeToPixels(50), select->bannerSizeToPixels(50)};
    const int units[] = {confirm->pixelsToBannerSize(150), go->pixelsToBannerSize(150),
                         kukjin->pixelsToBannerSize(150), lang->pixelsToBannerSize(150),
                         select->pixelsToBannerSize(150)};
    for (int p : pixels) EXPECT_EQ(p, c.pixelsOf50);
    for (int u : units) EXPECT_EQ(u, c.unitsOf150);
    EXPECT_EQ(go->pixelsToBannerSize(-7), c.unitsOfMinus7);
}

// The 400 dpi case tells the rounding rules apart: 2.5 to even is 2 and gives 100 px, where
// rounding halves up would give 3 and 150 px. The 240 case cannot, as 1.5 becomes 2 either way.
// Test names drop the dpi's fraction, so the whole parts must differ.
INSTANTIATE_TEST_SUITE_P(Dialogs, Density,
                         ::testing::Values(DensityCase{480, 150, 50, -2},  // f = 3
                                           DensityCase{120, 50, 150, -7},  // 0.75 rounds to 1
                                           DensityCase{72, 0, 0, 0},       // 0.45 rounds to 0
                                           DensityCase{240, 100, 75, -3},  // 1.5: halves go to even, 2
                                           DensityCase{400, 100, 75, -3},  // 2.5: even, 2
                                           DensityCase{560, 200, 37, -1},  // 3.5: even, 4
                                           DensityCase{160, 50, 150, -7}),
                         [](const auto& p) { return "Dpi" + std::to_string(static_cast<int>(p.param.dpi)); });

}  // namespace
