#pragma once
// The two ad networks as the game's ad controller sees them: a primary network (banner,
// interstitial, rewarded and rewarded-interstitial formats) and a second network (rewarded video
// with a show result). Every callback is delivered on the frame loop (Poll), never inside the call
// that asked. Until a network is installed the game runs on the offline stand-ins, whose loads fail
// with "no ad network".
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

struct AdRequest {
    std::vector<std::string> keywords;
};

// What an ad format reports; each hook may be empty.
struct AdEvents {
    std::function<void()> loaded;
    std::function<void(const std::string& error)> failedToLoad;
    std::function<void()> opening;
    std::function<void(const std::string& error)> failedToShow;
    std::function<void()> closed;
    std::function<void(double amount)> earnedReward;
};

class AdFormat {
public:
    virtual ~AdFormat() = default;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

enum class AdFormatKind { Banner, Interstitial, Rewarded, RewardedInterstitial };

class PrimaryAdNetwork {
public:
    virtual ~PrimaryAdNetwork() = default;
    virtual void Initialize(std::function<void()> ready) = 0;
    virtual void SetTestDevices(std::vector<std::string> ids) = 0;
    // A new ad of the given format for an ad unit; its events go to `events`.
    virtual std::unique_ptr<AdFormat> Create(AdFormatKind kind, const std::string& unitId, AdEvents events) = 0;
    // Runs the due callbacks; the engine calls it once per frame.
    virtual void Poll() = 0;
};

enum class ShowResult { Failed, Skipped, Finished };

class SecondAdNetwork {
public:
    virtual ~SecondAdNetwork() = default;
    virtual void Initialize(const std::string& gameId) = 0;
    virtual bool IsReady(const std::string& placement) const = 0;
    virtual void Show(const std::string& placement, std::function<void(ShowResult)> result) = 0;
    virtual void Poll() = 0;
};

PrimaryAdNetwork& PrimaryAds();
SecondAdNetwork& SecondAds();
void InstallAdNetworks(PrimaryAdNetwork* primary, SecondAdNetwork* second);  // nullptr: offline

}  // namespace pelmora
