// The ad controller's start-up and its other formats on the stand-in networks: what it tells the
// networks when it starts, the banner and its hooks, the interstitial and the rewarded ad (whose
// reward only raises a hook), the lookup, and the video driver beside it.
#include "front/HostAdsManager.h"
#include "tests/ads/AdsTestSupport.h"

namespace pelmora::adstest {
namespace {

// The ids are set before the title opens because the controller hands them to the networks as it
// starts.
TEST_F(AdsFixture, StartingInitialisesBothNetworksAndShowsTheBannerOnTop) {
    GetAdUnitSettings().bannerUnitId = "unit-banner-7";
    GetAdUnitSettings().testDeviceId = "device-42";
    HostAdsConfig::Android_GameID = "game-77";
    OpenTitle();
    // The game id is static and outlives the test, so it is put back as soon as start-up has used
    // it, ahead of the checks. The video driver's test expects this value in its log.
    HostAdsConfig::Android_GameID = "4711001";
    EXPECT_EQ(ads.second->GameId(), "game-77");
    EXPECT_TRUE(log.Has("HostAds Initialize game-77"));
    EXPECT_TRUE(ads.primary->PausesOnBackground());
    EXPECT_EQ(ads.primary->Configuration().tagForChildDirectedTreatment,
              RequestConfiguration::ChildDirected::Unspecified);
    // The configured device follows the built-in simulator entry; it does not replace it.
    EXPECT_EQ(ads.primary->Configuration().testDeviceIds, (std::vector<std::string>{"SIMULATOR", "device-42"}));
    EXPECT_EQ(ads.primary->Initialized(), 1);
    EXPECT_TRUE(log.Has("Initialization complete"));
    EXPECT_TRUE(log.Has("Requesting Banner Ad."));
    EXPECT_TRUE(log.Has("Requesting Rewarded Interstitial Ad."));
    EXPECT_TRUE(log.Has("RewardedInterstitialAd loaded"));
    ASSERT_TRUE(ads.stage.Banner().has_value());
    EXPECT_EQ(ads.stage.Banner()->unitId, "unit-banner-7");
    EXPECT_TRUE(ads.stage.Banner()->top);
    EXPECT_EQ(ads.stage.Banner()->width, 320);
    EXPECT_EQ(ads.stage.Banner()->height, 50);
    // Every request carries the keyword "game".
    for (const std::string& r : ads.primary->Requests()) EXPECT_EQ(r.substr(r.size() - 5), " game") << r;
}

TEST_F(AdsFixture, TheControllerLivesForTheRunAndTheBannerStaysOverTheTable) {
    OpenTitle();
    AdMobController* first = Controller();
    engine->LoadScreen("Pelmora");
    Frame();
    // The same pointer after a screen change shows that the controller survived the load, rather
    // than being rebuilt.
    EXPECT_EQ(Controller(), first);
    EXPECT_TRUE(ads.stage.Banner().has_value());
    // Back on the title: the copy that comes with it does not start a second controller.
    engine->LoadScreen(LoginScreenName);
    Frames(1);
    EXPECT_EQ(engine->FindObjectsOfType<AdMobController>().size(), 1u);
    // Still one initialisation: the second copy was gone before it could start the network again.
    EXPECT_EQ(ads.primary->Initialized(), 1);
    EXPECT_TRUE(AdButtonShown());
}

TEST_F(AdsFixture, RequestingABannerAgainReplacesTheOldOne) {
    OpenTitle();
    int loaded = 0;
    // The hook is attached after the title has opened, so the count starts with the request made
    // here and not with the banner of the start-up.
    Controller()->OnAdLoadedEvent = [&] { ++loaded; };
    Controller()->RequestBannerAd();
    EXPECT_FALSE(ads.stage.Banner().has_value()) << "the old banner is destroyed at once";
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    EXPECT_TRUE(ads.stage.Banner().has_value());
    Controller()->DestroyBannerAd();
    EXPECT_FALSE(ads.stage.Banner().has_value());
    EXPECT_EQ(Controller()->bannerView, nullptr);
    Frames(1);
    // The extra frame gives a late event the chance to arrive; destroying the banner must not
    // raise the loaded hook a second time.
    EXPECT_EQ(loaded, 1);
}

TEST_F(AdsFixture, ABannerThatFindsNoAdRaisesTheFailedHook) {
    // Set before the title opens, so the start-up's own requests find no ad either.
    ads.primaryBehaviour.fills = false;
    OpenTitle();
    int failed = 0;
    Controller()->OnAdFailedToLoadEvent = [&] { ++failed; };
    Controller()->RequestBannerAd();
    ASSERT_TRUE(FramesUntil([&] { return failed == 1; }));
    EXPECT_FALSE(ads.stage.Banner().has_value());
}

TEST_F(AdsFixture, ClickingTheBannerOpensAndClosesIt) {
    OpenTitle();
    int opening = 0, closed = 0;
    Controller()->OnAdOpeningEvent = [&] { ++opening; };
    Controller()->OnAdClosedEvent = [&] { ++closed; };
    ASSERT_TRUE(ads.stage.ClickBanner());
    // Waiting for the closing is enough: the opening has to have come by then, and exactly once.
    ASSERT_TRUE(FramesUntil([&] { return closed == 1; }));
    EXPECT_EQ(opening, 1);
}

TEST_F(AdsFixture, TheInterstitialShowsOnceLoadedAndRaisesItsHooks) {
    OpenTitle();
    // Nothing has been requested yet, so the call logs and puts nothing on the screen. The same
    // message returns at the end, once the loaded ad has been used up.
    Controller()->ShowInterstitialAd();
    EXPECT_TRUE(log.Has("Interstitial ad is not ready yet"));
    int loaded = 0, opening = 0, closed = 0;
    // The loaded, opening and closed hooks are shared with the banner and the rewarded ad. They
    // are attached after start-up so that they count this ad's events.
    Controller()->OnAdLoadedEvent = [&] { ++loaded; };
    Controller()->OnAdOpeningEvent = [&] { ++opening; };
    Controller()->OnAdClosedEvent = [&] { ++closed; };
    Controller()->RequestAndLoadInterstitialAd();
    EXPECT_TRUE(log.Has("Requesting Interstitial Ad."));
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    Controller()->ShowInterstitialAd();
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::Interstitial);
    ASSERT_TRUE(FramesUntil([&] { return opening == 1; }));
    WatchToTheEnd();
    ASSERT_TRUE(ads.stage.PressControl());
    ASSERT_TRUE(FramesUntil([&] { return closed == 1; }));
    // Shown once: it is not loaded any more.
    log.Clear();
    Controller()->ShowInterstitialAd();
    // The log was cleared because the first attempt wrote this same line; otherwise the old entry
    // would satisfy the check.
    EXPECT_TRUE(log.Has("Interstitial ad is not ready yet"));
    Controller()->DestroyInterstitialAd();
    EXPECT_EQ(Controller()->interstitialAd, nullptr);
}

TEST_F(AdsFixture, TheRewardedAdsRewardOnlyRaisesItsHook) {
    // Both values lie below 300, so a reward paid out by mistake would show on disk.
    SetPoints(10, 200);
    OpenTitle();
    Controller()->ShowRewardedAd();
    EXPECT_TRUE(log.Has("Rewarded ad is not ready yet."));
    int loaded = 0, earned = 0, closed = 0;
    Controller()->OnAdLoadedEvent = [&] { ++loaded; };
    Controller()->OnUserEarnedRewardEvent = [&] { ++earned; };
    Controller()->OnAdClosedEvent = [&] { ++closed; };
    Controller()->RequestAndLoadRewardedAd();
    EXPECT_TRUE(log.Has("Requesting Rewarded Ad."));
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    Controller()->ShowRewardedAd();
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::Rewarded);
    WatchToTheEnd();
    ASSERT_TRUE(ads.stage.PressControl());
    ASSERT_TRUE(FramesUntil([&] { return closed == 1; }));
    EXPECT_EQ(earned, 1);
    EXPECT_EQ(PointsOnDisk(), std::make_pair(10, 200)) << "no AdsScore for the rewarded ad";
    EXPECT_EQ(Config()->config_Ads, 0);

