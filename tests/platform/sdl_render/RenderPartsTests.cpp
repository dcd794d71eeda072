// The pieces under the renderer: the letterbox, rich text, the picture table and cache, the banner
// area.
#include <gtest/gtest.h>

#include "platform/sdl/render/Letterbox.h"
#include "platform/sdl/art/CardArt.h"
#include "platform/sdl/render/PictureCache.h"
#include "platform/sdl/render/PictureTable.h"
#include "platform/sdl/render/RichText.h"
#include "platform/sdl/render/SceneRenderer.h"

namespace pelmora::testing {
namespace {

using sdl::FitToAspect;
using sdl::Viewport;

// Width and height are cut down to whole pixels and so is each margin: 1000x800 gives 1000 * 9 /
// 16 = 562 rows, and half of the 238 left over is 119. At 1366x768 the height decides, 768 * 16 /
// 9 = 1365, and the one spare column halves to a margin of 0. An empty window must give an empty
// viewport.
TEST(Letterbox, FitsTheLargest16To9RectangleCentred) {
    struct Case {
        int w, h;
        Viewport want;
    } cases[] = {
        {1280, 720, {0, 0, 1280, 720}},   {1920, 1080, {0, 0, 1920, 1080}}, {1000, 800, {0, 119, 1000, 562}},
        {2000, 720, {360, 0, 1280, 720}}, {1366, 768, {0, 0, 1365, 768}},   {720, 1280, {0, 437, 720, 405}},
        {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(FitToAspect(c.w, c.h), c.want);
    }
}

// A 2000x720 window has bars of (2000 - 1280) / 2 = 360 columns at either side, so window x 360 is
// screen x 0, and screen x 640 goes back to 640 + 360 = 1000. The viewport's left edge belongs to
// it, while column 359 is still bar.
TEST(Letterbox, WindowPointsMapToTheEngineScreenAndBack) {
    Viewport v = FitToAspect(2000, 720);
    Vec2 s = sdl::WindowToScreen(v, 360, 10);
    EXPECT_EQ(s, Vec2(0, 10));
    EXPECT_EQ(sdl::ScreenToWindow(v, {640, 360}), Vec2(1000, 360));
    EXPECT_FALSE(v.Contains(359, 10));
    EXPECT_TRUE(v.Contains(360, 10));
}

// A closing tag returns to the colour outside it, so the "c" after the nested green is red again.
// Neighbouring text of one colour comes out as a single run, even with dropped tags between, as in
// "bold big". A colour that can't be read leaves its opening tag as text, yet its closing tag
// still vanishes.
TEST(RichText, ColourTagsColourTheirTextAndAreNotShown) {
    const Color white = Color::White();
    const Color green = Color::FromBytes(0, 0xbb, 0);
    struct Case {
        const char* text;
        std::vector<sdl::TextRun> want;
    } cases[] = {
        {"plain", {{"plain", white}}},
        {"<color=#00bb00>3</color> Go", {{"3", green}, {" Go", white}}},
        {"<color=#00bb00>0</color> 고     <color=#00bb00>1</color> 뻑",
         {{"0", green}, {" 고     ", white}, {"1", green}, {" 뻑", white}}},
        {"<color=red>Market</color>", {{"Market", Color(1, 0, 0)}}},
        {"<color=#ff000080>a</color>", {{"a", Color::FromBytes(255, 0, 0, 128)}}},
        {"<color=#f00>a<color=#00bb00>b</color>c</color>d",
         {{"a", Color(1, 0, 0)}, {"b", green}, {"c", Color(1, 0, 0)}, {"d", white}}},
        {"<b>bold</b> <size=20>big</size>", {{"bold big", white}}},
        // Not tags: drawn as they stand.
        {"a < b > c", {{"a < b > c", white}}},
        {"<color=nope>x</color>", {{"<color=nope>x", white}}},
        {"<unknown>", {{"<unknown>", white}}},
        {"<color=#00bb00>open", {{"open", green}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sdl::ParseRichText(c.text, white), c.want);
    }
    EXPECT_EQ(sdl::StripRichText("<color=#00bb00>2</color> Buck"), "2 Buck");
}

TEST(PictureCache, DrawsEachPictureOncePerSizeAndScalesFromTheNearestBigger) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    std::vector<std::tuple<int, int, int>> asked;
    // Logs each request for a drawing, so the size of the list tells a fresh drawing from a cached
    // one. Id 99 plays a picture that can't be drawn.
    sdl::PictureCache cache(r, [&](int id, int w, int h) -> SDL_Surface* {
        asked.emplace_back(id, w, h);
        if (id == 99) return nullptr;
        return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    });
    // Two ids at two sizes make the four requests.
    cache.Prepare({1, 2}, {{60, 93}, {37, 58}});
    EXPECT_EQ(asked.size(), 4u);
    auto width = [](SDL_Texture* t) {
        int w = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &w, nullptr);
        return w;
    };
    EXPECT_EQ(width(cache.Get(1, 60, 93)), 60);
    EXPECT_EQ(width(cache.Get(1, 59, 92)), 60);   // a pixel of rounding still uses the exact one
    EXPECT_EQ(width(cache.Get(1, 45, 70)), 60);   // scaled down from the nearest bigger
    // Both prepared sizes are big enough here; 37 wins as the nearer to 30.
    EXPECT_EQ(width(cache.Get(1, 30, 46)), 37);
    EXPECT_EQ(width(cache.Get(1, 120, 186)), 60); // nothing bigger: the biggest
    EXPECT_EQ(asked.size(), 4u) << "a prepared picture was drawn again";
    EXPECT_EQ(width(cache.Get(3, 20, 30)), 20);   // not prepared: drawn at the size asked
    EXPECT_EQ(cache.Get(99, 20, 30), nullptr);
    EXPECT_EQ(cache.Get(99, 20, 30), nullptr);
    EXPECT_EQ(asked.size(), 6u) << "a missing picture is asked for once";
    // Six requests but five pictures: four prepared, one for id 3, and the failed one for id 99
    // isn't counted.
    EXPECT_EQ(cache.DrawnCount(), 5);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

// Ids come back sorted and without repeats, whatever the order of the Set calls. CardIds holds
// faces and the card back but leaves out the felt.
TEST(PictureTable, DrawsTheArtPictureGivenToAnIdAndNothingForOthers) {
    sdl::PictureTable table;
    const art::CardFace light{0, art::FaceKind::Light, 0}, skin{6, art::FaceKind::Skin, 2};
    table.Set(7, light);
    table.Set(3, art::TableArt::CardBack);
    table.Set(900, art::TableArt::Felt);
    table.Set(7, skin);  // a second picture for an id takes the first one's place
    EXPECT_EQ(table.Ids(), (std::vector<int>{3, 7, 900}));
    EXPECT_EQ(table.CardIds(), (std::vector<int>{3, 7}));
    ASSERT_NE(table.Find(7), nullptr);
    EXPECT_EQ(*table.Find(7), art::Picture{skin});
    EXPECT_EQ(table.Find(4), nullptr);

    // The reference is rendered straight from the art at the same size, so the table must add no
    // scaling or colour change of its own.
    const CardArt art;
    struct Case {
        int id, w, h;
        art::Picture picture;
    } cases[] = {{7, 45, 70, skin}, {3, 45, 70, art::TableArt::CardBack}, {900, 96, 54, art::TableArt::Felt}};
    for (const Case& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.id));
        SDL_Surface* s = table.Draw(c.id, c.w, c.h);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
        // The sizes are asserted before the loop because it reads c.w by c.h pixels straight from
        // the surface's memory.
        ASSERT_EQ(s->w, c.w);
        ASSERT_EQ(s->h, c.h);
        const CardImage want = art.Render(c.picture, c.w, c.h);
        for (int y = 0; y < c.h; ++y) {
            // Rows are found through the pitch, which counts bytes and may be larger than four
            // times the width.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < c.w; ++x) ASSERT_EQ(row[x], want.At(x, y)) << x << "," << y;
        }
        // Each surface that Draw returns belongs to the caller.
        SDL_FreeSurface(s);
    }
    EXPECT_EQ(table.Draw(4, 45, 70), nullptr);                      // not in the table
    EXPECT_EQ(table.Draw(7, 0, 70), nullptr);                       // a size the art refuses
    EXPECT_EQ(table.Draw(7, CardArt::kMaxSide + 1, 70), nullptr);
}

TEST(BannerArea, SitsInTheBarBelowTheTableOrInItsBottomLeftCorner) {
    // A window of the table's own shape: inside the table, bottom left.
    Viewport v = FitToAspect(1280, 720);
    SDL_Rect b = sdl::SceneRenderer::BannerRect(v, 1280, 720);
    EXPECT_GE(b.x, 0);
    // The limit is 1280 * 3 / 16 = 240 pixels from the left.
    EXPECT_LT(b.x + b.w, 1280 * 3 / 16) << "it reaches under the hand";
    EXPECT_LE(b.y + b.h, 720);
    // The banner's top must lie below row 648, within the lowest tenth of the window.
    EXPECT_GT(b.y, 720 * 9 / 10);
    // A tall window: in the bar below the table, centred.
    v = FitToAspect(1280, 1000);
    // The table is 720 high here with bars of (1000 - 720) / 2 = 140, so the banner has rows 860
    // to 1000 to fit in.
    b = sdl::SceneRenderer::BannerRect(v, 1280, 1000);
    EXPECT_GE(b.y, v.y + v.h);
    EXPECT_LE(b.y + b.h, 1000);
    EXPECT_EQ(b.x + b.w / 2, 640);
}

}  // namespace
}  // namespace pelmora::testing
