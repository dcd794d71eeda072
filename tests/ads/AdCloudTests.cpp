// The reward reaching the online points: the next cloud load (the services controller on a real
// SQLite database) lifts the loaded points to 300 once, and lowers the flag.
#include "front/AdMobController.h"
#include "platform/ads/StandInAds.h"
#include "tests/services/ServicesTestSupport.h"

namespace pelmora::adstest {
namespace {

class AdCloud : public svctest::ControllerFixture {
protected:
    AdStage stage;
    StandInAdBehaviour behaviour;
    StandInVideoBehaviour video;
    std::unique_ptr<StandInPrimaryAds> primary;
    std::unique_ptr<StandInSecondAds> second;

    // The networks are installed before the base fixture sets up. TearDown runs the other way
    // round: base first, then the networks are uninstalled, then destroyed, so no installed
    // pointer outlives its object.
    void SetUp() override {
        behaviour.loadSeconds = 0.2;
        behaviour.adSeconds = 2;
        primary = std::make_unique<StandInPrimaryAds>(stage, behaviour);
        second = std::make_unique<StandInSecondAds>(stage, video);
        InstallAdNetworks(primary.get(), second.get());
        svctest::ControllerFixture::SetUp();
    }
    void TearDown() override {
        svctest::ControllerFixture::TearDown();
        InstallAdNetworks(nullptr, nullptr);
        primary.reset();
    }
    // Tests the condition before each step and once more after the last; gives up early if the
    // primary network does not go idle.
    bool FramesUntil(const std::function<bool()>& condition, int frames = 1800) {
        for (int i = 0; i < frames && !condition(); ++i) {
            if (!primary->WaitIdle()) return false;
            engine->Step();
        }
        return condition();
    }
};

TEST_F(AdCloud, TheNextCloudLoadLiftsTheOnlinePointsTo300Once) {
    svctest::Peer(Db(), "player1").Write("ScoreData", "player1,12,7,5,150");
    ASSERT_TRUE(SignIn("player1"));
    // One value on each side of 300: 120 is lifted, 450 stays.
    prefs.SetInt("GamePoint1", 120);
    prefs.SetInt("GamePoint2", 450);
    AdMobController* ads = engine->Find("ConfigData")->AddComponent<AdMobController>();
    ASSERT_TRUE(FramesUntil([&] { return static_cast<bool>(ads->rewardedInterstitialAd); }));

    ads->ShowRewardedInterstitialAd();
    ASSERT_TRUE(stage.OverlayShown());
    ASSERT_TRUE(FramesUntil([&] { return log.Has("User Rewarded: 10"); }));
    EXPECT_EQ(prefs.GetInt("GamePoint1"), 300);
    EXPECT_EQ(prefs.GetInt("GamePoint2"), 450);
    EXPECT_EQ(config->config_Ads, 1);
    ASSERT_TRUE(stage.PressControl());

    // Zeroed first, so a 1 left by an earlier load cannot end the wait.
    g->LoadState = 0;
    g->AutoLoadData();
    ASSERT_TRUE(FramesUntil([&] { return g->LoadState == 1; }));
    EXPECT_EQ(g->Stats(), (PlayerStats{12, 7, 5, 300}));
    EXPECT_EQ(config->config_Ads, 0) << "the flag is consumed";

    // The next load, with no new reward, reads the stored points as they are.
    g->LoadState = 0;
    g->AutoLoadData();
    ASSERT_TRUE(FramesUntil([&] { return g->LoadState == 1; }));
    // 150 again, not 300: the lift changed the loaded points and left the stored row alone.
    EXPECT_EQ(g->Stats().GamePoint, 150);
}

}  // namespace
}  // namespace pelmora::adstest