    // Closed, it is loaded again with a new request.
    const int before = Requests("rewarded");
    // The handler is called directly, without another ad on the screen. Requests are compared with
    // the count taken just before, and the loaded hook reaches 2 because the first load already
    // counted one.
    Controller()->HandleRewardedAdClosed();
    EXPECT_EQ(Requests("rewarded"), before + 1);
    ASSERT_TRUE(FramesUntil([&] { return loaded == 2; }));
}

TEST_F(AdsFixture, ARewardedAdThatCannotBeShownRaisesTheFailedToShowHook) {
    // The ad still loads; it is the showing that fails. That separates this hook from the
    // failed-to-load one.
    ads.primaryBehaviour.presents = false;
    OpenTitle();
    int loaded = 0, failed = 0;
    Controller()->OnAdLoadedEvent = [&] { ++loaded; };
    Controller()->OnAdFailedToShowEvent = [&] { ++failed; };
    Controller()->RequestAndLoadRewardedAd();
    ASSERT_TRUE(FramesUntil([&] { return loaded == 1; }));
    Controller()->ShowRewardedAd();
    ASSERT_TRUE(FramesUntil([&] { return failed == 1; }));
    EXPECT_FALSE(ads.stage.OverlayShown());
}

// Uses a bare engine without the ads fixture, so no controller exists. The lookup returns null and
// logs an error instead of creating one.
TEST(AdControllerLookup, GetILogsWhenThereIsNone) {
    ThreadLog log;
    Engine engine;
    EXPECT_EQ(AdMobController::GetI(), nullptr);
    EXPECT_TRUE(log.Has(Log::Level::Error, "AdMobController  Null Val : "));
}

