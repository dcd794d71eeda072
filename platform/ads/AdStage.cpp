/*
 * Holds the banner and the single full-screen ad, with the countdown that decides how the ad may
 * end. ShowOverlay starts it, AdvanceTo runs it down, and PressControl takes the ad away.
 */
#include "platform/ads/AdStage.h"

#include <utility>

namespace pelmora {

bool AdStage::PressControl() {
    if (!overlay_) return false;
    AdOverlay::End end;
    if (overlay_->closable)
        end = AdOverlay::End::Closed;
    else if (overlay_->skippable)
        end = AdOverlay::End::Skipped;
    else
        return false;
    // All state is cleared before the handler runs, or its ShowOverlay would be refused. Dropping
    // reachedEnd_ means a skipped ad never reports its end.
    overlay_.reset();
    reachedEnd_ = {};
    lastEnd_ = end;
    ++endedCount_;
    // The handler may put the next ad up.
    EndHandler ended = std::exchange(ended_, {});
    if (ended) ended(end);
    return true;
}

bool AdStage::ClickBanner() {
    if (!banner_ || overlay_) return false;
    // Called through a copy, since the handler may replace or remove the banner.
    if (Handler clicked = bannerClicked_) clicked();
    return true;
}

bool AdStage::ShowOverlay(AdOverlay overlay, Handler reachedEnd, EndHandler ended) {
    if (overlay_) return false;
    overlay.secondsLeft = overlay.length;
    overlay.closable = overlay.length <= 0;
    overlay_ = std::move(overlay);
    reachedEnd_ = std::move(reachedEnd);
    ended_ = std::move(ended);
    if (overlay_->closable)
        if (Handler h = std::exchange(reachedEnd_, {})) h();
    return true;
}

void AdStage::AdvanceTo(double now) {
    double seconds = timed_ ? now - now_ : 0;
    timed_ = true;
    now_ = now;
    if (!overlay_ || overlay_->closable || seconds <= 0) return;
    // With 5 seconds left, a step from 10 to 12 leaves 3; the next, to 15.5, overshoots and is set
    // to 0.
    overlay_->secondsLeft -= seconds;
    if (overlay_->secondsLeft > 0) return;
    overlay_->secondsLeft = 0;
    overlay_->closable = true;
    if (Handler h = std::exchange(reachedEnd_, {})) h();
}

void AdStage::ShowBanner(BannerView banner, Handler clicked) {
    banner_ = std::move(banner);
    bannerClicked_ = std::move(clicked);
}

void AdStage::RemoveBanner() {
    banner_.reset();
    bannerClicked_ = {};
}

}  // namespace pelmora
