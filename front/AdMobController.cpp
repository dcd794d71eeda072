/*
 * Loads and shows the ads of two networks and passes on what they report: a banner, an
 * interstitial, a rewarded ad and a rewarded interstitial from the first, and a video from the
 * second as the fallback. Callbacks of the first network may come on its own thread, so they go
 * through PostTo, which queues the work for the frame loop and drops it if the controller has gone
 * by then. Start has to set up the frame hook that polls both networks, because posted work runs
 * from there. A watched ad ends in AdsScore, which both reward paths share.
 */
#include "front/AdMobController.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "front/AdsScore.h"
#include "front/HostAdsConfig.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/SingleInstance.h"
#include "platform/prefs/PreferenceStore.h"
#include "front/ConfigData.h"

namespace pelmora {

AdMobController* AdMobController::m_Instance = nullptr;

namespace {
using ControllerRef = std::weak_ptr<AdMobController*>;

// From any thread: `work` runs on the frame loop, if the controller is still there by then. The
// controller itself is not touched before.
void PostTo(PrimaryAdNetwork* net, ControllerRef self, std::function<void(AdMobController&)> work) {
    // Two checks are needed: lock() fails once the controller's memory is gone, while a null
    // inside the cell means OnDestroy has already run though the object may still exist. The
    // callback carries only the weak reference, so a late one keeps nothing of the controller
    // alive.
    net->ExecuteInUpdate([self = std::move(self), w = std::move(work)] {
        if (auto c = self.lock(); c && *c) w(**c);
    });
}

// The banner waits for the network to be ready, unlike the rewarded interstitial, which Start
// requests straight away.
void InitComplete(AdMobController& c) {
    Log::Info("Initialization complete");
    c.RequestBannerAd();
}
}  // namespace

// Hands out a shared copy, so the ad stays alive for the caller even if another thread empties the
// slot right after the lock is released.
std::shared_ptr<RewardedInterstitialAd> RewardedInterstitialSlot::Get() const {
    std::lock_guard lock(state_->mutex);
    return state_->ad;
}

void RewardedInterstitialSlot::Set(std::shared_ptr<RewardedInterstitialAd> ad) const {
    std::lock_guard lock(state_->mutex);
    state_->ad = std::move(ad);
}

// The address is only compared, not followed, so it may belong to an ad that no longer exists. If
// the slot itself has gone there is nothing to clear.
void RewardedInterstitialSlot::Weak::ClearIfHolds(const RewardedInterstitialAd* ad) const {
    std::shared_ptr<State> state = state_.lock();
    if (!state) return;
    std::lock_guard lock(state->mutex);
    if (state->ad.get() == ad) state->ad.reset();
}

void ShowAdButton(bool shown) {
    Engine* engine = Engine::Current();
    // The ad controller outlives the title screen; away from it there is no button to show.
    LoginRoom* room = engine ? engine->FindObjectOfType<LoginRoom>() : nullptr;
    if (room && room->uAds) room->uAds->SetActive(shown);
}

std::string RewardAmountText(double amount) {
    // Whole amounts print without a fraction or exponent: 10.0 gives "10", 2.5 falls through to
    // "2.5", and 1e15 gives "1e+15". The finite and size tests come before the cast because
    // converting a double that does not fit a long long is undefined.
    if (std::isfinite(amount) && amount == std::floor(amount) && std::fabs(amount) < 1e15)
        return std::to_string(static_cast<long long>(amount));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", amount);
    return buf;
}

// The cell holds a plain pointer back to this object. Callbacks keep weak references to the cell,
// so emptying it cuts all of them off at once.
AdMobController::AdMobController() : self_(std::make_shared<AdMobController*>(this)) {}

AdMobController::~AdMobController() {
    *self_ = nullptr;
    // Repeats part of OnDestroy for a controller that is deleted without it. After OnDestroy the
    // banner and interstitial pointers are already null, so neither is destroyed twice.
    ClearOfflineAdWorkListener(this);
    if (bannerView) bannerView->Destroy();
    if (interstitialAd) interstitialAd->Destroy();
    // Another controller may be the registered one, and its pointer must survive this one's end.
    if (m_Instance == this) m_Instance = nullptr;
}

void AdMobController::OnDestroy() {
    *self_ = nullptr;  // what the networks still hand over finds no controller
    ClearOfflineAdWorkListener(this);
    // Zero means no hook is installed; resetting it below keeps a second call from removing the
    // same hook again.
    if (frameHook_) GetEngine().RemoveFrameHook(frameHook_);
    frameHook_ = 0;
    DestroyBannerAd();
    DestroyInterstitialAd();
}

AdMobController* AdMobController::GetI() { return LookUpInstance(m_Instance, "AdMobController "); }

void AdMobController::Post(std::function<void(AdMobController&)> work) { PostTo(&PrimaryAds(), self_, std::move(work)); }

// ---------------------------------------------------------------- start-up

void AdMobController::Start() {
    Engine& engine = GetEngine();
    // The networks' due work runs on the frame loop; they say when they have some.
    // The offline networks say when they are given work, which wakes the hook, so without work it
    // sleeps; installed ones may get some from their threads and are asked.
    frameHook_ = engine.AddSleepingFrameHook(
        [&engine] {
            PrimaryAds().Poll(engine.Time());
            SecondAds().Poll(engine.Time());
        },
        [] {
            if (PrimaryAds().HasWork() || SecondAds().HasWork()) return Engine::HookWork::Now;
            return AdNetworksOffline() ? Engine::HookWork::Sleep : Engine::HookWork::None;
        });
    // Registered once the hook's handle is known and before the networks are initialized below, so
    // work that starts with Initialize already wakes the hook. The controller's address serves as
    // the key by which OnDestroy takes the listener off again.
    SetOfflineAdWorkListener(this, [&engine, hook = frameHook_] { engine.WakeFrameHook(hook); });

    Log::Info("HostAds Initialize " + HostAdsConfig::Android_GameID);
    SecondAds().Initialize(HostAdsConfig::Android_GameID);

    PrimaryAdNetwork& primary = PrimaryAds();
    primary.SetiOSAppPauseOnBackground(true);
    RequestConfiguration configuration;
    configuration.tagForChildDirectedTreatment = RequestConfiguration::ChildDirected::Unspecified;
    configuration.testDeviceIds = {"SIMULATOR"};
    if (const std::string& device = GetAdUnitSettings().testDeviceId; !device.empty())
        configuration.testDeviceIds.push_back(device);
    // Set before the first ad is requested, so that request already follows it.
    primary.SetRequestConfiguration(std::move(configuration));
    // The ready callback may come on the network's thread: it does what HandleInitCompleteAction
    // does, posting, without touching the controller there.
    primary.Initialize([net = &primary, self = ControllerRef(self_)] { PostTo(net, self, InitComplete); });

    RequestAndLoadRewardedInterstitialAd();
}

void AdMobController::HandleInitCompleteAction() { Post(InitComplete); }

AdRequest AdMobController::CreateAdRequest() { return AdRequest{{"game"}}; }

// ---------------------------------------------------------------- hooks

AdEvents AdMobController::HookEvents(bool rewarded) {
    // Takes the hook as a pointer to member, not as a copy of the function. It is looked up only
    // when the posted work runs, so a hook assigned after the ad was created is still called, and
    // one left empty is skipped.
    auto raise = [net = &PrimaryAds(), self = ControllerRef(self_)](std::function<void()> AdMobController::*hook) {
        PostTo(net, self, [hook](AdMobController& c) {
            if (auto& h = c.*hook) h();
        });
    };
    AdEvents events;
    events.loaded = [raise] { raise(&AdMobController::OnAdLoadedEvent); };
    // The hooks take no arguments, so the error text, like the reward amount below, is dropped
    // here.
    events.failedToLoad = [raise](const std::string&) { raise(&AdMobController::OnAdFailedToLoadEvent); };
    events.opening = [raise] { raise(&AdMobController::OnAdOpeningEvent); };
    events.closed = [raise] { raise(&AdMobController::OnAdClosedEvent); };
    // Banners and interstitials are created with false and leave these two handlers unset.
    if (rewarded) {
        events.failedToShow = [raise](const std::string&) { raise(&AdMobController::OnAdFailedToShowEvent); };
        events.earnedReward = [raise](double) { raise(&AdMobController::OnUserEarnedRewardEvent); };
    }
    return events;
}

// ---------------------------------------------------------------- banner

void AdMobController::RequestBannerAd() {
    Log::Info("Requesting Banner Ad.");
    // The old banner goes first, so the controller holds at most one. HandleShowResult relies on
    // this call being harmless when HostShowAd has already removed the banner.
    DestroyBannerAd();
    bannerView = PrimaryAds().CreateBanner(GetAdUnitSettings().bannerUnitId, AdSize::Banner(), AdPosition::Top,
                                           HookEvents(false));
    bannerView->Load(CreateAdRequest());
}

void AdMobController::DestroyBannerAd() {
    if (!bannerView) return;
    bannerView->Destroy();
    // Null marks the banner as gone for the next request and for the destructor.
    bannerView.reset();
}

// ---------------------------------------------------------------- interstitial

void AdMobController::RequestAndLoadInterstitialAd() {
    Log::Info("Requesting Interstitial Ad.");
    DestroyInterstitialAd();
    interstitialAd = PrimaryAds().Create(AdFormatKind::Interstitial, GetAdUnitSettings().interstitialUnitId,
                                         HookEvents(false));
    interstitialAd->Load(CreateAdRequest());
}

void AdMobController::ShowInterstitialAd() {
    // An ad that is still loading is not shown later on its own; the call just logs and returns.
    // Showing does not request the next ad either.
    if (interstitialAd && interstitialAd->IsLoaded())
        interstitialAd->Show();
    else
        Log::Info("Interstitial ad is not ready yet");
}

void AdMobController::DestroyInterstitialAd() {
    if (!interstitialAd) return;
    interstitialAd->Destroy();
    interstitialAd.reset();
}

// ---------------------------------------------------------------- rewarded ad

void AdMobController::RequestAndLoadRewardedAd() {
    Log::Info("Requesting Rewarded Ad.");
    // The previous rewarded ad is let go without being destroyed: one still on screen ends as it
    // would, and its events find the controller's hooks as before.
    rewardedAd = PrimaryAds().Create(AdFormatKind::Rewarded, GetAdUnitSettings().rewardedUnitId, HookEvents(true));
    rewardedAd->Load(CreateAdRequest());
}

void AdMobController::ShowRewardedAd() {
    if (rewardedAd)
        rewardedAd->Show();
    else
        Log::Info("Rewarded ad is not ready yet.");
}

void AdMobController::HandleRewardedAdClosed() {
    // Loads the same ad object again, so the events attached when it was created stay in force.
    if (rewardedAd) rewardedAd->Load(CreateAdRequest());
}

// Only logs the amount: no points are added on this path.
void AdMobController::HandleUserEarnedReward(const void*, double amount) {
    Log::Info("HandleUserEarnedReward " + RewardAmountText(amount));
}

// ---------------------------------------------------------------- rewarded interstitial

void AdMobController::RequestAndLoadRewardedInterstitialAd() {
    Log::Info("Requesting Rewarded Interstitial Ad.");
    ControllerRef self = self_;
    // A copy of the slot shares its state with the controller's own, so an ad stored through it in
    // the callback is what ShowRewardedInterstitialAd finds.
    RewardedInterstitialSlot slot = rewardedInterstitialAd;
    PrimaryAdNetwork* net = &PrimaryAds();
    // The callbacks below may come on the network's thread: apart from the slot, they only post.
    auto post = [net](ControllerRef s, std::function<void(AdMobController&)> work) {
        PostTo(net, std::move(s), std::move(work));
    };
    net->LoadRewardedInterstitial(
        GetAdUnitSettings().rewardedInterstitialUnitId, CreateAdRequest(),
        [self, slot, post](std::shared_ptr<RewardedInterstitialAd> ad, const std::string& error) {
            // A failed load leaves the slot as it was and is not retried here. While the slot is
            // empty, ShowRewardedInterstitialAd turns to the second network.
            if (!ad) {
                post(self, [error](AdMobController&) {
                    Log::Warning("RewardedInterstitialAd load failed, error: " + error);
                });
                return;
            }
            slot.Set(ad);
            post(self, [](AdMobController&) { Log::Info("RewardedInterstitialAd loaded"); });
            // A plain address, because the ad's own handlers capture it: a shared pointer there
            // would make the ad keep itself alive. The weak slot handle avoids the same cycle
            // through the slot.
            const RewardedInterstitialAd* own = ad.get();
            RewardedInterstitialSlot::Weak weakSlot = slot.Handle();
            FullScreenHandlers handlers;
            handlers.presented = [self, post] {
                post(self, [](AdMobController&) { Log::Info("Rewarded Interstitial presented."); });
            };
            // Only this ad leaves the slot: a newer one may have been stored by then.
            auto clearOwn = [weakSlot, own] { weakSlot.ClearIfHolds(own); };
            handlers.dismissed = [self, post, clearOwn] {
                // Runs at once on the calling thread, before the posted work, so a dismissed ad
                // can't be picked up for a second showing while its replacement is being
                // requested.
                clearOwn();
                post(self, [](AdMobController& c) {
                    Log::Info("Rewarded Interstitial dismissed.");
                    c.RequestAndLoadRewardedInterstitialAd();
                    // Brings back the button that ShowRewardedInterstitialAd hid, whether or not a
                    // reward was earned; after a reward it is simply shown twice.
                    ShowAdButton(true);
                });
            };
            handlers.failedToPresent = [self, post, clearOwn](const std::string&) {
                clearOwn();
                post(self, [](AdMobController&) { Log::Info("Rewarded Interstitial failed to present."); });
            };
            ad->SetHandlers(std::move(handlers));
        });
}

void AdMobController::ShowRewardedInterstitialAd() {
    std::shared_ptr<RewardedInterstitialAd> ad = rewardedInterstitialAd.Get();
    // Both must hold: the stored points are below kAdRewardPoints and an ad is in the slot. The
    // local shared pointer keeps that ad alive if the slot is cleared during the showing.
    if (Prefs().GetInt(PrefKeys::GamePoint1) < kAdRewardPoints && ad) {
        ShowAdButton(false);
        ad->Show([net = &PrimaryAds(), self = ControllerRef(self_)](double amount) {
            PostTo(net, self, [amount](AdMobController&) {
                // The network's amount only reaches the log; AdsScore is called without it, so the
                // credit does not depend on it.
                Log::Info("User Rewarded: " + RewardAmountText(amount));
                pelmora::AdsScore();
                ShowAdButton(true);
            });
        });
        return;
    }
    // Also reached when the points are at kAdRewardPoints or above although an ad is held; that ad
    // then stays in the slot.
    Log::Info("Rewarded ad is not ready yet.");
    HostShowAd();
}

// ---------------------------------------------------------------- the second network's video

void AdMobController::HostShowAd() {
    Log::Info("ShowAd");
    SecondAdNetwork& second = SecondAds();
    // Checked before anything on screen changes, so the banner and the button stay as they are
    // when there is no video.
    if (!second.IsReady(HostAdsConfig::RewardedVideoIndex)) {
        Log::Info("ShowAd not ready");
        return;
    }
    // The banner is removed for the length of the video, and HandleShowResult requests a new one
    // afterwards.
    if (AdMobController* c = GetI()) c->DestroyBannerAd();
    ShowAdButton(false);
    // The video may outlast the controller; its result is then dropped, as with the first
    // network's posted work.
    std::weak_ptr<AdMobController*> self = self_;
    second.Show(HostAdsConfig::RewardedVideoIndex, [self](ShowResult result) {
        if (auto c = self.lock(); c && *c) (*c)->HandleShowResult(result);
    });
}

void AdMobController::HandleShowResult(ShowResult result) {
    // The banner and the button return before the result is looked at, so a failed or skipped
    // video restores the screen just as a finished one does.
    if (AdMobController* c = GetI()) c->RequestBannerAd();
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
            // Only a video watched to its end earns points.
            AdsScore();
            break;
    }
}

// The qualifier matters: without it the name would find this member and the call would recurse
// without end.
void AdMobController::AdsScore() { pelmora::AdsScore(); }

}  // namespace pelmora
