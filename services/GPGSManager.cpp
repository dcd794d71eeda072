#include "services/GPGSManager.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace pelmora {

GPGSManager* GPGSManager::m_Instance = nullptr;

GPGSManager::~GPGSManager() {
    if (m_Instance == this) m_Instance = nullptr;
}

GPGSManager* GPGSManager::GetI() {
    if (m_Instance && !m_Instance->IsDestroyed()) return m_Instance;
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    m_Instance = e->FindObjectOfType<GPGSManager>();
    if (!m_Instance) {
        GameObject* o = e->CreateObject("ConfigData");
        e->KeepAcrossScreens(o);
        m_Instance = o->AddComponent<GPGSManager>();
    }
    return m_Instance;
}

void GPGSManager::Start() { LoadState = 0; }

// Until the game services are connected the player is always signed out.
bool GPGSManager::Authenticated() const { return false; }
std::string GPGSManager::UserName() const { return ""; }

void GPGSManager::AutoSaveData() {
    if (!Authenticated()) Log::Info("AutoSaveData skipped: not signed in");
}

void GPGSManager::AutoLoadData() {
    if (!Authenticated()) {
        Log::Info("AutoLoadData skipped: not signed in");
        LoadState = -1;
    }
}

void GPGSManager::SetReportScore_Single(int score) {
    if (!Authenticated()) Log::Info("SetReportScore_Single " + std::to_string(score) + " skipped: not signed in");
}

}  // namespace pelmora
