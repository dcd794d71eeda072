/*
 * Imitates two ad networks on a shared AdStage, with timing and failures taken from behaviour
 * settings. In the primary network a request becomes a timer, Poll runs it when due, and its
 * outcome goes through Deliver to a worker thread that calls the game's handler. Handlers get back
 * to the frame loop through ExecuteInUpdate, whose actions a later Poll runs. The mutex guards the
 * two queues and the worker's flags; timers and the stage belong to the frame loop. The second
 * network has no thread and hands its results out in Poll.
 */
#include "platform/ads/StandInAds.h"

#include <algorithm>
#include <utility>

namespace pelmora {

StandInAdsSettings& GetStandInAdsSettings() {
    static StandInAdsSettings settings;
    return settings;
}

namespace {
const char* KindName(AdFormatKind kind) {
    switch (kind) {
        case AdFormatKind::Banner: return "banner";
        case AdFormatKind::Interstitial: return "interstitial";
        case AdFormatKind::Rewarded: return "rewarded";
    }
    return "?";
}
constexpr const char* kNoFill = "No fill.";
constexpr const char* kNotPresented = "The ad could not be presented.";
}  // namespace

// ---------------------------------------------------------------- primary: the worker

StandInPrimaryAds::StandInPrimaryAds(AdStage& stage, const StandInAdBehaviour& behaviour)
    : stage_(stage), behaviour_(behaviour), worker_([this] { Work(); }) {}

StandInPrimaryAds::~StandInPrimaryAds() {
    {
        // Set under the lock so that the worker cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// Runs callbacks one at a time in the order delivered. A stop is obeyed only once the queue is
// empty, so the destructor's join waits for the callbacks still queued.
void StandInPrimaryAds::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !toWorker_.empty(); });
        if (toWorker_.empty()) return;  // stopping, and nothing left to hand over
        std::function<void()> callback = std::move(toWorker_.front());
        toWorker_.pop_front();
        // The callback has left the queue but is not finished; without this flag WaitIdle and
        // HasWork would take the worker for idle.
        busy_ = true;
        // The callback may call Deliver or ExecuteInUpdate, which take the same mutex and would
        // deadlock if it were still held.
        lock.unlock();
        if (callback) callback();
        lock.lock();
        busy_ = false;
        // The queue may have grown while the callback ran, so waiters are woken only when nothing
        // is left.
        if (toWorker_.empty()) idle_.notify_all();
    }
}

void StandInPrimaryAds::Deliver(std::function<void()> callback) {
    {
        std::lock_guard lock(mutex_);
        toWorker_.push_back(std::move(callback));
    }
    wake_.notify_one();
}

// Returns false when the deadline passes first. Called from a worker callback it cannot succeed,
// because busy_ stays set until that callback returns.
bool StandInPrimaryAds::WaitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, deadline, [this] { return toWorker_.empty() && !busy_; });
}

void StandInPrimaryAds::ExecuteInUpdate(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
}

void StandInPrimaryAds::After(double seconds, std::function<void()> run) {
    // Counts from the time of the last Poll, not from a clock of its own: 1.5 seconds asked for at
    // 10 fall due at 11.5. A negative delay counts as 0 and runs on the next Poll. There is no
    // lock, so this is for the frame loop only.
    timed_.push_back({now_ + std::max(0.0, seconds), std::move(run)});
}

void StandInPrimaryAds::Poll(double now) {
    const auto here = std::this_thread::get_id();
    if (!polled_) frameThread_ = here;
    // The first Poll fixes which thread is the frame loop; a later Poll from another thread is
    // remembered here.
    if (here != frameThread_) offLoop_ = true;
    polled_ = true;
    stage_.AdvanceTo(now);
    now_ = now;

    // The work posted before this frame; what the callbacks handed over below post waits for the
    // next one, however quick the worker is.
    std::deque<std::function<void()>> actions;
    {
        std::lock_guard lock(mutex_);
        actions.swap(actions_);
    }

    // What has come due, in the order it was asked for.
    std::vector<Timed> due;
    // Timers not yet due stay in front and the due ones move to the back, both keeping their
    // order. At 12, timers due at 12, 13 and 11.5 leave 13 waiting and run 12 before 11.5.
    auto split = std::stable_partition(timed_.begin(), timed_.end(), [now](const Timed& t) { return t.due > now; });
    std::move(split, timed_.end(), std::back_inserter(due));
    // Removed before any of them runs, since a run that calls After would change timed_ underneath
    // the loop.
    timed_.erase(split, timed_.end());
    for (Timed& t : due) t.run();

    for (auto& a : actions)
        if (a) a();
}

