// The ads on the desktop without a window: where the banner and the overlay's control lie, and
// what the player's mouse and keys do to them (the window's loop hands its events over as they
// come; the autoplayer clicks where AdControlToClose says).
#include <gtest/gtest.h>

#include "desktop/AdsView.h"
#include "desktop/screens/ScreenKit.h"

namespace pelmora {
namespace {

// For button events only, since it fills the button member of the event union.
SDL_Event Mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A press and release at the point; true when the ads took both.
bool Click(AdStage& stage, const sdl::Viewport& v, SDL_Point p) {
    // Two statements, so that the release is sent even when the press was not taken; with both
    // calls joined by && the second would be skipped.
    bool down = HandleAdsEvent(Mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y), v, stage);
    bool up = HandleAdsEvent(Mouse(SDL_MOUSEBUTTONUP, p.x, p.y), v, stage);
    return down && up;
}

const sdl::Viewport kWindow{0, 0, 1280, 720};
// The table starts 60 pixels down, so a layout that left out the viewport's offset would show up
// here and not with kWindow.
const sdl::Viewport kLetterboxed{0, 60, 1280, 720};  // a taller window: bars above and below

// At 1280 wide the banner keeps its 320 by 50 and starts at (1280 - 320) / 2 = 480; at 1920 by
// 1080 it grows by 1.5 to 480 by 75. The control has its place even though no overlay is up.
TEST(AdsLayoutTest, TheBannerIsCentredAtTheTopAtItsSizeAndTheControlTopRight) {
    AdStage stage;
    stage.ShowBanner({"u", "t", 320, 50, true}, {});
    AdsLayout l = AdsLayout::For(kWindow, stage);
    EXPECT_EQ(l.banner.w, 320);
    EXPECT_EQ(l.banner.h, 50);
    EXPECT_EQ(l.banner.x, 480);
    EXPECT_EQ(l.banner.y, 0);
    AdsLayout big = AdsLayout::For({0, 0, 1920, 1080}, stage);
    EXPECT_EQ(big.banner.w, 480);
    EXPECT_EQ(big.banner.h, 75);
    AdsLayout boxed = AdsLayout::For(kLetterboxed, stage);
    EXPECT_EQ(boxed.banner.y, 60) << "on the table, not on the bar";
    EXPECT_GT(l.control.x, 1280 / 2);
    EXPECT_LT(l.control.y, 720 / 4);
    EXPECT_LE(l.control.x + l.control.w, 1280);
}

struct ClickCase {
    const char* name;
    bool skippable;
    bool countdownOver;
    bool ends;  // the click on the control ends the ad
    // Compared only when ends is true.
    AdOverlay::End end;
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class OverlayClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(OverlayClick, OnTheControlEndsTheAdAsItsCaptionSaysAndElsewhereDoesNothing) {
    const ClickCase& c = GetParam();
    AdStage stage;
    stage.ShowBanner({"u", "t", 320, 50, true}, {});
    AdOverlay o;
    o.kind = AdOverlay::Kind::RewardedInterstitial;
    o.length = 5;
    o.skippable = c.skippable;
    ASSERT_TRUE(stage.ShowOverlay(o, {}, {}));
    stage.AdvanceTo(0);
    // Time 5 with a length of 5 already counts as over: the countdownOver cases expect the control
    // to close the ad at that moment.
    if (c.countdownOver) stage.AdvanceTo(5);
    AdsLayout l = AdsLayout::For(kLetterboxed, stage);

    // Anywhere else (the banner under it included) the click is swallowed and changes nothing.
    EXPECT_TRUE(Click(stage, kLetterboxed, {l.banner.x + 5, l.banner.y + 5}));
    // The middle of the table: 60 + 720 / 2 = 420.
    EXPECT_TRUE(Click(stage, kLetterboxed, {640, 420}));
    EXPECT_TRUE(stage.OverlayShown());
    // No point is given while the countdown runs, even for a skippable ad, so a caller that clicks
    // only where this says does not skip one.
    EXPECT_EQ(AdControlToClose(kLetterboxed, stage).has_value(), c.countdownOver);

    // Both halves of the click must be taken even when it ends the ad, so that its release does
    // not fall through to the game.
    EXPECT_TRUE(Click(stage, kLetterboxed, sdl::CenterOf(l.control)));
    EXPECT_EQ(stage.OverlayShown(), !c.ends);
    if (c.ends) {
        EXPECT_EQ(stage.LastEnd(), c.end);
    }
}

// The four pairs of skippable and countdownOver: before the end only a skippable ad can be ended,
// and that counts as skipped; after it both kinds close.
INSTANTIATE_TEST_SUITE_P(Ads, OverlayClick,
                         ::testing::Values(ClickCase{"SkipBeforeTheEnd", true, false, true, AdOverlay::End::Skipped},
                                           ClickCase{"NoControlBeforeTheEnd", false, false, false, AdOverlay::End::None},
                                           ClickCase{"CloseAfterTheEnd", true, true, true, AdOverlay::End::Closed},
                                           ClickCase{"CloseAfterTheEndUnskippable", false, true, true,
                                                     AdOverlay::End::Closed}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AdsInput, TheOverlayTakesTheKeysTooAndLetsWindowEventsBy) {
    AdStage stage;
    AdOverlay o;
    o.length = 1;
    ASSERT_TRUE(stage.ShowOverlay(o, {}, {}));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    EXPECT_TRUE(HandleAdsEvent(key, kWindow, stage)) << "the back key does not reach the game under an ad";
    SDL_Event window{};
    window.type = SDL_WINDOWEVENT;
    EXPECT_FALSE(HandleAdsEvent(window, kWindow, stage));
}

TEST(AdsInput, TheBannerTakesItsOwnClicksOnly) {
    AdStage stage;
    int clicks = 0;
    stage.ShowBanner({"u", "t", 320, 50, true}, [&] { ++clicks; });
    AdsLayout l = AdsLayout::For(kWindow, stage);
    EXPECT_TRUE(Click(stage, kWindow, sdl::CenterOf(l.banner)));
    EXPECT_EQ(clicks, 1);
    // This release and the next each miss in one direction only: x 478 is left of the banner at a
    // height inside it, and y 51 is just below it in its middle column.
    EXPECT_FALSE(HandleAdsEvent(Mouse(SDL_MOUSEBUTTONUP, l.banner.x - 2, 10), kWindow, stage));
    EXPECT_FALSE(HandleAdsEvent(Mouse(SDL_MOUSEBUTTONUP, 640, l.banner.y + l.banner.h + 1), kWindow, stage));
    EXPECT_EQ(clicks, 1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_FALSE(HandleAdsEvent(key, kWindow, stage)) << "with no overlay the keys are the game's";
    stage.RemoveBanner();
    // This point lay inside the banner until it was removed.
    EXPECT_FALSE(HandleAdsEvent(Mouse(SDL_MOUSEBUTTONUP, 640, 10), kWindow, stage));
}

}  // namespace
}  // namespace pelmora
