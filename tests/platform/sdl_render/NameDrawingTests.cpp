// A player's name as the desktop draws it: put into a label through PlainText, it comes out pixel
// for pixel as the name typed and drawn as it stands, by the text renderer (labels, dialog titles,
// toasts) and on the table's name plate in the window.
#include <algorithm>
#include <cmath>

#include "platform/engine/Presentation.h"
#include "platform/sdl/render/RichText.h"
#include "tests/platform/sdl_render/RenderRig.h"
#include "tests/platform/sdl_render/TypedNames.h"
#include "tests/support/TableFixture.h"

namespace pelmora::testing {
namespace {

// Mean difference per channel over the rectangle `r` of `frame`, against `text` drawn over `under`.
double TextDifference(SDL_Surface* frame, SDL_Surface* under, SDL_Surface* text, const SDL_Rect& r) {
    long long sum = 0;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            Rgba want = Over(PixelOf(text, x, y), PixelOf(under, r.x + x, r.y + y));
            Rgba got = PixelOf(frame, r.x + x, r.y + y);
            sum += std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b);
        }
    return static_cast<double>(sum) / (3.0 * r.w * r.h);
}

bool SamePixels(SDL_Surface* a, SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x) {
            Rgba p = PixelOf(a, x, y), q = PixelOf(b, x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) return false;
        }
    return true;
}

struct NameDrawn : TableFixture, ::testing::WithParamInterface<TypedName> {};

}  // namespace

TEST_P(NameDrawn, ByTheTextRendererAsTyped) {
    const std::string& name = GetParam().name;
    RenderRig rig;
    const std::string label = "<color=#00bb00>3</color> " + PlainText(name);
    SDL_Surface* drawn = rig.Text().RenderSurface(PlainText(name), 24, Color::White(), false, sdl::TextAlign::Left);
    SDL_Surface* typed =
        rig.Text().RenderSurface(name, 24, Color::White(), false, sdl::TextAlign::Left, /*rich=*/false);
    EXPECT_EQ(rig.Text().Measure(label, 24).x, rig.Text().Measure("3 " + name, 24, false, false).x)
        << "beside the game's own colour tags the name takes its typed width";
    if (name.empty()) {
        EXPECT_EQ(drawn, nullptr);
        EXPECT_EQ(typed, nullptr);
        return;
    }
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(SamePixels(drawn, typed));
    SDL_FreeSurface(drawn);
    SDL_FreeSurface(typed);
}

TEST_P(NameDrawn, OnTheNamePlateInTheWindowAsTyped) {
    const std::string& name = GetParam().name;
    EnterTable();
    RunToPlay();
    engine->RunFor(0.5_s);  // the opening's last tweens
    gm->UserName1 = name;
    gm->SetTimeStop(true);
    gm->Changed();
    engine->Step();
    TextLabel* plate = gm->DnName->GetChild(0)->GetComponent<TextLabel>();
    RenderRig rig;
    rig.Draw(*engine);
    SDL_Surface* shown = rig.Snapshot();
    const std::string text = plate->text;
    plate->text.clear();
    rig.Draw(*engine);
    SDL_Surface* blank = rig.Snapshot();
    plate->text = text;

    // A long name is drawn smaller so that it stays in the window.
    auto fit = sdl::SceneRenderer::FitLabel(*engine, *plate, [&](const std::string& t, int p) { return rig.Text().Measure(t, p); });
    int px = fit.px;
    sdl::TextAlign align = plate->align == TextLabel::Align::Left ? sdl::TextAlign::Left : sdl::TextAlign::Center;
    // A name too long even for the smaller text ends in an ellipsis: what is drawn of it is
    // compared, still as typed.
    std::string drawn = "00 : " + name;
    if (fit.text != text) {
        ASSERT_EQ(fit.text.substr(fit.text.size() - 3), "\u2026");
        drawn = sdl::StripRichText(fit.text);
    }
    SDL_Surface* typed = rig.Text().RenderSurface(drawn, px, plate->color, false, align, /*rich=*/false);
    ASSERT_NE(typed, nullptr);
    SDL_Rect r{fit.rect.x, fit.rect.y, typed->w, typed->h};
    r.x += rig.View().x;
    r.y += rig.View().y;
    EXPECT_LE(r.x + r.w, rig.View().x + rig.View().w) << "the name runs past the table's right edge";
    ASSERT_GE(r.x, 0);
    ASSERT_GE(r.y, 0);
    r.w = std::min(r.w, shown->w - r.x);
    r.h = std::min(r.h, shown->h - r.y);
    ASSERT_GT(r.w, 0);
    EXPECT_LT(TextDifference(shown, blank, typed, r), 2.0) << "the plate does not show the name as typed";
    SDL_FreeSurface(typed);
    SDL_FreeSurface(shown);
    SDL_FreeSurface(blank);
}

INSTANTIATE_TEST_SUITE_P(Names, NameDrawn, ::testing::ValuesIn(TypedNames()), ByTypedName());

}  // namespace pelmora::testing