bool StandInPrimaryAds::HasWork() const {
    if (!timed_.empty() || stage_.CountingDown()) return true;
    // Only the queues and busy_ are shared with the worker. A running callback counts as work
    // because it may still post an action for the next Poll.
    std::lock_guard lock(mutex_);
    return !actions_.empty() || !toWorker_.empty() || busy_;
}

void StandInPrimaryAds::Note(const std::string& kind, const std::string& unit, const AdRequest& request) {
    // Kind "banner", unit "u1" and keywords "a" and "b" give "banner u1 a b".
    std::string line = kind + " " + unit;
    for (const std::string& k : request.keywords) line += " " + k;
    requests_.push_back(std::move(line));
}

// ---------------------------------------------------------------- primary: set-up

void StandInPrimaryAds::Initialize(std::function<void()> ready) {
    ++initialized_;
    // Even without a delay, ready is not called from inside Initialize: the next Poll passes it to
    // the worker.
    After(0, [this, r = std::move(ready)]() mutable { Deliver(std::move(r)); });
}

void StandInPrimaryAds::SetRequestConfiguration(RequestConfiguration configuration) {
    configuration_ = std::move(configuration);
}

void StandInPrimaryAds::SetiOSAppPauseOnBackground(bool pause) { pause_ = pause; }

// ---------------------------------------------------------------- banner, interstitial, rewarded

class StandInPrimaryAds::Format final : public AdFormat {
public:
    // Timers and stage handlers keep a raw this together with a weak pointer to alive_, and must
    // test the pointer before touching any member. Destroy makes that pointer expire.
    Format(StandInPrimaryAds& net, AdFormatKind kind, std::string unit, AdSize size, AdEvents events)
        : net_(net), kind_(kind), unit_(std::move(unit)), size_(size), events_(std::move(events)),
          alive_(std::make_shared<bool>(true)) {}
    ~Format() override { Destroy(); }

    void Load(const AdRequest& request) override {
        if (!*alive_) return;
        net_.Note(KindName(kind_), unit_, request);
        const StandInAdBehaviour& b = net_.behaviour_;
        std::weak_ptr<bool> alive = alive_;
        // Read when the load is asked for, so changing the setting during the wait does not alter
        // this load's outcome.
        bool fills = b.fills;
        net_.After(b.loadSeconds, [this, alive, fills] {
            if (alive.expired() || !*alive.lock()) return;
            if (!fills) {
                Tell(events_.failedToLoad, std::string(kNoFill));
                return;
            }
            // Set before the event is delivered, so that a handler asking IsLoaded at once gets
            // true.
            loaded_ = true;
            if (kind_ == AdFormatKind::Banner) ShowBanner();
            Tell(events_.loaded);
        });
    }
    bool IsLoaded() const override { return loaded_; }

    void Show() override {
        if (!*alive_ || kind_ == AdFormatKind::Banner) return;
        const StandInAdBehaviour& b = net_.behaviour_;
        if (!loaded_ || !b.presents) {
            // Only a rewarded ad reports that it could not be shown; an interstitial stays silent.
            // loaded_ is kept, so an ad that was refused can be shown later.
            if (kind_ == AdFormatKind::Rewarded)
                Tell(events_.failedToShow, std::string(loaded_ ? kNotPresented : "The ad is not loaded."));
            return;
        }
        AdOverlay overlay;
        overlay.kind = kind_ == AdFormatKind::Rewarded ? AdOverlay::Kind::Rewarded : AdOverlay::Kind::Interstitial;
        overlay.title = kind_ == AdFormatKind::Rewarded ? "Pelmora: watch to the end for your reward"
                                                        : "Pelmora: a game of Go-Stop a day";
        overlay.length = b.adSeconds;
        overlay.skippable = b.skippable;
        std::weak_ptr<bool> alive = alive_;
        double amount = b.rewardAmount;
        if (!net_.stage_.ShowOverlay(
                overlay,
                [this, alive, amount] {
                    // The reward is due when the countdown ends, not when the ad is closed. A
                    // skipped ad earns nothing, because the stage drops this handler on a skip.
                    if (alive.expired() || kind_ != AdFormatKind::Rewarded) return;
                    Tell(events_.earnedReward, amount);
                },
                [this, alive](AdOverlay::End) {
                    // Closing and skipping both arrive as closed; a listener tells them apart by
                    // whether earnedReward came.
                    if (alive.expired()) return;
                    Tell(events_.closed);
                })) {
            if (kind_ == AdFormatKind::Rewarded) Tell(events_.failedToShow, std::string("Another ad is on screen."));
            return;
        }
        loaded_ = false;  // a full-screen ad is shown once
        Tell(events_.opening);
    }

