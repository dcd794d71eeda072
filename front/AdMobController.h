#pragma once
// The ad controller: it initialises both ad networks when it starts, keeps a banner at the top of
// the screen, loads a rewarded interstitial and answers the title screen's ad button with it (or,
// when none is ready or the player already has 300 points, with the second network's video). A
// watched rewarded ad runs AdsScore. It lives for the run, on the settings object.
//
// The primary network may call back on its own thread. Everything those callbacks do to the game
// (log lines, loads, the reward, the ad button, the hooks) is handed to the network's main-thread
// executor and runs during the next frame; only the rewarded interstitial's slot is cleared at
// once, under its lock.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ads/AdNetworks.h"
#include "platform/engine/Component.h"

namespace pelmora {

// The loaded rewarded interstitial, shared with the network's callbacks (which may come after the
// controller has gone) and safe to clear from their thread.
class RewardedInterstitialSlot {
public:
    RewardedInterstitialSlot() : state_(std::make_shared<State>()) {}
    std::shared_ptr<RewardedInterstitialAd> Get() const;
    void Set(std::shared_ptr<RewardedInterstitialAd> ad) const;
    void Clear() const { Set(nullptr); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    struct State {
        std::mutex mutex;
        std::shared_ptr<RewardedInterstitialAd> ad;
    };

public:
    // A handle on the slot that does not keep it alive: the stored ad keeps its handlers, and
    // handlers holding the slot would keep the ad for ever.
    class Weak {
    public:
        // Empties the slot if it still holds `ad` (a newer ad may have been stored by then).
        void ClearIfHolds(const RewardedInterstitialAd* ad) const;

    private:
        friend class RewardedInterstitialSlot;
        std::weak_ptr<State> state_;
    };
    Weak Handle() const {
        Weak w;
        w.state_ = state_;
        return w;
    }

private:
    std::shared_ptr<State> state_;
};

class AdMobController : public Component {
public:
    std::unique_ptr<AdFormat> bannerView;
    std::unique_ptr<AdFormat> interstitialAd;
    std::unique_ptr<AdFormat> rewardedAd;
    RewardedInterstitialSlot rewardedInterstitialAd;
    float deltaTime = 0;             // not used
    bool isShowingAppOpenAd = false;  // not used
    // Bound by the screen layout; raised on the frame loop by the banner, interstitial and
    // rewarded-ad events.
    std::function<void()> OnAdLoadedEvent;
    std::function<void()> OnAdFailedToLoadEvent;
    std::function<void()> OnAdOpeningEvent;
    std::function<void()> OnAdFailedToShowEvent;
    std::function<void()> OnUserEarnedRewardEvent;
    std::function<void()> OnAdClosedEvent;

    static AdMobController* m_Instance;

    AdMobController();
    ~AdMobController() override;

    // The live controller, looked up by type on first use and cached; logs
    // "AdMobController  Null Val : " when there is none.
    static AdMobController* GetI();

    void HandleInitCompleteAction();
    AdRequest CreateAdRequest();

    void RequestBannerAd();
    void DestroyBannerAd();

    void RequestAndLoadInterstitialAd();
    void ShowInterstitialAd();
    void DestroyInterstitialAd();

    void RequestAndLoadRewardedAd();
    void ShowRewardedAd();
    void HandleRewardedAdClosed();
    // Connected to nothing; it only logs the amount.
    void HandleUserEarnedReward(const void* sender, double amount);

    void RequestAndLoadRewardedInterstitialAd();
    // The title screen's ad button.
    void ShowRewardedInterstitialAd();

    void HostShowAd();
    void HandleShowResult(ShowResult result);

    void AdsScore();

    void Start() override;
    void OnDestroy() override;

private:
    // Work for the frame loop, dropped when the controller has gone by then. The callbacks that
    // come on the network's thread post the same way without touching the controller.
    void Post(std::function<void(AdMobController&)> work);
    AdEvents HookEvents(bool rewarded);

    int frameHook_ = 0;
    std::shared_ptr<AdMobController*> self_;
};

// The title screen's rewarded-ad button, shown or hidden; nothing when the title is not up.
void ShowAdButton(bool shown);

// Formats a reward amount as the networks give it: "10", "2.5".
std::string RewardAmountText(double amount);

}  // namespace pelmora
