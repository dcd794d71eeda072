// The dialog windows on the canvas, filling them from records, and the density conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/dialogs/DialogTestSupport.h"

using namespace pelmora;
using namespace dialogtest;

namespace {

using DialogWindows = DialogFixture;

TEST_F(DialogWindows, EveryKindHasItsWindowCentredAndHiddenWithItsButtons) {
    struct Case {
        DialogType kind;
        const char* ok;
        const char* cancel;  // nullptr: no Cancel button
    };
    const Case cases[] = {
        {DialogType::Alert, "OK", nullptr},      {DialogType::Confirm, "OK", "Cancel"},
        {DialogType::Select, "OK", "Cancel"},    {DialogType::Kukjin, "OK", "Cancel"},
        {DialogType::Go, "Go", "Stop"},          {DialogType::Info, "OK", nullptr},
        {DialogType::Lang, "OK", "Cancel"},      {DialogType::Ranking, "OK", "Cancel"},
    };
    canvas->SetLocalPosition({1, 2, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowName(c.kind));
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
        if (c.cancel)
            EXPECT_EQ(cancel->GetComponent<Button>()->caption, c.cancel);
        else
            EXPECT_EQ(cancel, nullptr);
        ctl->SetVisible(true);
        EXPECT_TRUE(ctl->IsVisible());
        EXPECT_TRUE(window->ActiveSelf());
        ctl->SetVisible(false);
        EXPECT_FALSE(window->ActiveSelf());
    }
    for (const char* slot : {"Card1", "Card2"})
        EXPECT_NE(Part(DialogType::Select, slot)->GetComponent<SpriteRenderer>(), nullptr) << slot;
    auto* select = Ctl<DialogControllerSelect>(DialogType::Select);
    EXPECT_EQ(select->LabelTitle, Part(DialogType::Select, "Title")->GetComponent<TextLabel>());
    EXPECT_EQ(select->LabelMessage, Part(DialogType::Select, "Message")->GetComponent<TextLabel>());
    auto* ranking = Ctl<DialogControllerRanking>(DialogType::Ranking);
    EXPECT_EQ(ranking->LabelScoreMsg, Part(DialogType::Ranking, "ScoreMsg")->GetComponent<TextLabel>());
    EXPECT_EQ(ranking->LabelRankings, Part(DialogType::Ranking, "Rankings")->GetComponent<TextLabel>());
}

TEST_F(DialogWindows, RecordOfTheWrongClassIsRefusedAndChangesNothing) {
    struct Case {
        DialogType kind;
        std::shared_ptr<DialogData> wrong;
    };
    // Alert and Info records look alike but are different classes.
    const Case cases[] = {
        {DialogType::Alert, std::make_shared<DialogDataInfo>("wrong", "wrong")},
        {DialogType::Go, std::make_shared<DialogDataConfirm>("wrong", "wrong")},
        {DialogType::Ranking, std::make_shared<DialogDataAlert>("wrong", "wrong")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WindowName(c.kind));
        std::shared_ptr<DialogData> right = c.kind == DialogType::Alert
                                                ? std::make_shared<DialogDataAlert>("right", "kept")
                                                : AnswerRecord(c.kind, "right");
        dm.Push(right);
        dm.Pop();
        LogCapture log;
        Ctl(c.kind)->Build(c.wrong.get());
        EXPECT_EQ(log.Count(Log::Level::Error, "Invalid dialog data!"), 1);
        EXPECT_EQ(Text(c.kind, "Title"), "right");
        std::shared_ptr<DialogData> kept;
        switch (c.kind) {
            case DialogType::Alert:
                EXPECT_EQ(Text(c.kind, "Message"), "kept");
                kept = Ctl<DialogControllerAlert>(c.kind)->Data;
                break;
            case DialogType::Go: kept = Ctl<DialogControllerGo>(c.kind)->Data; break;
            default: kept = Ctl<DialogControllerRanking>(c.kind)->Data; break;
        }
        EXPECT_EQ(kept, right);
    }
}

TEST_F(DialogWindows, RankingShowsTitleScoreLineAndRankingText) {
    struct Case {
        int score;
        const char* line;
    };
    for (const Case& c : {Case{0, "Your score is : 0"}, Case{-5, "Your score is : -5"}, Case{1234, "Your score is : 1234"}}) {
        SCOPED_TRACE(c.score);
        dm.Push(std::make_shared<DialogDataRanking>("- Ranking -", c.score, "1. Mina 300\n2. Joon 120"));
        EXPECT_TRUE(Visible(DialogType::Ranking));
        EXPECT_EQ(Text(DialogType::Ranking, "Title"), "- Ranking -");
        EXPECT_EQ(Text(DialogType::Ranking, "ScoreMsg"), c.line);
        EXPECT_EQ(Text(DialogType::Ranking, "Rankings"), "1. Mina 300\n2. Joon 120");
        Press(DialogType::Ranking, "Cancel");
    }
}

TEST_F(DialogWindows, DensityConversionsFollowTheScreenDpi) {
    struct Case {
        float dpi;
        int pixelsOf50;      // bannerSizeToPixels(50)
        int unitsOf150;      // pixelsToBannerSize(150)
        int unitsOfMinus7;   // pixelsToBannerSize(-7), truncated toward zero
    };
    const Case cases[] = {
        {480, 150, 50, -2},   // f = 3
        {120, 50, 150, -7},   // 0.75 rounds to 1
        {72, 0, 0, 0},        // 0.45 rounds to 0
        {240, 100, 75, -3},   // 1.5: halves go to even, 2
        {400, 100, 75, -3},   // 2.5: even, 2
        {560, 200, 37, -1},   // 3.5: even, 4
        {160, 50, 150, -7},
    };
    auto* confirm = Ctl<DialogControllerConfirm>(DialogType::Confirm);
    auto* go = Ctl<DialogControllerGo>(DialogType::Go);
    auto* kukjin = Ctl<DialogControllerKukjin>(DialogType::Kukjin);
    auto* lang = Ctl<DialogControllerLang>(DialogType::Lang);
    auto* select = Ctl<DialogControllerSelect>(DialogType::Select);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        engine.Screen().dpi = c.dpi;
        const int pixels[] = {confirm->bannerSizeToPixels(50), go->bannerSizeToPixels(50),
                              kukjin->bannerSizeToPixels(50), lang->bannerSizeToPixels(50),
                              select->bannerSizeToPixels(50)};
        const int units[] = {confirm->pixelsToBannerSize(150), go->pixelsToBannerSize(150),
                             kukjin->pixelsToBannerSize(150), lang->pixelsToBannerSize(150),
                             select->pixelsToBannerSize(150)};
        for (int p : pixels) EXPECT_EQ(p, c.pixelsOf50);
        for (int u : units) EXPECT_EQ(u, c.unitsOf150);
        EXPECT_EQ(go->pixelsToBannerSize(-7), c.unitsOfMinus7);
    }
}

}  // namespace
