/*
 * Chooses between installed ad networks and built-in offline ones that answer each request with a
 * failure. The offline classes queue their answers instead of calling back at once, so a caller
 * hears the result from Poll, as with a real network. Queuing also tells the one registered
 * listener, which lets a sleeping frame loop wake up and poll. Installed networks are held as
 * plain pointers and are not owned.
 */
#include "platform/ads/AdNetworks.h"

#include <deque>

namespace pelmora {
namespace {

// Who hears that an offline network was given work (the frame loop's poller, asleep without any).
const void* g_workOwner = nullptr;
std::function<void()> g_workArrived;
void WorkArrived() {
    if (g_workArrived) g_workArrived();
}

// Offline: nothing ever loads; every failure is reported on the next Poll.
class OfflinePrimary final : public PrimaryAdNetwork {
public:
    // Start-up still completes offline: ready runs on the next Poll, and only the loads after it
    // fail.
    void Initialize(std::function<void()> ready) override { Add(std::move(ready)); }
    void SetRequestConfiguration(RequestConfiguration) override {}
    void SetiOSAppPauseOnBackground(bool) override {}
    std::unique_ptr<AdFormat> CreateBanner(const std::string&, AdSize, AdPosition, AdEvents events) override {
        return std::make_unique<OfflineFormat>(this, std::move(events));
    }
    std::unique_ptr<AdFormat> Create(AdFormatKind, const std::string&, AdEvents events) override {
        return std::make_unique<OfflineFormat>(this, std::move(events));
    }
    void LoadRewardedInterstitial(const std::string&, const AdRequest&, RewardedInterstitialLoaded done) override {
        Add([d = std::move(done)] {
            if (d) d(nullptr, "no ad network");
        });
    }
    void ExecuteInUpdate(std::function<void()> action) override { Add(std::move(action)); }
    void Poll(double) override {
        std::deque<std::function<void()>> now;
        // Taking the whole queue first lets a callback add work, for example by loading again.
        // That work waits for the next Poll, and the loop's iterators stay valid.
        now.swap(pending_);
        for (auto& fn : now)
            if (fn) fn();
    }
    bool HasWork() const override { return !pending_.empty(); }

private:
    struct OfflineFormat final : AdFormat {
        OfflinePrimary* net;
        AdEvents events;
        OfflineFormat(OfflinePrimary* n, AdEvents e) : net(n), events(std::move(e)) {}
        void Load(const AdRequest&) override {
            // The handler is copied into the queue, so the format may be destroyed before the
            // failure is reported.
            if (events.failedToLoad) net->Add([f = events.failedToLoad] { f("no ad network"); });
        }
        bool IsLoaded() const override { return false; }
        void Show() override {
            if (events.failedToShow) net->Add([f = events.failedToShow] { f("no ad loaded"); });
        }
        void Destroy() override {}
    };
    void Add(std::function<void()> work) {
        // Queued before the listener is told, so that a listener asking HasWork finds it true.
        pending_.push_back(std::move(work));
        WorkArrived();
    }
    std::deque<std::function<void()>> pending_;
};

class OfflineSecond final : public SecondAdNetwork {
public:
    void Initialize(const std::string&) override {}
    bool IsReady(const std::string&) const override { return false; }
    void Show(const std::string&, std::function<void(ShowResult)> result) override {
        pending_.push_back([r = std::move(result)] {
            if (r) r(ShowResult::Failed);
        });
        WorkArrived();
    }
    void Poll(double) override {
        std::deque<std::function<void()>> now;
        now.swap(pending_);
        // Needs no null check: Show is the only source of entries and wraps the possibly empty
        // result in a lambda.
        for (auto& fn : now) fn();
    }
    bool HasWork() const override { return !pending_.empty(); }

private:
    std::deque<std::function<void()>> pending_;
};

OfflinePrimary g_offlinePrimary;
OfflineSecond g_offlineSecond;
PrimaryAdNetwork* g_primary = nullptr;
SecondAdNetwork* g_second = nullptr;

}  // namespace

PrimaryAdNetwork& PrimaryAds() { return g_primary ? *g_primary : g_offlinePrimary; }
SecondAdNetwork& SecondAds() { return g_second ? *g_second : g_offlineSecond; }
// One installed network is enough to make this false, even though the other side still falls back
// to its offline one.
bool AdNetworksOffline() { return !g_primary && !g_second; }
void SetOfflineAdWorkListener(const void* owner, std::function<void()> arrived) {
    g_workOwner = owner;
    g_workArrived = std::move(arrived);
}
void ClearOfflineAdWorkListener(const void* owner) {
    // A late clear from an earlier owner must not remove the listener that replaced it.
    if (g_workOwner != owner) return;
    g_workOwner = nullptr;
    g_workArrived = nullptr;
}
void InstallAdNetworks(PrimaryAdNetwork* primary, SecondAdNetwork* second) {
    g_primary = primary;
    g_second = second;
}

}  // namespace pelmora
