#pragma once
// The stand-in ad networks on the desktop: the banner strip across the top of the table and the
// full-screen overlay (the house ad, its countdown, and the Skip / Close control in its top right
// corner), drawn over the game, and the player's mouse on them. While the overlay is up it takes
// every click and key; a click on the banner is the banner's.
#include <SDL.h>

#include <optional>

#include "platform/ads/AdStage.h"
#include "platform/sdl/render/Letterbox.h"

namespace pelmora {
namespace sdl {
class Painter;
}

// Where the ads lie in the window, the table's `viewport` in it.
struct AdsLayout {
    SDL_Rect banner{};   // the strip, centred at the top: the banner's size at 1 dp = 1/720 of the height
    SDL_Rect overlay{};  // the whole table
    SDL_Rect control{};  // Skip / Close
    static AdsLayout For(const sdl::Viewport& viewport, const AdStage& stage);
};

// The banner's colours: what a screenshot of a shown banner has at its left edge.
inline constexpr SDL_Color kBannerFill{250, 196, 45, 255};

void DrawAds(sdl::Painter& painter, const sdl::Viewport& viewport, const AdStage& stage);

// The mouse (and, while an ad covers the table, the keyboard) on the ads: true when the event was
// theirs and goes no further.
bool HandleAdsEvent(const SDL_Event& event, const sdl::Viewport& viewport, AdStage& stage);

// Where a player who watches the ad to its end clicks: the control once it closes the ad.
std::optional<SDL_Point> AdControlToClose(const sdl::Viewport& viewport, const AdStage& stage);

}  // namespace pelmora
