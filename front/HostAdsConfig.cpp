/*
 * Keeps one shared ad unit settings object, built on first call.
 */
#include "front/HostAdsConfig.h"

namespace pelmora {

AdUnitSettings& GetAdUnitSettings() {
    static AdUnitSettings settings;
    return settings;
}

}  // namespace pelmora
