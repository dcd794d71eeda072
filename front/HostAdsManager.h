#pragma once
// A smaller driver of the second ad network's rewarded video, beside the ad controller: it
// initialises the network when it starts and shows the video on ShowAd, hiding the title's ad
// button meanwhile. It leaves the banner alone.
#include <memory>

#include "platform/ads/AdNetworks.h"
#include "platform/engine/Component.h"

namespace pelmora {

class HostAdsManager : public Component {
public:
    int show = 0;  // 1 from asking for a video until its result has come

    HostAdsManager();
    ~HostAdsManager() override;

    void Init();
    void ShowAd();
    void HandleShowResult(ShowResult result);
    void AdsScore();

    void Start() override;
    void OnDestroy() override;

private:
    int frameHook_ = 0;
    std::shared_ptr<HostAdsManager*> self_;
};

}  // namespace pelmora
