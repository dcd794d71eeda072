// The stand-ins on their own, driven as the desktop and the tests drive them: the overlay's
// countdown and its control, the banner strip, and each way a full-screen ad can end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/ads/StandInAds.h"

namespace pelmora {
namespace {

struct ControlCase {
    const char* name;
    bool skippable;
    double watched;  // seconds of the countdown run before the press
    bool pressed;    // the press did something
    // Compared only when pressed is true; a row whose press does nothing holds None here.
    AdOverlay::End end;
    bool reachedEnd;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ControlCase; a failure then prints the case's name.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class OverlayControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(OverlayControl, ClosesAfterTheCountdownAndSkipsBeforeOnlyWhenAllowed) {
    const ControlCase& c = GetParam();
    AdStage stage;
    AdOverlay o;
    o.kind = AdOverlay::Kind::Video;
    o.length = 5;
    o.skippable = c.skippable;
    int reached = 0;
    std::optional<AdOverlay::End> ended;
    ASSERT_TRUE(stage.ShowOverlay(o, [&] { ++reached; }, [&](AdOverlay::End e) { ended = e; }));
    EXPECT_DOUBLE_EQ(stage.Overlay()->secondsLeft, 5);
    stage.AdvanceTo(100);  // the first time only sets the clock
    // With watched at 4.9 the clock stands at 104.9, 0.1 short of the length of 5, and reached
    // stays 0. With 60 a single step goes far past the end, and the callback must still come just
    // once.
    stage.AdvanceTo(100 + c.watched);
    // Checked before the press, so the end callback is shown to come from the clock and not from
    // closing the overlay.
    EXPECT_EQ(reached, c.reachedEnd ? 1 : 0);
    EXPECT_EQ(stage.PressControl(), c.pressed);
    EXPECT_EQ(stage.OverlayShown(), !c.pressed);
    if (c.pressed) {
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(*ended, c.end);
        EXPECT_EQ(stage.LastEnd(), c.end);
        EXPECT_EQ(stage.Ended(), 1);
    } else {
        EXPECT_FALSE(ended.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ads, OverlayControl,
    ::testing::Values(ControlCase{"SkippedAtOnce", true, 0, true, AdOverlay::End::Skipped, false},
                      ControlCase{"SkippedJustBeforeTheEnd", true, 4.9, true, AdOverlay::End::Skipped, false},
                      ControlCase{"ClosedAtTheEnd", true, 5, true, AdOverlay::End::Closed, true},
                      ControlCase{"ClosedLongAfter", false, 60, true, AdOverlay::End::Closed, true},
                      ControlCase{"NotSkippableNoControlYet", false, 2, false, AdOverlay::End::None, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(AdStageTest, OneFullScreenAdAtATimeAndNoBannerClickUnderIt) {
    AdStage stage;
    int clicks = 0;
    stage.ShowBanner({"u", "house", 320, 50, true}, [&] { ++clicks; });
    EXPECT_TRUE(stage.ClickBanner());
    AdOverlay o;
    o.length = 1;
    ASSERT_TRUE(stage.ShowOverlay(o, {}, {}));
    EXPECT_FALSE(stage.ShowOverlay(o, {}, {}));
    EXPECT_FALSE(stage.ClickBanner()) << "the overlay covers the banner";
    // Still 1 from the click before the overlay: the refused click must not run the callback
    // either.
    EXPECT_EQ(clicks, 1);
    EXPECT_STREQ(stage.Overlay()->ControlCaption(), "");
    stage.RemoveBanner();
    EXPECT_FALSE(stage.Banner().has_value());
}

// The primary stand-in hands every callback over on its own thread, in order.
TEST(StandInPrimary, CallsBackOnItsOwnThreadAndRunsPostedWorkInPoll) {
    AdStage stage;
    StandInAdBehaviour b;
    b.loadSeconds = 1;
    StandInPrimaryAds net(stage, b);
    // Atomic because the worker thread raises it while the test thread reads it. The vector below
    // needs no lock, as only posted work fills it, and that runs inside Poll on the test's thread.
    std::atomic<int> calls{0};
    std::thread::id callbackThread;
    std::vector<std::string> order;
    net.LoadRewardedInterstitial("unit", AdRequest{{"game"}},
                                 [&](std::shared_ptr<RewardedInterstitialAd> ad, const std::string& error) {
                                     callbackThread = std::this_thread::get_id();
                                     EXPECT_NE(ad, nullptr);
                                     EXPECT_EQ(error, "");
                                     net.ExecuteInUpdate([&] { order.push_back("posted"); });
                                     ++calls;
                                 });
    net.Poll(0);
    net.Poll(0.5);
    // Without this wait a zero count could just mean that the worker had not got to the callback
    // yet.
    ASSERT_TRUE(net.WaitIdle());
    EXPECT_EQ(calls.load(), 0) << "not before its load time";
    net.Poll(1.0);
    ASSERT_TRUE(net.WaitIdle());
    EXPECT_EQ(calls.load(), 1);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(callbackThread, net.WorkerThread());
    EXPECT_TRUE(order.empty()) << "posted work waits for the frame loop";
    EXPECT_TRUE(net.HasWork());
    net.Poll(1.1);
    EXPECT_EQ(order, std::vector<std::string>{"posted"});
    EXPECT_FALSE(net.HasWork());
    EXPECT_FALSE(net.ActionsRanOffTheFrameLoop());
}

TEST(StandInPrimary, ARewardedInterstitialIsShownOnceAndFailsToPresentAfter) {
    AdStage stage;
    StandInAdBehaviour b;
    b.loadSeconds = 0;
    b.adSeconds = 1;
    StandInPrimaryAds net(stage, b);
    // Keeps the ad alive after the load callback returns, so that the same object can be shown
    // twice.
    std::shared_ptr<RewardedInterstitialAd> ad;
    net.LoadRewardedInterstitial("unit", {}, [&](std::shared_ptr<RewardedInterstitialAd> a, const std::string&) { ad = a; });
    net.Poll(0);
    ASSERT_TRUE(net.WaitIdle());
    ASSERT_NE(ad, nullptr);
    std::atomic<int> presented{0}, dismissed{0}, failed{0};
    std::atomic<double> earned{0};
    ad->SetHandlers({[&] { ++presented; }, [&] { ++dismissed; }, [&](const std::string&) { ++failed; }});
    ad->Show([&](double amount) { earned = amount; });
    net.Poll(0.5);
    // The ad lasts 1 second, so its countdown is over at 1.0 and the press below closes an ad
    // whose reward is already earned.
    net.Poll(1.0);
    ASSERT_TRUE(stage.PressControl());
    // The second show reports through the failure handler set above; presented stays at 1 and no
    // overlay comes up.
    ad->Show([&](double) {});
    ASSERT_TRUE(net.WaitIdle());
    EXPECT_EQ(presented.load(), 1);
    EXPECT_EQ(earned.load(), 10);
    EXPECT_EQ(dismissed.load(), 1);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_FALSE(stage.OverlayShown());
}

TEST(StandInSecond, AFailingVideoPutsNothingUpAndSaysFailedOnTheNextPoll) {
    AdStage stage;
    StandInVideoBehaviour v;
    v.fails = true;
    StandInSecondAds net(stage, v);
    EXPECT_FALSE(net.IsReady("rewardedVideo")) << "not before it is initialised";
    net.Initialize("g");
    // Ready even though the video is set to fail: the failure appears only in the result of Show.
    EXPECT_TRUE(net.IsReady("rewardedVideo"));
    std::optional<ShowResult> result;
    net.Show("rewardedVideo", [&](ShowResult r) { result = r; });
    EXPECT_FALSE(stage.OverlayShown());
    EXPECT_FALSE(result.has_value()) << "not inside the call";
    net.Poll(0);
    EXPECT_EQ(result, ShowResult::Failed);
}

}  // namespace
}  // namespace pelmora