    // Runs at most once, also when the destructor follows an explicit call. A full-screen ad
    // already up stays on the stage until the player ends it, but its handlers no longer tell
    // anything.
    void Destroy() override {
        if (!*alive_) return;
        *alive_ = false;
        // Replacing the pointer expires the weak copies held by pending handlers, while *alive_
        // can still be read by later calls on this object.
        alive_ = std::make_shared<bool>(false);
        // A format that has not put its banner up must leave the stage's banner alone.
        if (kind_ == AdFormatKind::Banner && shownBanner_) {
            net_.stage_.RemoveBanner();
            shownBanner_ = false;
        }
        loaded_ = false;
    }

private:
    void ShowBanner() {
        BannerView view;
        view.unitId = unit_;
        view.text = "Pelmora online: Go-Stop with real people!";
        view.width = size_.width;
        view.height = size_.height;
        std::weak_ptr<bool> alive = alive_;
        net_.stage_.ShowBanner(view, [this, alive] {
            if (alive.expired()) return;
            // A house ad opens nothing: it opens and is closed again at once.
            Tell(events_.opening);
            Tell(events_.closed);
        });
        shownBanner_ = true;
    }
    // The event's handler, called on the network's thread.
    template <class F, class... A>
    void Tell(const F& handler, A... args) {
        // Handler and arguments are copied, so an event already queued still arrives after the
        // format is gone.
        if (handler) net_.Deliver([handler, args...] { handler(args...); });
    }

    StandInPrimaryAds& net_;
    AdFormatKind kind_;
    std::string unit_;
    AdSize size_;
    AdEvents events_;
    std::shared_ptr<bool> alive_;
    bool loaded_ = false;
    bool shownBanner_ = false;
};

std::unique_ptr<AdFormat> StandInPrimaryAds::CreateBanner(const std::string& unitId, AdSize size, AdPosition,
                                                          AdEvents events) {
    return std::make_unique<Format>(*this, AdFormatKind::Banner, unitId, size, std::move(events));
}

std::unique_ptr<AdFormat> StandInPrimaryAds::Create(AdFormatKind kind, const std::string& unitId, AdEvents events) {
    // The size is read only when a banner is shown; here it merely fills the parameter.
    return std::make_unique<Format>(*this, kind, unitId, AdSize::Banner(), std::move(events));
}

// ---------------------------------------------------------------- rewarded interstitial

class StandInPrimaryAds::RewardedInterstitial final : public RewardedInterstitialAd,
                                                      public std::enable_shared_from_this<RewardedInterstitial> {
public:
    explicit RewardedInterstitial(StandInPrimaryAds& net) : net_(net) {}

    void SetHandlers(FullScreenHandlers handlers) override {
        std::lock_guard lock(mutex_);
        handlers_ = std::move(handlers);
    }

    void Show(std::function<void(double)> earned) override {
        const StandInAdBehaviour& b = net_.behaviour_;
        // Needs the object to be owned by a shared_ptr, as LoadRewardedInterstitial creates it.
        // The handlers below hold self, so the ad lives until its events are delivered even if the
        // caller lets go of it.
        auto self = shared_from_this();
        if (shown_ || !b.presents) {
            net_.Deliver([self] {
                if (auto h = self->Handlers().failedToPresent) h(kNotPresented);
            });
            return;
        }
        AdOverlay overlay;
        overlay.kind = AdOverlay::Kind::RewardedInterstitial;
        overlay.title = "Pelmora: watch to the end and your points go up to 300";
        overlay.length = b.adSeconds;
        overlay.skippable = b.skippable;
        double amount = b.rewardAmount;
        bool up = net_.stage_.ShowOverlay(
            overlay,
            [this, self, earned, amount] {
                // Sent when the countdown ends, so the reward normally reaches the worker before
                // dismissed, which waits for the player's press.
                net_.Deliver([earned, amount] {
                    if (earned) earned(amount);
                });
            },
            [this, self](AdOverlay::End) {
                net_.Deliver([self] {
                    if (auto h = self->Handlers().dismissed) h();
                });
            });
        if (!up) {
            net_.Deliver([self] {
                if (auto h = self->Handlers().failedToPresent) h("Another ad is on screen.");
            });
            return;
        }
        // Set only once the overlay is up: an attempt refused because of another ad may be
        // repeated, while a second Show after a success reports failedToPresent.
        shown_ = true;  // shown once
        net_.Deliver([self] {
            if (auto h = self->Handlers().presented) h();
        });
    }

private:
    // Returns a copy so that the lock is released before a handler runs; a handler may then call
    // SetHandlers without deadlock. Reading at delivery time also means handlers set after Show
    // still count.
    FullScreenHandlers Handlers() {
        std::lock_guard lock(mutex_);
        return handlers_;
    }
    StandInPrimaryAds& net_;
    std::mutex mutex_;
    FullScreenHandlers handlers_;  // guarded: set on the worker, read on the worker
    bool shown_ = false;           // frame loop
};

