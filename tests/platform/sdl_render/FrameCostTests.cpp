// What the frame leaves out to be cheaper must not show: the screen's colour is laid under the
// pictures unless the first of them is opaque and covers the whole table (the felt), and a text's
// size measured once is the size it has, whatever was measured in between.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Presentation.h"
#include "platform/sdl/render/SceneRenderer.h"
#include "platform/sdl/render/TextRenderer.h"
#include "table/Catalogue.h"
#include "tests/platform/sdl_render/RenderRig.h"

namespace pelmora::testing {
namespace {

struct ClearCase {
    const char* name;
    Vec2 size;      // the felt's size in table units; the table is 19.2 x 10.8
    float alpha;    // the felt's tint
    bool cleared;   // the screen's colour shows where the felt lets it through
};
// Shown by its name in the test list and in failures.
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }


class ScreenClear : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ScreenClear, TheScreensColourIsUnderEveryPictureThatDoesNotCoverItAll) {
    const ClearCase& c = GetParam();
    RenderRig rig;
    Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 1);
    GameObject* felt = engine.CreateObject("Felt");
    felt->SetPosition({0, 0, 1});
    auto* pic = felt->AddComponent<SpriteRenderer>();
    pic->sprite = kPicBackground;
    pic->layer = "Back";
    pic->size = c.size;
    pic->color = Color(1, 1, 1, c.alpha);
    GameObject* card = engine.CreateObject("Card");
    card->AddComponent<SpriteRenderer>()->sprite = 3;
    SDL_FillRect(rig.Surface(), nullptr, SDL_MapRGBA(rig.Surface()->format, 255, 0, 255, 255));
    rig.Draw(engine);

    const Rgba screen{static_cast<int>(sdl::SceneRenderer::kScreenClear.r * 255 + 0.5f),
                      static_cast<int>(sdl::SceneRenderer::kScreenClear.g * 255 + 0.5f),
                      static_cast<int>(sdl::SceneRenderer::kScreenClear.b * 255 + 0.5f), 255};
    for (auto [x, y] : {std::pair{2, 2}, {1277, 2}, {2, 717}, {1277, 717}, {640, 40}}) {
        const Rgba at = rig.At(x, y);
        // The felt and the screen's colour are dark greens: any of the last frame's magenta,
        // even half of it under a faded felt, shows in red and blue.
        EXPECT_LT(at.r, 100) << "the last frame shows through at " << x << "," << y;
        EXPECT_LT(at.b, 100) << "the last frame shows through at " << x << "," << y;
        if (c.cleared && c.alpha == 0) {
            EXPECT_EQ(at.r, screen.r) << x << "," << y;
            EXPECT_EQ(at.g, screen.g) << x << "," << y;
            EXPECT_EQ(at.b, screen.b) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, ScreenClear,
    ::testing::Values(ClearCase{"FeltCoversTheTable", {19.2f, 10.8f}, 1.0f, false},
                      ClearCase{"FeltBiggerThanTheTable", {21.0f, 12.0f}, 1.0f, false},
                      ClearCase{"FeltFadedIn", {19.2f, 10.8f}, 0.5f, true},
                      ClearCase{"FeltInvisible", {19.2f, 10.8f}, 0.0f, true},
                      ClearCase{"FeltNarrowerThanTheTable", {18.0f, 10.8f}, 1.0f, true},
                      ClearCase{"FeltShorterThanTheTable", {19.2f, 10.0f}, 1.0f, true}),
    [](const ::testing::TestParamInfo<ClearCase>& param) { return std::string(param.param.name); });

TEST(ScreenClearWithoutPictures, AnEmptySceneIsTheScreensColour) {
    RenderRig rig;
    Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 1);
    SDL_FillRect(rig.Surface(), nullptr, SDL_MapRGBA(rig.Surface()->format, 255, 0, 255, 255));
    rig.Draw(engine);
    const Rgba at = rig.At(640, 360);
    EXPECT_EQ(at.r, static_cast<int>(sdl::SceneRenderer::kScreenClear.r * 255 + 0.5f));
    EXPECT_EQ(at.g, static_cast<int>(sdl::SceneRenderer::kScreenClear.g * 255 + 0.5f));
    EXPECT_EQ(at.b, static_cast<int>(sdl::SceneRenderer::kScreenClear.b * 255 + 0.5f));
}

TEST(TextSizes, AKeptSizeIsTheSizeMeasuredAfresh) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    {
        sdl::TextRenderer kept(renderer);
        if (!kept.Ready()) GTEST_SKIP() << "no font";
        struct Case {
            std::string text;
            int px;
            bool bold, rich;
        };
        const std::vector<Case> cases = {
            {"Go", 20, false, true},         {"Go", 40, false, true},        {"Go", 20, true, true},
            {"<color=#00bb00>3</color> Go", 24, false, true},                {"<color=#00bb00>3</color> Go", 24, false, false},
            {"두 줄\nthe second line", 18, false, true},                   {"", 18, false, true},
            {"7 : 3", 30, true, true},
        };
        // Measured in turn twice, so that each kept size is asked for after others were measured.
        for (int round = 0; round < 2; ++round)
            for (const Case& c : cases) {
                sdl::TextRenderer fresh(renderer);
                const SDL_Point want = fresh.Measure(c.text, c.px, c.bold, c.rich);
                const SDL_Point got = kept.Measure(c.text, c.px, c.bold, c.rich);
                EXPECT_EQ(got.x, want.x) << c.text << " at " << c.px << (c.bold ? " bold" : "") << (c.rich ? "" : " plain");
                EXPECT_EQ(got.y, want.y) << c.text << " at " << c.px;
            }
        // The sizes differ where they should (the keys keep height, face and markup apart).
        EXPECT_LT(kept.Measure("Go", 20).x, kept.Measure("Go", 40).x);
        EXPECT_LT(kept.Measure("<b>x</b>", 20, false, true).x, kept.Measure("<b>x</b>", 20, false, false).x);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

}  // namespace
}  // namespace pelmora::testing
