// The title's ad button and the reward, on the stand-in networks: the 300-point gate between the
// rewarded interstitial and the second network's video, the reward on the stored points (and on
// the flag the cloud load consumes), a video skipped, failed or watched, a dismissed rewarded
// interstitial replaced at once, one that fails to present sending the next press to the video,
// and everything the game does for an ad running on the frame loop although the primary network
// calls back from its own thread (the fixture checks that after every test).
#include "tests/ads/AdsTestSupport.h"

namespace pelmora::adstest {
namespace {

// ---------------------------------------------------------------- the whole way, as a player

TEST_F(AdsFixture, APlayerAtTenPointsWatchesTheAdToTheEndAndHas300) {
    SetPoints(10, 200);
    OpenTitle();
    ASSERT_TRUE(AdButtonShown());

    ASSERT_TRUE(PressAdButton());
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::RewardedInterstitial);
    EXPECT_FALSE(AdButtonShown()) << "the button is hidden while the ad plays";
    ASSERT_TRUE(FramesUntil([this] { return log.Has("Rewarded Interstitial presented."); }));
    EXPECT_EQ(PointsOnDisk(), std::make_pair(10, 200)) << "nothing before the end";

    WatchToTheEnd();
    ASSERT_TRUE(FramesUntil([this] { return log.Has("User Rewarded: 10"); }));
    // The reward is stored and flushed: a fresh read of the file has it.
    EXPECT_EQ(PointsOnDisk(), std::make_pair(300, 300));
    EXPECT_EQ(Config()->config_Ads, 1);
    EXPECT_TRUE(AdButtonShown());