void StandInPrimaryAds::LoadRewardedInterstitial(const std::string& unitId, const AdRequest& request,
                                                 RewardedInterstitialLoaded done) {
    Note("rewarded-interstitial", unitId, request);
    bool fills = behaviour_.fills;
    After(behaviour_.loadSeconds, [this, fills, d = std::move(done)] {
        std::shared_ptr<RewardedInterstitialAd> ad;
        // The ad is created when the load time is over, on the frame loop, and then handed to the
        // worker. Without fill the callback gets a null ad and the reason; otherwise the error is
        // empty.
        if (fills) ad = std::make_shared<RewardedInterstitial>(*this);
        Deliver([d, ad] {
            if (d) d(ad, ad ? std::string() : std::string(kNoFill));
        });
    });
}

// ---------------------------------------------------------------- second network

StandInSecondAds::StandInSecondAds(AdStage& stage, const StandInVideoBehaviour& behaviour)
    : stage_(stage), behaviour_(behaviour) {}

void StandInSecondAds::Initialize(const std::string& gameId) {
    gameId_ = gameId;
    initialized_ = true;
}

bool StandInSecondAds::IsReady(const std::string&) const {
    // The stage is shared, so a full-screen ad of the primary network makes this one not ready as
    // well.
    return initialized_ && behaviour_.ready && !showing_ && !stage_.OverlayShown();
}

void StandInSecondAds::Show(const std::string& placement, std::function<void(ShowResult)> result) {
    // Results are queued for Poll, so the caller is not called back from inside Show or from the
    // player's press.
    auto tell = [this, result](ShowResult r) {
        due_.push_back([result, r] {
            if (result) result(r);
        });
    };
    if (!IsReady(placement) || behaviour_.fails) {
        tell(ShowResult::Failed);
        return;
    }
    AdOverlay overlay;
    overlay.kind = AdOverlay::Kind::Video;
    overlay.title = "Pelmora video: watch it all for 300 points";
    overlay.length = behaviour_.adSeconds;
    overlay.skippable = behaviour_.skippable;
    showing_ = true;
    ++shown_;
    // The returned flag can be ignored, since IsReady has just found the stage free. No handler is
    // given for the end of the countdown: with a 15-second skippable video, a press after 6
    // seconds gives Skipped, and one after 15 gives Finished.
    stage_.ShowOverlay(overlay, {}, [this, tell](AdOverlay::End end) {
        showing_ = false;
        tell(end == AdOverlay::End::Closed ? ShowResult::Finished : ShowResult::Skipped);
    });
}

void StandInSecondAds::Poll(double now) {
    stage_.AdvanceTo(now);
    std::deque<std::function<void()>> results;
    // A result may call Show again; what that queues waits for the next Poll.
    results.swap(due_);
    for (auto& fn : results) fn();
}

// Once the countdown is over nothing needs polling until the player's press queues the result.
// Testing showing_ leaves the primary network's countdown to its own HasWork.
bool StandInSecondAds::HasWork() const { return !due_.empty() || (showing_ && stage_.CountingDown()); }

}  // namespace pelmora
