/*
 * Answers the title screen's questions about sign-in and passes its requests on to the services
 * controller. Each call looks the controller up afresh through Controller(), so no pointer to it
 * is kept between calls, and a missing one gives a neutral answer. GetTitleServices chooses
 * between this forwarding object and the services set from outside.
 */
#include "front/TitleServices.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "services/GPGSManager.h"

namespace pelmora {
namespace {
TitleServices* g_services = nullptr;

StorePageOpener& Opener() {
    static StorePageOpener opener;
    return opener;
}

// The controller, only when an engine runs (GetI creates one there when there is none).
GPGSManager* Controller() { return Engine::Current() ? GPGSManager::GetI() : nullptr; }
}  // namespace

bool ControllerTitleServices::Authenticated() const {
    GPGSManager* g = Controller();
    return g && g->Authenticated();
}

std::string ControllerTitleServices::UserName() const {
    GPGSManager* g = Controller();
    return g ? g->UserName() : std::string();
}

void ControllerTitleServices::LogIn() {
    if (GPGSManager* g = Controller()) g->LogIn();
}

void ControllerTitleServices::LogOut() {
    if (GPGSManager* g = Controller()) g->LogOut();
}

int ControllerTitleServices::LoginState() const {
    GPGSManager* g = Controller();
    return g ? g->LoginState : 0;
}

void ControllerTitleServices::SetLoginState(int state) {
    if (GPGSManager* g = Controller()) g->SetLoginState(state);
}

const Signal& ControllerTitleServices::LoginStateChanged() const {
    // Without a controller no sign-in can end, so nothing raises this one.
    static const Signal none;
    GPGSManager* g = Controller();
    return g ? g->LoginStateChanged() : none;
}

void ControllerTitleServices::SetLoadState(int state) {
    // Written straight to the field, so unlike SetLoginState this goes through no setter.
    if (GPGSManager* g = Controller()) g->LoadState = state;
}

void ControllerTitleServices::ShowLeaderboard(int board) {
    GPGSManager* g = Controller();
    if (!g) return;
    // The board is chosen first, since ShowLeaderboardUI takes no argument.
    g->SetLeaderboardUI(board);
    g->ShowLeaderboardUI();
}

TitleServices& GetTitleServices() {
    static ControllerTitleServices controller;
    return g_services ? *g_services : controller;
}

// Only the pointer is kept, so the object must outlive its use here; nullptr brings the
// controller's services back.
void SetTitleServices(TitleServices* services) { g_services = services; }

void SetStorePageOpener(StorePageOpener opener) { Opener() = std::move(opener); }

void OpenStorePage(const std::string& url) {
    Log::Info("OpenStorePage : " + url);
    if (Opener()) Opener()(url);
}

}  // namespace pelmora