    ASSERT_TRUE(ads.stage.PressControl());  // Close
    ASSERT_TRUE(FramesUntil([this] { return log.Has("Rewarded Interstitial dismissed."); }));
    EXPECT_FALSE(ads.stage.OverlayShown());
    EXPECT_TRUE(AdButtonShown());
    EXPECT_EQ(PointsOnDisk(), std::make_pair(300, 300));
}

// ---------------------------------------------------------------- the gate

struct GateCase {
    const char* name;
    int points;                       // "GamePoint1" when the button is pressed
    bool interstitialFills;           // a rewarded interstitial is stored
    bool videoReady;
    std::optional<AdOverlay::Kind> shown;  // what comes on screen
    std::vector<const char*> lines;   // logged by the press
    bool bannerDuringAd;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class AdButtonGate : public AdsFixture, public ::testing::WithParamInterface<GateCase> {};

TEST_P(AdButtonGate, ShowsTheRewardedInterstitialBelow300AndTheVideoOtherwise) {
    const GateCase& c = GetParam();
    ads.primaryBehaviour.fills = c.interstitialFills;
    ads.videoBehaviour.ready = c.videoReady;
    SetPoints(c.points, 200);
    OpenTitle();
    log.Clear();

    ASSERT_TRUE(PressAdButton());
    EXPECT_EQ(OverlayKind(), c.shown);
    for (const char* line : c.lines) EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_EQ(AdButtonShown(), !c.shown.has_value()) << "hidden exactly while an ad plays";
    EXPECT_EQ(ads.stage.Banner().has_value(), c.bannerDuringAd) << "the banner goes while a video plays";
    EXPECT_EQ(ads.second->Shown(), c.shown == AdOverlay::Kind::Video ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ads, AdButtonGate,
    ::testing::Values(
        GateCase{"At299TheRewardedInterstitial", 299, true, true, AdOverlay::Kind::RewardedInterstitial, {}, true},
        GateCase{"At300TheVideo", 300, true, true, AdOverlay::Kind::Video,
                 {"Rewarded ad is not ready yet.", "ShowAd"}, false},
        GateCase{"NoRewardedInterstitialTheVideo", 10, false, true, AdOverlay::Kind::Video,
                 {"Rewarded ad is not ready yet.", "ShowAd"}, false},
        GateCase{"NeitherReadyOnlyLogs", 300, true, false, std::nullopt,
                 {"Rewarded ad is not ready yet.", "ShowAd", "ShowAd not ready"}, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- the reward on the stored points

struct RewardCase {
    const char* name;
    int player, computer;
    int playerAfter, computerAfter;
};

void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }

class AdReward : public AdsFixture, public ::testing::WithParamInterface<RewardCase> {};

// Below 300 the reward comes through the rewarded interstitial, from 300 on through the video; the
// flag for the cloud load is raised either way.
TEST_P(AdReward, RaisesEachSideTo300AndTheCloudFlag) {
    const RewardCase& c = GetParam();
    SetPoints(c.player, c.computer);
    OpenTitle();
    const int flushes = store->flushes;
    ASSERT_TRUE(PressAdButton());
    WatchToTheEnd();
    if (c.player < 300) {
        ASSERT_TRUE(FramesUntil([this] { return log.Has("User Rewarded: 10"); }));
    }
    ASSERT_TRUE(ads.stage.PressControl());
    if (c.player >= 300) {
        ASSERT_TRUE(FramesUntil([this] { return log.Has("The ad was successfully shown."); }));
    }
    Frame();
    EXPECT_EQ(PointsOnDisk(), std::make_pair(c.playerAfter, c.computerAfter));
    EXPECT_EQ(store->flushes, flushes + 1) << "one flush for the reward";
    EXPECT_EQ(Config()->config_Ads, 1);
}

INSTANTIATE_TEST_SUITE_P(Ads, AdReward,
                         ::testing::Values(RewardCase{"OneHundredTwentyAndFourHundredFifty", 120, 450, 300, 450},
                                           RewardCase{"BothLow", 10, 200, 300, 300},
                                           RewardCase{"JustBelow", 299, 299, 300, 300},
                                           RewardCase{"BothAt300", 300, 300, 300, 300},
                                           RewardCase{"BothAbove", 500, 999, 500, 999},
                                           RewardCase{"NegativeStoredPoints", -5, 300, 300, 300}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- the second network's video

struct VideoCase {
    const char* name;
    bool fails;
    bool skip;  // the player skips it before the end
    const char* line;
    Log::Level level;
    int pointsAfter;
    int adsAfter;
};

void PrintTo(const VideoCase& c, std::ostream* os) { *os << c.name; }

class VideoResult : public AdsFixture, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoResult, RequestsANewBannerShowsTheButtonAndRewardsOnlyAFinishedVideo) {
    const VideoCase& c = GetParam();
    ads.videoBehaviour.fails = c.fails;
    SetPoints(350, 100);
    OpenTitle();
    const int banners = Requests("banner");
    ASSERT_TRUE(PressAdButton());  // 350 points: the video
    EXPECT_FALSE(ads.stage.Banner().has_value()) << "the banner is destroyed while a video plays";
    if (!c.fails) {
        EXPECT_EQ(OverlayKind(), AdOverlay::Kind::Video);
        EXPECT_FALSE(AdButtonShown());
        if (!c.skip) WatchToTheEnd();
        EXPECT_EQ(ads.stage.Overlay()->ControlCaption(), std::string(c.skip ? "Skip" : "Close"));
        ASSERT_TRUE(ads.stage.PressControl());
    }
    ASSERT_TRUE(FramesUntil([&] { return log.Has(c.level, c.line); })) << c.line;
    EXPECT_EQ(Requests("banner"), banners + 1) << "a new banner is requested";
    ASSERT_TRUE(FramesUntil([this] { return ads.stage.Banner().has_value(); }));
    EXPECT_TRUE(AdButtonShown());
    EXPECT_EQ(PointsOnDisk(), std::make_pair(350, c.pointsAfter));
    EXPECT_EQ(Config()->config_Ads, c.adsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Ads, VideoResult,
    ::testing::Values(
        VideoCase{"Skipped", false, true, "The ad was skipped before reaching the end.", Log::Level::Log, 100, 0},
        VideoCase{"Failed", true, false, "The ad failed to be shown.", Log::Level::Error, 100, 0},
        VideoCase{"Finished", false, false, "The ad was successfully shown.", Log::Level::Log, 300, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- the rewarded interstitial's life

TEST_F(AdsFixture, ADismissedRewardedInterstitialIsReplacedAtOnce) {
    SetPoints(10, 200);
    OpenTitle();
    EXPECT_EQ(Requests("rewarded-interstitial"), 1);
    ASSERT_TRUE(PressAdButton());
    // Skipped before its end: no reward, and still replaced.
    ASSERT_EQ(ads.stage.Overlay()->ControlCaption(), std::string("Skip"));
    ASSERT_TRUE(ads.stage.PressControl());
    ASSERT_TRUE(FramesUntil([this] { return log.Has("Rewarded Interstitial dismissed."); }));
    EXPECT_FALSE(Controller()->rewardedInterstitialAd) << "cleared as it was dismissed";
    EXPECT_EQ(Requests("rewarded-interstitial"), 2) << "a new one requested in the same frame";
    EXPECT_TRUE(log.Has("Requesting Rewarded Interstitial Ad."));
    EXPECT_TRUE(AdButtonShown());
    EXPECT_FALSE(log.Has("User Rewarded: 10"));
    EXPECT_EQ(PointsOnDisk(), std::make_pair(10, 200));
    EXPECT_EQ(Config()->config_Ads, 0);

    // The new one comes, and the next press shows it.
    ASSERT_TRUE(FramesUntil([this] { return static_cast<bool>(Controller()->rewardedInterstitialAd); }));
    ASSERT_TRUE(PressAdButton());
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::RewardedInterstitial);
}

TEST_F(AdsFixture, AFailureToPresentLeavesTheButtonHiddenAndSendsTheNextPressToTheVideo) {
    ads.primaryBehaviour.presents = false;
    SetPoints(10, 200);
    OpenTitle();
    ASSERT_TRUE(PressAdButton());
    ASSERT_TRUE(FramesUntil([this] { return log.Has("Rewarded Interstitial failed to present."); }));
    EXPECT_FALSE(ads.stage.OverlayShown());
    EXPECT_FALSE(Controller()->rewardedInterstitialAd);
    EXPECT_FALSE(AdButtonShown()) << "not shown again after a failure to present";
    Frames(2);
    EXPECT_EQ(Requests("rewarded-interstitial"), 1) << "no new load";

    // The layout's button is hidden; the press it stands for (its handler) goes to the video.
    log.Clear();
    Controller()->ShowRewardedInterstitialAd();
    EXPECT_TRUE(log.Has("Rewarded ad is not ready yet."));
    EXPECT_TRUE(log.Has("ShowAd"));
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::Video);
}

// A slow network: the press before the rewarded interstitial has come goes to the video; once
// it has come, the next press shows it.
TEST_F(AdsFixture, APressBeforeTheRewardedInterstitialHasLoadedGoesToTheVideo) {
    ads.primaryBehaviour.loadSeconds = 8;
    SetPoints(10, 200);
    engine->LoadScreen(LoginScreenName);
    Frames(1);
    EXPECT_FALSE(Controller()->rewardedInterstitialAd);
    ASSERT_TRUE(PressAdButton());
    EXPECT_TRUE(log.Has("Rewarded ad is not ready yet."));
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::Video);
    ASSERT_TRUE(ads.stage.PressControl());  // skipped
    ASSERT_TRUE(FramesUntil([this] { return log.Has("The ad was skipped before reaching the end."); }));
    ASSERT_TRUE(FramesUntil([this] { return static_cast<bool>(Controller()->rewardedInterstitialAd); }, 10));
    EXPECT_GE(engine->Time(), 8.0) << "not before its load time";
    ASSERT_TRUE(PressAdButton());
    EXPECT_EQ(OverlayKind(), AdOverlay::Kind::RewardedInterstitial);
}

TEST_F(AdsFixture, ALoadThatFindsNoAdIsLoggedAndNotRetried) {
    ads.primaryBehaviour.fills = false;
    OpenTitle();
    EXPECT_TRUE(log.Has(Log::Level::Warning, "RewardedInterstitialAd load failed, error: No fill."));
    Frames(3);
    EXPECT_EQ(Requests("rewarded-interstitial"), 1);
    EXPECT_FALSE(Controller()->rewardedInterstitialAd);
}

// ---------------------------------------------------------------- off the frame loop

// The network really calls back on its own thread; the controller's callbacks only post (the
// fixture checks every log line and preference write for the frame loop's thread).
TEST_F(AdsFixture, TheNetworksThreadCallsBackAndTheGamesWorkRunsOnTheFrameLoop) {
    EXPECT_NE(ads.primary->WorkerThread(), mainThread);
    std::vector<std::thread::id> hookThreads;
    SetPoints(10, 200);
    OpenTitle();
    Controller()->OnAdLoadedEvent = [&] { hookThreads.push_back(std::this_thread::get_id()); };
    Controller()->OnAdClosedEvent = [&] { hookThreads.push_back(std::this_thread::get_id()); };
    Controller()->RequestBannerAd();
    ASSERT_TRUE(FramesUntil([&] { return !hookThreads.empty(); }));
    ASSERT_TRUE(PressAdButton());
    WatchToTheEnd();
    ASSERT_TRUE(ads.stage.PressControl());
    ASSERT_TRUE(FramesUntil([this] { return log.Has("Rewarded Interstitial dismissed."); }));
    EXPECT_EQ(PointsOnDisk().first, 300);
    for (auto id : hookThreads) EXPECT_EQ(id, mainThread);
}

}  // namespace
}  // namespace pelmora::adstest