// Whole amounts carry no decimal point and fractions keep theirs: 10 gives "10", 2.5 gives "2.5".
// The first is the form seen in the "User Rewarded: 10" log line.
TEST(RewardAmount, IsWrittenAsTheNetworkGivesIt) {
    EXPECT_EQ(RewardAmountText(10), "10");
    EXPECT_EQ(RewardAmountText(2.5), "2.5");
    EXPECT_EQ(RewardAmountText(0), "0");
}

// ---------------------------------------------------------------- the video driver

class VideoDriver : public AdsFixture {
protected:
    HostAdsManager* manager = nullptr;
    // Opens the title first, so the controller has already initialised the video network, then
    // adds the driver on an object of its own. The frame lets the driver start, which brings the
    // second initialise line.
    void StartManager() {
        OpenTitle();
        manager = engine->CreateObject("HostAds")->AddComponent<HostAdsManager>();
        Frame();
    }
};

// Follows one video through: show is 1 and the button hidden while it runs, then both return to
// their resting state after the close. Watched to the end, it lifts 40 and 50 to 300 each and
// raises config_Ads, the flag a later cloud load consumes.
TEST_F(VideoDriver, ShowMarksTheVideoHidesTheButtonAndLeavesTheBanner) {
    SetPoints(40, 50);
    StartManager();
    EXPECT_EQ(log.Count("HostAds Initialize 4711001"), 2) << "the controller and the driver each initialise";
    manager->ShowAd();
    EXPECT_TRUE(log.Has("ShowAd"));
    EXPECT_EQ(manager->show, 1);
    EXPECT_FALSE(AdButtonShown());
    EXPECT_TRUE(ads.stage.Banner().has_value()) << "the driver leaves the banner alone";
    WatchToTheEnd();
    ASSERT_TRUE(ads.stage.PressControl());
    ASSERT_TRUE(FramesUntil([this] { return manager->show == 0; }));
    EXPECT_TRUE(log.Has("The ad was successfully shown."));
    EXPECT_TRUE(AdButtonShown());
    EXPECT_EQ(PointsOnDisk(), std::make_pair(300, 300));
    EXPECT_EQ(Config()->config_Ads, 1);
}

TEST_F(VideoDriver, ASkippedVideoGivesNothing) {
    SetPoints(40, 50);
    StartManager();
    manager->ShowAd();
    // No WatchToTheEnd before the press, which is what makes this a skip. The driver's show mark
    // returns to 0 either way, so the log, the points and the flag tell the two endings apart.
    ASSERT_TRUE(ads.stage.PressControl());  // skipped at once
    ASSERT_TRUE(FramesUntil([this] { return manager->show == 0; }));
    EXPECT_TRUE(log.Has("The ad was skipped before reaching the end."));
    EXPECT_EQ(PointsOnDisk(), std::make_pair(40, 50));
    EXPECT_EQ(Config()->config_Ads, 0);
}

