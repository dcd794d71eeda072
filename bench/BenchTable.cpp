/*
 * Brings a table up through the title screen and steps it to open play, so a measurement can start
 * from a known state. Preferences, host plugin, dialogs and queued deals are shared outside the
 * object, so two instances alive at once would disturb each other. Enter sets the table pointer
 * that RunToPlay and PlayOpen rely on; RunToIdleLocalTurn calls Enter itself.
 */
#include "bench/BenchTable.h"

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/prefs/PreferenceStore.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

namespace pelmora::bench {

BenchTable::BenchTable(std::uint64_t seed, bool decorations, double frameTime) {
    SetPrefs(&prefs_);
    InstallHostPlugin(&host_);
    DialogManager::Instance().Reset();
    GameManager::QueuedDeals.clear();
    engine_ = std::make_unique<Engine>(std::make_unique<FixedStepClock>(frameTime), seed);
    engine_->Screen().width = 1920;
    engine_->Screen().height = 1080;
    SetTableDecorations(decorations);
    RegisterTableScreen(*engine_);
}

BenchTable::~BenchTable() {
    // The engine goes first, while the preferences and host it may use are still installed; both
    // pointers are cleared before those members die.
    engine_.reset();
    SetTableDecorations(true);
    DialogManager::Instance().Reset();
    GameManager::QueuedDeals.clear();
    InstallHostPlugin(nullptr);
    SetPrefs(nullptr);
}

GameManager* BenchTable::Enter() {
    gm_ = nullptr;
    engine_->LoadScreen("Login");  // outside a frame: at once
    engine_->Step();               // the title screen's first frame
    LoginRoom* title = LoginRoom::GetI();
    if (!title) return nullptr;
    host_.Clear();
    title->OnSingleGame();
    if (engine_->ActiveScreen() != "Pelmora") return nullptr;
    gm_ = GameManager::GetI();  // also fills the table's single-instance cache
    return gm_;
}

bool BenchTable::PlayOpen() const {
    return gm_ && !gm_->IsDestroyed() && gm_->FirstStart == 2 && GameManager::m_Instance == gm_;
}

bool BenchTable::RunToPlay() {
    if (!gm_) return false;
    // The wait also ends when the table is destroyed, so PlayOpen tells success from that.
    return engine_->RunUntil([this] { return gm_->IsDestroyed() || gm_->FirstStart == 2; }, 60_s) && PlayOpen();
}

// Tries up to 20 deals, but a table that fails to open or settle ends the search at once.
bool BenchTable::RunToIdleLocalTurn() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!Enter() || !RunToPlay()) return false;
        // An opening bonus card is captured right after play opens; let it settle.
        bool still = engine_->RunUntil(
            [this] { return gm_->IsDestroyed() || (gm_->CardMove == 0 && engine_->TweenCount() == 0); }, 10_s);
        if (!still || !PlayOpen()) return false;
        if (gm_->CurTurn == PLAYERTURN && !gm_->TouchedCard) return true;
    }
    return false;
}

// Counts the object itself too: a root with two childless children gives 3.
static int CountTree(const GameObject* o) {
    int n = 1;
    for (const GameObject* c : o->Children()) n += CountTree(c);
    return n;
}

int BenchTable::ObjectCount() const {
    int n = 0;
    for (const GameObject* root : engine_->Roots()) n += CountTree(root);
    return n;
}

}  // namespace pelmora::bench
