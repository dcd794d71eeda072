#include "front/TitleServices.h"

namespace pelmora {
namespace {
TitleServices* g_services = nullptr;
}

TitleServices& GetTitleServices() {
    static SignedOutTitleServices signedOut;
    return g_services ? *g_services : signedOut;
}

void SetTitleServices(TitleServices* services) { g_services = services; }

}  // namespace pelmora