TEST_F(VideoDriver, AVideoThatIsNotReadyOnlyLogs) {
    ads.videoBehaviour.ready = false;
    StartManager();
    manager->ShowAd();
    EXPECT_TRUE(log.Has("ShowAd not ready"));
    // The mark and the button change once a video really starts. Were they changed before the
    // ready check, no closing would follow to bring the button back.
    EXPECT_EQ(manager->show, 0);
    EXPECT_TRUE(AdButtonShown());
}


// Nothing installed: the built-in offline networks, which get work only from the controller's own
// calls. Its frame hook sleeps while they have none, and what it asks of them later is answered
// as soon as before: the failure in the next frame, its hook raised in the one after.
class OfflineAdsFixture : public AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        InstallAdNetworks(nullptr, nullptr);
    }
};

// SkipIdleFrames returns how many frames it passed over, so 0 means that work is due in the next
// one. Each round asks, steps once for the failure and once more for its hook, then lets the
// controller fall asleep again; the repeats show that every new request wakes it.
TEST_F(OfflineAdsFixture, AnAskAfterTheHookHasGoneToSleepIsAnsweredWithoutAFrameLost) {
    ASSERT_TRUE(AdNetworksOffline());
    engine->LoadScreen(LoginScreenName);
    engine->Step();
    ASSERT_NE(Controller(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return log.Has("Initialization complete"); }));
    Frames(1);  // the start-up's failures come back
    engine->SkipIdleFrames(600);  // over whatever is idle on the title
    for (int round = 0; round < 3; ++round) {
        int failed = 0;
        Controller()->OnAdFailedToLoadEvent = [&] { ++failed; };
        Controller()->RequestBannerAd();
        EXPECT_EQ(engine->SkipIdleFrames(600), 0u) << "round " << round << ": the answer is due in the next frame";
        engine->Step();
        EXPECT_EQ(engine->SkipIdleFrames(600), 0u) << "round " << round << ": the raised hook is due next";
        engine->Step();
        EXPECT_EQ(failed, 1) << "round " << round;
        Frames(1);
        EXPECT_EQ(failed, 1) << "round " << round << ": once";
        engine->SkipIdleFrames(600);
    }
}

TEST_F(OfflineAdsFixture, TheSecondNetworksVideoFailsAsBeforeWithTheHookAsleep) {
    engine->LoadScreen(LoginScreenName);
    engine->Step();
    ASSERT_NE(Controller(), nullptr);
    Frames(1);
    engine->SkipIdleFrames(600);
    std::uint64_t asked = engine->FrameCount();
    // Neither this call nor the interstitial one below gives the networks work, so the frame count
    // taken above still marks the moment of the rewarded request.
    Controller()->HostShowAd();  // offline: never ready, so it says so and asks nothing
    EXPECT_TRUE(log.Has("ShowAd not ready"));
    Controller()->ShowInterstitialAd();
    EXPECT_TRUE(log.Has("Interstitial ad is not ready yet"));
    int failed = 0;
    Controller()->OnAdFailedToShowEvent = [&] { ++failed; };
    Controller()->RequestAndLoadRewardedAd();
    // Shown without waiting for the load. The request has already created the ad, so the show
    // reaches the network and fails there, instead of stopping at the "not ready" message.
    Controller()->ShowRewardedAd();
    engine->SkipIdleFrames(600);
    engine->Step();
    engine->SkipIdleFrames(600);
    engine->Step();
    EXPECT_EQ(failed, 1) << "the rewarded ad's show fails, two frames after it was asked";
    // The two steps account for both frames. Had either skip found the controller asleep, the
    // count would have run past asked + 2 and the answers would have come late.
    EXPECT_EQ(engine->FrameCount(), asked + 2) << "no frame was skipped while the answers were on their way";
}

}  // namespace
}  // namespace pelmora::adstest
