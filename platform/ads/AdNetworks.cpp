#include "platform/ads/AdNetworks.h"

#include <deque>

namespace pelmora {
namespace {

// Offline: nothing ever loads; every failure is reported on the next Poll.
class OfflinePrimary final : public PrimaryAdNetwork {
public:
    void Initialize(std::function<void()> ready) override { pending_.push_back(std::move(ready)); }
    void SetRequestConfiguration(RequestConfiguration) override {}
    void SetiOSAppPauseOnBackground(bool) override {}
    std::unique_ptr<AdFormat> CreateBanner(const std::string&, AdSize, AdPosition, AdEvents events) override {
        return std::make_unique<OfflineFormat>(this, std::move(events));
    }
    std::unique_ptr<AdFormat> Create(AdFormatKind, const std::string&, AdEvents events) override {
        return std::make_unique<OfflineFormat>(this, std::move(events));
    }
    void LoadRewardedInterstitial(const std::string&, const AdRequest&, RewardedInterstitialLoaded done) override {
        pending_.push_back([d = std::move(done)] {
            if (d) d(nullptr, "no ad network");
        });
    }
    void ExecuteInUpdate(std::function<void()> action) override { pending_.push_back(std::move(action)); }
    void Poll(double) override {
        std::deque<std::function<void()>> now;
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
            if (events.failedToLoad) net->pending_.push_back([f = events.failedToLoad] { f("no ad network"); });
        }
        bool IsLoaded() const override { return false; }
        void Show() override {
            if (events.failedToShow) net->pending_.push_back([f = events.failedToShow] { f("no ad loaded"); });
        }
        void Destroy() override {}
    };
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
    }
    void Poll(double) override {
        std::deque<std::function<void()>> now;
        now.swap(pending_);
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
bool AdNetworksOffline() { return !g_primary && !g_second; }
void InstallAdNetworks(PrimaryAdNetwork* primary, SecondAdNetwork* second) {
    g_primary = primary;
    g_second = second;
}

}  // namespace pelmora
