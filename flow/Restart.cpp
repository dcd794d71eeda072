// Clearing the table after a settlement, the reset before the next deal, and the statistics.
#include "flow/Other.h"
#include "flow/Player.h"
#include "flow/Points.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

// Every card goes back into the deck: the floor first, then both piles, then both hands.
void GameManager::Restart() {
    const float T = TermDelay;
    const Seconds G(GiveSpeed);
    GameObject* deck = Deck();
    while (!floor_.empty()) SetCardPositionMain(deck, floor_.front(), G, Seconds(0));
    auto gather = [&](GameObject* holder, float delay) {
        while (holder && holder->ChildCount() > 0) SetCardPositionMain(deck, CardIn(holder, 0), G, Seconds(delay));
    };
    for (int row = 0; row < 4; ++row) gather(PileRow(PLAYERTURN, row), 2 * T);
    for (int row = 0; row < 4; ++row) gather(PileRow(OTHERTURN, row), 4 * T);
    for (int i = 0; i < 10; ++i) gather(HandSlot(PLAYERTURN, i), 6 * T);
    for (int i = 0; i < 10; ++i) gather(HandSlot(OTHERTURN, i), 8 * T);
    for (GameObject* pile : {MyArea, YouArea})
        for (int k = 4; k <= 8; ++k)
            if (TextLabel* t = pile && pile->GetChild(k) ? pile->GetChild(k)->GetComponent<TextLabel>() : nullptr)
                t->text.clear();
    Invoke("RestartInit", timing::kGatherToReset);
}

void GameManager::RestartInit() {
    if (m_Mode == 1 && StartGame == 0) {
        // The peer has gone: back to the waiting room instead of another deal.
        if (Connected()) Rooms().Disconnect();
        StopRoutine(changeTurnRoutine_);
        Cards.clear();
        ShakeCard1.clear();
        ShakeCard2.clear();
        GetEngine().LoadScreen("Pelmora");
        return;
    }
    OneTwo = PutTurn = 0;
    question_.reset();
    choices_ = {};
    peerChoices_ = {};
    peerGo_ = 0;
    SetDialog(0);
    ResetTurnTimer();
    AllScore1 = AllScore2 = Go1 = Go2 = Buck1 = Buck2 = Score1 = Score2 = PreScore1 = PreScore2 = 0;
    if (Player* p = Player::GetI()) p->CardCount = 10;
    if (Other* o = Other::GetI()) o->CardCount = 10;
    TouchedCard = nullptr;
    CardOrder = 50;
    FirstStart = 0;
    Changed();
}

namespace {
// A statistic about to be saved stays in its range; the arithmetic keeps it there, this keeps a
// value set from elsewhere from reaching the store.
void KeepInRange(const char* what, int& value, int hi) {
    const int kept = points::Clamp(value, 0, hi);
    if (kept != value)
        Log::Warning(std::string(what) + " " + std::to_string(value) + " saved as " + std::to_string(kept));
    value = kept;
}
}  // namespace

void GameManager::SaveScore() {
    KeepInRange("GamePoint1", GamePoint1, points::kMax);
    KeepInRange("GamePoint2", GamePoint2, points::kMax);
    KeepInRange("GameTotal1", GameTotal1, points::kMaxCount);
    KeepInRange("GameWin1", GameWin1, points::kMaxCount);
    KeepInRange("GameLose1", GameLose1, points::kMaxCount);
    if (m_Mode <= 1) {
        if (GPGSManager* g = GPGSManager::GetI()) {
            g->GameTotal = GameTotal1;
            g->GameWin = GameWin1;
            g->GameLose = GameLose1;
            g->GamePoint = GamePoint1;
            g->AutoSaveData();
        }
    }
    if (m_Mode == 2) {
        Prefs().SetInt(PrefKeys::GamePoint1, GamePoint1);
        Prefs().SetInt(PrefKeys::GamePoint2, GamePoint2);
        Prefs().Flush();
        if (GPGSManager* g = GPGSManager::GetI()) g->SetReportScore_Single(GamePoint1);
    }
}

void GameManager::LoadScore() {
    if (m_Mode <= 1) {
        if (GPGSManager* g = GPGSManager::GetI()) g->AutoLoadData();
    }
    if (m_Mode == 2) {
        // A damaged store may hold anything: the points are read within their range, then the
        // floors of a game against the computer apply.
        GamePoint1 = GetIntInRange(PrefKeys::GamePoint1, 0, points::kMax);
        GamePoint2 = GetIntInRange(PrefKeys::GamePoint2, 0, points::kMax);
        if (GamePoint1 <= 99) GamePoint1 = 100;
        if (GamePoint2 <= 199) GamePoint2 = 200;
    }
}

std::string GameManager::GetName() {
    GPGSManager* g = GPGSManager::GetI();
    UserName1 = g && g->Authenticated() ? g->UserName() : std::string("#Player");
    return UserName1;
}

void GameManager::SetBool(const std::string& name, bool value) { ::pelmora::SetBool(name, value); }
bool GameManager::GetBool(const std::string& name) { return ::pelmora::GetBool(name); }

}  // namespace pelmora
