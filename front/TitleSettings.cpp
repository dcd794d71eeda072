/*
 * Holds the one shared settings object, which callers change through the reference.
 */
#include "front/TitleSettings.h"

namespace pelmora {

TitleSettings& GetTitleSettings() {
    static TitleSettings settings;
    return settings;
}

}  // namespace pelmora
