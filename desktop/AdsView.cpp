/*
 * Places, paints and hit-tests the ads over the table. AdsLayout::For turns the viewport and the
 * stage's state into rectangles; drawing, event handling and AdControlToClose each work them out
 * afresh from those inputs, so a click is tested against the same places the ads are drawn in, and
 * a resize needs no stored state. The ads themselves live in AdStage: drawing only reads it, while
 * HandleAdsEvent passes clicks back to it and tells the caller whether the event is used up.
 */
#include "desktop/AdsView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/screens/ScreenKit.h"
#include "platform/engine/Translate.h"

namespace pelmora {
namespace {

Color FromSdl(SDL_Color c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

constexpr Color kBannerText{0.16f, 0.09f, 0.02f, 1};
constexpr Color kBannerEdge{0.55f, 0.33f, 0.05f, 1};
constexpr Color kOverlayTop{0.10f, 0.16f, 0.30f, 1};
constexpr Color kOverlayBottom{0.03f, 0.05f, 0.10f, 1};
constexpr Color kControlFill{0.98f, 0.98f, 0.98f, 0.92f};
constexpr Color kControlText{0.05f, 0.06f, 0.10f, 1};

}  // namespace

AdsLayout AdsLayout::For(const sdl::Viewport& v, const AdStage& stage) {
    AdsLayout l;
    // Banner sizes are in dp, with the viewport counted as 720 dp high: at 1080 pixels a 320 x 50
    // banner becomes 480 x 75.
    const double dp = v.h / 720.0;
    if (const auto& b = stage.Banner()) {
        int w = std::max(1, static_cast<int>(std::lround(b->width * dp)));
        int h = std::max(1, static_cast<int>(std::lround(b->height * dp)));
        // A narrow viewport cuts the width but not the height, so DrawAds fits the text to what is
        // left.
        w = std::min(w, v.w);
        l.banner = {v.x + (v.w - w) / 2, b->top ? v.y : v.y + v.h - h, w, h};
    }
    l.overlay = {v.x, v.y, v.w, v.h};
    // Sized from the height alone: 1080 pixels give a control of 172 x 75, set 32 in from the top
    // and right edges.
    const int cw = std::max(1, v.h * 16 / 100), ch = std::max(1, v.h * 7 / 100), margin = v.h * 3 / 100;
    l.control = {v.x + v.w - margin - cw, v.y + margin, cw, ch};
    return l;
}

void DrawAds(sdl::Painter& painter, const sdl::Viewport& viewport, const AdStage& stage) {
    const AdsLayout l = AdsLayout::For(viewport, stage);
    if (const auto& b = stage.Banner()) {
        painter.Fill(l.banner, FromSdl(kBannerFill));
        painter.Outline(l.banner, kBannerEdge);
        const int px = std::max(8, l.banner.h * 30 / 100);
        painter.Label(painter.Fit(Tr(b->text), px, l.banner.w - l.banner.h / 2), px, kBannerText,
                      l.banner.x + l.banner.w / 2, l.banner.y + l.banner.h / 2, sdl::TextAlign::Center, true);
        painter.Label(Tr("Ad"), std::max(7, px * 2 / 3), kBannerEdge, l.banner.x + l.banner.w - 4,
                      l.banner.y + px * 2 / 3, sdl::TextAlign::Right);
    }
    const auto& o = stage.Overlay();
    if (!o) return;
    const sdl::Viewport& v = viewport;
    painter.Gradient(l.overlay, kOverlayTop, kOverlayBottom);
    painter.Outline(l.overlay, sdl::ScreenColors::WindowEdge);
    const int titlePx = std::max(10, v.h * 6 / 100);
    painter.Label(painter.Fit(Tr(o->title), titlePx, v.w * 9 / 10, true), titlePx, sdl::ScreenColors::Accent,
                  v.x + v.w / 2, v.y + v.h * 45 / 100, sdl::TextAlign::Center, true);

    const int smallPx = std::max(8, v.h * 35 / 1000);
    // Rounded up, so 4.2 seconds left reads 5 and 0 appears only when no time is left.
    const int left = static_cast<int>(std::ceil(o->secondsLeft));
    std::string status;
    if (!o->closable)
        status = std::string(o->Rewarded() ? Tr("Reward in") : Tr("Ends in")) + " " + std::to_string(left) + " s";
    else
        status = o->Rewarded() ? Tr("Reward earned") : Tr("Thank you for watching");
    painter.Label(status, smallPx * 3 / 2, sdl::ScreenColors::Caption, v.x + v.w / 2, v.y + v.h * 58 / 100,
                  sdl::TextAlign::Center);
    // The countdown as a bar along the bottom.
    if (o->length > 0) {
        // The length check above keeps this from dividing by zero, and the clamp holds the bar
        // inside its track if secondsLeft lies outside 0 to length.
        const double done = std::clamp(1.0 - o->secondsLeft / o->length, 0.0, 1.0);
        SDL_Rect track{v.x + v.w / 10, v.y + v.h * 80 / 100, v.w * 8 / 10, std::max(2, v.h / 100)};
        painter.Fill(track, sdl::ScreenColors::FieldFill);
        SDL_Rect bar = track;
        bar.w = static_cast<int>(track.w * done);
        if (bar.w > 0) painter.Fill(bar, sdl::ScreenColors::Accent);
    }
    painter.Label(Tr("Ad"), smallPx, sdl::ScreenColors::Muted, v.x + v.h * 3 / 100, v.y + v.h * 5 / 100);
    const std::string caption = o->ControlCaption();
    if (!caption.empty()) {
        painter.Fill(l.control, kControlFill);
        painter.Outline(l.control, sdl::ScreenColors::WindowEdge);
        painter.Label(Tr(caption), smallPx * 3 / 2, kControlText, l.control.x + l.control.w / 2,
                      l.control.y + l.control.h / 2, sdl::TextAlign::Center, true);
    }
}

bool HandleAdsEvent(const SDL_Event& e, const sdl::Viewport& viewport, AdStage& stage) {
    const AdsLayout l = AdsLayout::For(viewport, stage);
    const bool button = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
    if (stage.OverlayShown()) {
        // A full-screen ad covers the game: nothing reaches it, the back key included.
        if (button && e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT &&
            sdl::Inside(l.control, e.button.x, e.button.y))
            stage.PressControl();
        // Events outside this list, a window close or resize for instance, return false and stay
        // with the caller.
        return button || e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEWHEEL || e.type == SDL_KEYDOWN ||
               e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_FINGERDOWN || e.type == SDL_FINGERUP ||
               e.type == SDL_FINGERMOTION;
    }
    // The button test comes first because e.button holds data only for button events. Press and
    // release of any mouse button are kept from the game here, but only the left button's release
    // counts as a click.
    if (button && stage.Banner() && sdl::Inside(l.banner, e.button.x, e.button.y)) {
        if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT) stage.ClickBanner();
        return true;
    }
    return false;
}

std::optional<SDL_Point> AdControlToClose(const sdl::Viewport& viewport, const AdStage& stage) {
    // Empty until the ad may be closed, even if the control already shows a caption, so a caller
    // does not press it early.
    if (!stage.Overlay() || !stage.Overlay()->closable) return std::nullopt;
    return sdl::CenterOf(AdsLayout::For(viewport, stage).control);
}

}  // namespace pelmora
