#pragma once
// What the stand-in ad networks put on screen, as data: the banner strip across the top and at
// most one full-screen ad. The desktop draws it and turns the player's clicks into PressControl and
// ClickBanner; headless runs and tests call them directly. Everything here lives on the frame loop.
#include <functional>
#include <optional>
#include <string>

namespace pelmora {

struct BannerView {
    std::string unitId;
    std::string text;  // the house ad's line
    int width = 320, height = 50;  // density-independent pixels, as the network's banner size
    bool top = true;
};

struct AdOverlay {
    enum class Kind { Interstitial, Rewarded, RewardedInterstitial, Video };
    enum class End { None, Closed, Skipped };
    Kind kind = Kind::Interstitial;
    std::string title;           // what the ad shows
    double length = 0;           // seconds the ad runs
    double secondsLeft = 0;      // of the countdown
    bool skippable = false;      // the control may end it before the countdown is over
    bool closable = false;       // the countdown is over: the control closes it
    bool Rewarded() const { return kind != Kind::Interstitial; }
    // The control's caption: "Close" once the countdown is over, "Skip" before when it may be
    // skipped, nothing (the control is not there) otherwise.
    const char* ControlCaption() const { return closable ? "Close" : skippable ? "Skip" : ""; }
};

class AdStage {
public:
    const std::optional<BannerView>& Banner() const { return banner_; }
    const std::optional<AdOverlay>& Overlay() const { return overlay_; }
    bool OverlayShown() const { return overlay_.has_value(); }
    // How the last full-screen ad was ended (None before the first), and how many have been.
    AdOverlay::End LastEnd() const { return lastEnd_; }
    int Ended() const { return endedCount_; }

    // The player's press of the overlay's control: closes it once the countdown is over, skips it
    // before when that is allowed; false when there was nothing to press.
    bool PressControl();
    // The player clicked the banner (a house ad: it opens nothing, but the network tells).
    bool ClickBanner();

    // ---- for the networks
    using EndHandler = std::function<void(AdOverlay::End end)>;
    using Handler = std::function<void()>;
    // Puts a full-screen ad up (false when one is already up). `reachedEnd` is called when its
    // countdown is over, `ended` when the player has closed or skipped it.
    bool ShowOverlay(AdOverlay overlay, Handler reachedEnd, EndHandler ended);
    // Runs the countdown on to the frame loop's time `now` (both networks call it each frame: the
    // first call of a frame moves it on, the others find no time passed).
    void AdvanceTo(double now);
    bool CountingDown() const { return overlay_ && !overlay_->closable; }
    void ShowBanner(BannerView banner, Handler clicked);
    void RemoveBanner();

private:
    std::optional<BannerView> banner_;
    Handler bannerClicked_;
    std::optional<AdOverlay> overlay_;
    Handler reachedEnd_;
    EndHandler ended_;
    AdOverlay::End lastEnd_ = AdOverlay::End::None;
    double now_ = 0;
    bool timed_ = false;
    int endedCount_ = 0;
};

}  // namespace pelmora
