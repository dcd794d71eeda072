#pragma once
// The two ad networks as the game's ad controller sees them.
//
// The primary network has banner, interstitial, rewarded and rewarded-interstitial formats. Like
// the mobile SDKs it stands for, it may call back on a thread of its own: whoever handles its
// callbacks hands the work that touches the game to ExecuteInUpdate, which runs it on the frame
// loop during the next Poll. The second network has a rewarded video with a show result and calls
// back on the frame loop (in Poll).
//
// Until a network is installed the game runs on the offline ones, whose loads fail with
// "no ad network" (on the frame loop). The stand-ins of StandInAds.h are the ones the desktop game
// and the tests install.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

struct AdRequest {
    std::vector<std::string> keywords;
};

// What an ad format reports; each hook may be empty. They may come on the network's own thread.
struct AdEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const std::string& error)> failedToShow;
    std::function<void()> closed;
    std::function<void(double amount)> earnedReward;
};

// A banner, an interstitial or a rewarded ad. Its calls are made on the frame loop.
class AdFormat {
public:
    virtual ~AdFormat() = default;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;  // a banner shows itself once loaded; Show does nothing for it
    virtual void Destroy() = 0;
};

enum class AdFormatKind { Banner, Interstitial, Rewarded };

// The network's standard banner, 320 x 50 density-independent pixels.
struct AdSize {
    int width = 320;
    int height = 50;
    static AdSize Banner() { return {}; }
};
enum class AdPosition { Top, Bottom };

struct RequestConfiguration {
    enum class ChildDirected { Unspecified, Yes, No };
    ChildDirected tagForChildDirectedTreatment = ChildDirected::Unspecified;
    std::vector<std::string> testDeviceIds;
};

// The handlers of a loaded rewarded interstitial; each may be empty, each may come on the
// network's own thread.
struct FullScreenHandlers {
    std::function<void()> presented;
    std::function<void()> dismissed;
    std::function<void(const std::string& error)> failedToPresent;
};

class RewardedInterstitialAd {
public:
    virtual ~RewardedInterstitialAd() = default;
    virtual void SetHandlers(FullScreenHandlers handlers) = 0;
    // On the frame loop. `earned` is called (on the network's thread) when the player has earned
    // the reward, with its amount.
    virtual void Show(std::function<void(double amount)> earned) = 0;
};

// The ad, or none and why.
using RewardedInterstitialLoaded =
    std::function<void(std::shared_ptr<RewardedInterstitialAd> ad, const std::string& error)>;

class PrimaryAdNetwork {
public:
    virtual ~PrimaryAdNetwork() = default;
    // `ready` is called (maybe on the network's thread) once the network can serve ads.
    virtual void Initialize(std::function<void()> ready) = 0;
    virtual void SetRequestConfiguration(RequestConfiguration configuration) = 0;
    // Pauses the app while a full-screen ad is up, on the phones that need it (not this one).
    virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
    virtual std::unique_ptr<AdFormat> CreateBanner(const std::string& unitId, AdSize size, AdPosition position,
                                                   AdEvents events) = 0;
    // An interstitial or a rewarded ad for an ad unit.
    virtual std::unique_ptr<AdFormat> Create(AdFormatKind kind, const std::string& unitId, AdEvents events) = 0;
    virtual void LoadRewardedInterstitial(const std::string& unitId, const AdRequest& request,
                                          RewardedInterstitialLoaded done) = 0;
    // The main-thread executor: `action` runs on the frame loop during the next Poll. Any thread.
    virtual void ExecuteInUpdate(std::function<void()> action) = 0;
    // On the frame loop, once per frame, with the engine's time: runs what is due.
    virtual void Poll(double now) = 0;
    // Whether a Poll has work now or soon (the frame loop keeps stepping for it).
    virtual bool HasWork() const = 0;
};

enum class ShowResult { Failed, Skipped, Finished };

class SecondAdNetwork {
public:
    virtual ~SecondAdNetwork() = default;
    virtual void Initialize(const std::string& gameId) = 0;
    virtual bool IsReady(const std::string& placement) const = 0;
    // The result comes on the frame loop.
    virtual void Show(const std::string& placement, std::function<void(ShowResult)> result) = 0;
    virtual void Poll(double now) = 0;
    virtual bool HasWork() const = 0;
};

PrimaryAdNetwork& PrimaryAds();
SecondAdNetwork& SecondAds();
void InstallAdNetworks(PrimaryAdNetwork* primary, SecondAdNetwork* second);  // nullptr: offline
// Both networks are the built-in offline ones: they only ever get work from calls made on the
// frame loop (nothing arrives from a thread or from outside).
bool AdNetworksOffline();
// Told (on the frame loop) whenever an offline network is given work, so that whoever polls them
// may sleep without it. One listener at a time; clearing takes effect only for the owner that set it.
void SetOfflineAdWorkListener(const void* owner, std::function<void()> arrived);
void ClearOfflineAdWorkListener(const void* owner);

}  // namespace pelmora
