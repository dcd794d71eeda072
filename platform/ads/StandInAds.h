#pragma once
// Our stand-ins for the two ad networks, with no network: house ads on an AdStage.
//
// The primary network delivers every callback from a thread of its own, as the phone SDK may, so
// that the game's posting to the frame loop (ExecuteInUpdate) is really exercised. What is due
// (a load that takes its time, a countdown) runs on the frame loop's clock, in Poll; the worker
// thread only hands the callbacks over. The second network calls back in Poll, on the frame loop.
//
// Whether an ad loads, how long that takes, how long it runs, whether it may be skipped and how it
// ends are StandInAdBehaviour values: the settings file's for the desktop game, each test's own.
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/AdNetworks.h"
#include "platform/ads/AdStage.h"

namespace pelmora {

struct StandInAdBehaviour {
    bool fills = true;          // a load finds an ad
    double loadSeconds = 0.5;   // how long a load takes
    double adSeconds = 5;       // how long a full-screen ad runs before it can be closed
    bool skippable = true;      // the player may end it before that (no reward then)
    bool presents = true;       // false: a loaded full-screen ad fails to be shown
    double rewardAmount = 10;   // what the rewarded formats report
};

struct StandInVideoBehaviour {
    bool ready = true;          // the placement is ready once the network is initialised
    bool fails = false;         // showing it fails at once (result Failed)
    double adSeconds = 5;
    bool skippable = true;
};

struct StandInAdsSettings {
    StandInAdBehaviour primary;
    StandInVideoBehaviour second;
};
// Read by the stand-ins each time they load or show: the settings file fills it.
StandInAdsSettings& GetStandInAdsSettings();

class StandInPrimaryAds final : public PrimaryAdNetwork {
public:
    // `behaviour` is read at each load and show; it and the stage must outlive the network.
    StandInPrimaryAds(AdStage& stage, const StandInAdBehaviour& behaviour);
    ~StandInPrimaryAds() override;
    StandInPrimaryAds(const StandInPrimaryAds&) = delete;
    StandInPrimaryAds& operator=(const StandInPrimaryAds&) = delete;

    void Initialize(std::function<void()> ready) override;
    void SetRequestConfiguration(RequestConfiguration configuration) override;
    void SetiOSAppPauseOnBackground(bool pause) override;
    std::unique_ptr<AdFormat> CreateBanner(const std::string& unitId, AdSize size, AdPosition position,
                                           AdEvents events) override;
    std::unique_ptr<AdFormat> Create(AdFormatKind kind, const std::string& unitId, AdEvents events) override;
    void LoadRewardedInterstitial(const std::string& unitId, const AdRequest& request,
                                  RewardedInterstitialLoaded done) override;
    void ExecuteInUpdate(std::function<void()> action) override;
    void Poll(double now) override;
    bool HasWork() const override;

    // ---- what the tests look at
    // Blocks until the worker thread has handed over everything given to it so far (true), or the
    // deadline has passed (false).
    bool WaitIdle(std::chrono::milliseconds deadline = std::chrono::seconds(30));
    std::thread::id WorkerThread() const { return worker_.get_id(); }
    // The thread of every Poll so far, and whether an action posted with ExecuteInUpdate ever ran
    // on another one (it must not: that is the frame loop's promise).
    bool ActionsRanOffTheFrameLoop() const { return offLoop_; }
    const RequestConfiguration& Configuration() const { return configuration_; }
    bool PausesOnBackground() const { return pause_; }
    const std::vector<std::string>& Requests() const { return requests_; }  // "kind unit keywords..."
    int Initialized() const { return initialized_; }

private:
    class Format;
    class RewardedInterstitial;
    struct Timed {
        double due;
        std::function<void()> run;  // on the frame loop
    };
    // On the frame loop: runs `run` once `seconds` have passed.
    void After(double seconds, std::function<void()> run);
    // On the worker thread, as soon as it can.
    void Deliver(std::function<void()> callback);
    void Work();
    void Note(const std::string& kind, const std::string& unit, const AdRequest& request);

    AdStage& stage_;
    const StandInAdBehaviour& behaviour_;
    RequestConfiguration configuration_;
    bool pause_ = false;
    int initialized_ = 0;
    std::vector<std::string> requests_;
    std::vector<Timed> timed_;
    double now_ = 0;
    bool polled_ = false;
    std::thread::id frameThread_;
    bool offLoop_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> toWorker_;  // guarded
    std::deque<std::function<void()>> actions_;   // guarded: ExecuteInUpdate's
    bool busy_ = false;                            // guarded: the worker is in a callback
    bool stop_ = false;                            // guarded
    std::thread worker_;
};

class StandInSecondAds final : public SecondAdNetwork {
public:
    StandInSecondAds(AdStage& stage, const StandInVideoBehaviour& behaviour);

    void Initialize(const std::string& gameId) override;
    bool IsReady(const std::string& placement) const override;
    void Show(const std::string& placement, std::function<void(ShowResult)> result) override;
    void Poll(double now) override;
    bool HasWork() const override;

    const std::string& GameId() const { return gameId_; }
    int Shown() const { return shown_; }

private:
    AdStage& stage_;
    const StandInVideoBehaviour& behaviour_;
    std::string gameId_;
    bool initialized_ = false;
    bool showing_ = false;
    int shown_ = 0;
    std::deque<std::function<void()>> due_;  // results for the next Poll
};

}  // namespace pelmora
