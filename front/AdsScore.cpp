/*
 * Raises both stored scores to the reward floor, flushing even when neither changed, and sets the
 * flag only if a settings object exists.
 */
#include "front/AdsScore.h"

#include "front/ConfigData.h"
#include "platform/prefs/PreferenceStore.h"

namespace pelmora {

void AdsScore() {
    PreferenceStore& store = Prefs();
    for (const char* key : {PrefKeys::GamePoint1, PrefKeys::GamePoint2})
        if (store.GetInt(key) < kAdRewardPoints) store.SetInt(key, kAdRewardPoints);
    store.Flush();
    if (ConfigData* config = ConfigData::GetI()) config->config_Ads = 1;
}

}  // namespace pelmora
