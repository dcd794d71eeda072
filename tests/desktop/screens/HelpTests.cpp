// The rules screen, drawn by SDL's software renderer on the dummy video driver, in English and in
// Korean, at two window sizes: every line of every page is drawn and lies inside the screen's
// window, the card pictures are the game's, the pages turn with the keys and the buttons, and
// Escape ends it.
#include <gtest/gtest.h>

#include "desktop/GamePictures.h"
#include "desktop/screens/HelpScreen.h"
#include "platform/engine/Translate.h"
#include "tests/desktop/screens/ScreensRig.h"

namespace pelmora::testing {
namespace {

struct HelpCase {
    const char* name;
    const char* language;
    int w, h;
};
// Shown by its name in the test list and in failures.
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }


class HelpPagesDrawn : public ::testing::TestWithParam<HelpCase> {
protected:
    void TearDown() override { translate::SetLanguage("en"); }
};

bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

TEST_P(HelpPagesDrawn, EveryLineOfEveryPageInsideTheWindow) {
    ASSERT_TRUE(translate::SetLanguage(GetParam().language));
    ScreensRig rig(GetParam().w, GetParam().h);
    sdl::ScreenHost host;
    host.renderer = rig.renderer;
    host.text = rig.text.get();
    int pictures = 0;
    sdl::HelpScreen help([&](int id, int w, int h) {
        ++pictures;
        return rig.pictures->Get(id, w, h);
    });
    sdl::ScreenFrame f = rig.Frame();
    sdl::Painter painter(rig.renderer, *rig.text);
    std::vector<sdl::HelpPage> pages = sdl::HelpPages();
    ASSERT_EQ(help.PageCount(), static_cast<int>(pages.size()));
    for (int page = 0; page < help.PageCount(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        ASSERT_EQ(help.Page(), page);
        sdl::DrawModalFrame(host, help);
        SDL_Rect window = help.WindowRect(f);
        const auto& lines = help.DrawnLines();
        // The heading and every wrapped line of the page's paragraphs.
        std::size_t wanted = 1;
        int px = std::max(8, f.Px(0.30f));
        for (const std::string& para : pages[static_cast<std::size_t>(page)].paragraphs)
            wanted += sdl::WrapText(painter, para, px, f.Rect(0, 0, 15.8f, 1).w).size();
        EXPECT_EQ(lines.size(), wanted) << "lines were left out: the page does not fit";
        for (const auto& l : lines) EXPECT_TRUE(Inside(l.box, window)) << "past the window: " << l.text;
        rig.Keep(std::string("help-") + GetParam().name + "-" + std::to_string(page + 1));
        SDL_Event right = KeyEvent(SDLK_RIGHT);
        help.Handle(right, f);
    }
    EXPECT_GE(pictures, 50) << "the first page shows every card";
    EXPECT_EQ(help.Page(), help.PageCount() - 1) << "Right turns past the last page";
    help.Handle(KeyEvent(SDLK_LEFT), f);
    EXPECT_EQ(help.Page(), help.PageCount() - 2);
    EXPECT_FALSE(help.Done());
    help.Handle(KeyEvent(SDLK_ESCAPE), f);
    EXPECT_TRUE(help.Done());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HelpPagesDrawn,
                         ::testing::Values(HelpCase{"English1280x720", "en", 1280, 720},
                                           HelpCase{"English900x600", "en", 900, 600},
                                           HelpCase{"Korean1280x720", "ko", 1280, 720},
                                           HelpCase{"Korean900x600", "ko", 900, 600}),
                         [](const ::testing::TestParamInfo<HelpCase>& p) { return std::string(p.param.name); });

TEST(HelpText, KoreanPagesAreTranslatedWhole) {
    ASSERT_TRUE(translate::SetLanguage("ko"));
    auto latin = [](const std::string& s) {
        int n = 0;
        for (char c : s) n += std::isalpha(static_cast<unsigned char>(c)) ? 1 : 0;
        return n;
    };
    for (const auto& page : sdl::HelpPages()) {
        EXPECT_EQ(latin(page.title), 0) << page.title;
        // Only the high-contrast letters are Latin.
        for (const std::string& p : page.paragraphs) EXPECT_LE(latin(p), 6) << p;
    }
    translate::SetLanguage("en");
}

TEST(HelpText, WrapsAtBlanksAndCutsAWordWiderThanTheLine) {
    ScreensRig rig(640, 360);
    sdl::Painter painter(rig.renderer, *rig.text);
    const int px = 16;
    int maxW = painter.Width("the rules of", px);
    auto lines = sdl::WrapText(painter, "the rules of the game", px, maxW);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "the rules of");
    EXPECT_EQ(lines[1], "the game");
    auto cut = sdl::WrapText(painter, std::string(80, 'W'), px, maxW);
    EXPECT_GT(cut.size(), 1u);
    for (const auto& l : cut) EXPECT_LE(painter.Width(l, px), maxW);
}

}  // namespace
}  // namespace pelmora::testing
