/*
 * Polls the second ad network from a frame hook and calls AdsScore when a video finishes. Start
 * adds the hook and initialises the network; ShowAd passes a callback that leads to
 * HandleShowResult. The callback reaches the manager through the shared cell self_, nulled on
 * destruction.
 */
#include "front/HostAdsManager.h"

#include "front/AdMobController.h"
#include "front/AdsScore.h"
#include "front/HostAdsConfig.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace pelmora {

HostAdsManager::HostAdsManager() : self_(std::make_shared<HostAdsManager*>(this)) {}

HostAdsManager::~HostAdsManager() { *self_ = nullptr; }

void HostAdsManager::Start() {
    Engine& engine = GetEngine();
    frameHook_ = engine.AddFrameHook([&engine] { SecondAds().Poll(engine.Time()); },
                                     [] { return SecondAds().HasWork(); });
    Init();
}

void HostAdsManager::OnDestroy() {
    *self_ = nullptr;
    if (frameHook_) GetEngine().RemoveFrameHook(frameHook_);
    frameHook_ = 0;
}

void HostAdsManager::Init() {
    Log::Info("HostAds Initialize " + HostAdsConfig::Android_GameID);
    SecondAds().Initialize(HostAdsConfig::Android_GameID);
}

void HostAdsManager::ShowAd() {
    Log::Info("ShowAd");
    SecondAdNetwork& second = SecondAds();
    if (!second.IsReady(HostAdsConfig::RewardedVideoIndex)) {
        Log::Info("ShowAd not ready");
        return;
    }
    // Set before Show, so a result delivered inside that call is not overwritten afterwards.
    show = 1;
    ShowAdButton(false);
    std::weak_ptr<HostAdsManager*> self = self_;
    // After OnDestroy the cell can still be locked but holds null, so both checks are needed.
    second.Show(HostAdsConfig::RewardedVideoIndex, [self](ShowResult result) {
        if (auto m = self.lock(); m && *m) (*m)->HandleShowResult(result);
    });
}

void HostAdsManager::HandleShowResult(ShowResult result) {
    show = 0;
    ShowAdButton(true);
    switch (result) {
        case ShowResult::Failed:
            Log::Error("The ad failed to be shown.");
            break;
        case ShowResult::Skipped:
            Log::Info("The ad was skipped before reaching the end.");
            break;
        case ShowResult::Finished:
            Log::Info("The ad was successfully shown.");
            AdsScore();
            break;
    }
}

// The qualifier selects the free function; without it this method would call itself endlessly.
void HostAdsManager::AdsScore() { pelmora::AdsScore(); }

}  // namespace pelmora
