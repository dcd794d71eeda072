#pragma once
// The second ad network's constants: the game's identifiers at that network (settings; only the
// Android one is used) and the placements.
#include <string>

namespace pelmora {

struct HostAdsConfig {
    static inline std::string Android_GameID = "4711001";
    static inline std::string IOS_GameID = "4711000";
    // The placement both drivers show.
    static constexpr const char* RewardedVideoIndex = "rewardedVideo";
    static constexpr const char* SkipVideoIndex = "video";  // not shown by the game
};

// The primary network's ad units and the test device it is told of (settings).
struct AdUnitSettings {
    std::string bannerUnitId = "pelmora-banner";
    std::string interstitialUnitId = "pelmora-interstitial";
    std::string rewardedUnitId = "pelmora-rewarded";
    std::string rewardedInterstitialUnitId = "pelmora-rewarded-interstitial";
    std::string testDeviceId;  // empty: only the simulator is a test device
};
AdUnitSettings& GetAdUnitSettings();

}  // namespace pelmora
