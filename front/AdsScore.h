#pragma once
// The reward of a watched rewarded ad: the single-player points of both sides ("GamePoint1",
// "GamePoint2") are each raised to 300 when lower and the store is flushed; the ad-reward flag
// config_Ads is set to 1, so that the next cloud load lifts the online points too. Points of 300
// or more are left as they are.
namespace pelmora {

inline constexpr int kAdRewardPoints = 300;

void AdsScore();

}  // namespace pelmora
