// Clearing the table after a settlement, the reset before the next deal, and the statistics.
#include "flow/Other.h"
#include "flow/Player.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

void GameManager::Restart() {
    const float T = TermDelay, G = GiveSpeed;
    GameObject* deck = Deck();
    while (!BadakCards.empty()) {
        SetCardPositionMain(deck, BadakCards.front(), G, 0);
        BadakCards.erase(BadakCards.begin());
    }
    auto gather = [&](GameObject* holder, float delay) {
        while (holder && holder->ChildCount() > 0) SetCardPositionMain(deck, CardIn(holder, 0), G, delay);
    };
    for (int row = 0; row < 4; ++row) gather(PileRow(PLAYERTURN, row), 2 * T);
    for (int row = 0; row < 4; ++row) gather(PileRow(OTHERTURN, row), 4 * T);
    for (int i = 0; i < 10; ++i) gather(HandSlot(PLAYERTURN, i), 6 * T);
    for (int i = 0; i < 10; ++i) gather(HandSlot(OTHERTURN, i), 8 * T);
    for (GameObject* pile : {MyArea, YouArea})
        for (int k = 4; k <= 8; ++k)
            if (TextLabel* t = pile && pile->GetChild(k) ? pile->GetChild(k)->GetComponent<TextLabel>() : nullptr)
                t->text.clear();
    Invoke("RestartInit", 2);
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
    Dialog = GoDialog = SelectDialog = KukjinDialog = InfoDialog = OneTwo = PutTurn = 0;
    TurnTimer = 0;
    AllScore1 = AllScore2 = Go1 = Go2 = Buck1 = Buck2 = Score1 = Score2 = PreScore1 = PreScore2 = 0;
    if (Player* p = Player::GetI()) p->CardCount = 10;
    if (Other* o = Other::GetI()) o->CardCount = 10;
    TouchedCard = nullptr;
    CardOrder = 50;
    FirstStart = 0;
}

void GameManager::RestartRPC(const std::string& name, const std::string& score) {
    // The deal text is 50 decimal ids each followed by ":". Anything else is refused whole, so a
    // bad message from the peer can never lay out a broken deal.
    std::vector<int> ids;
    std::size_t start = 0;
    bool ok = true;
    bool seen[kDealtCards] = {};
    while (ok && ids.size() < static_cast<std::size_t>(kDealtCards)) {
        std::size_t colon = score.find(':', start);
        if (colon == std::string::npos) {
            ok = false;
            break;
        }
        std::string part = score.substr(start, colon - start);
        int v = -1;
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos)
            ok = false;
        else
            v = std::stoi(part);
        if (ok && (v < 0 || v >= kDealtCards || seen[v])) ok = false;
        if (ok) {
            seen[v] = true;
            ids.push_back(v);
        }
        start = colon + 1;
    }
    if (!ok) {
        Log::Error("RestartRPC refused a malformed deal text: " + score);
        return;
    }
    table = ids;
    bool mine = name == UserName1;
    CurTurn = mine ? PLAYERTURN : OTHERTURN;
    if (!mine) {
        for (int k = 0; k < 5; ++k) {
            std::swap(table[static_cast<std::size_t>(22 + k)], table[static_cast<std::size_t>(27 + k)]);
            std::swap(table[static_cast<std::size_t>(36 + k)], table[static_cast<std::size_t>(41 + k)]);
        }
    }
    CardInit(0);
    if (MyHint) MyHint->SetActive(false);
    CurTurn = mine ? PLAYERTURN : OTHERTURN;
    Log::Info(std::string("RestartRPC Turn ") + TurnName(CurTurn) + " UserName1 " + UserName1 + " name " + name);
    Invoke("Restart", 3);
}

void GameManager::SaveScore() {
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
        Prefs().SetInt("GamePoint1", GamePoint1);
        Prefs().SetInt("GamePoint2", GamePoint2);
        Prefs().Flush();
        if (GPGSManager* g = GPGSManager::GetI()) g->SetReportScore_Single(GamePoint1);
    }
}

void GameManager::LoadScore() {
    if (m_Mode <= 1) {
        if (GPGSManager* g = GPGSManager::GetI()) g->AutoLoadData();
    }
    if (m_Mode == 2) {
        GamePoint1 = Prefs().GetInt("GamePoint1");
        GamePoint2 = Prefs().GetInt("GamePoint2");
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

void GameManager::PutXy(int cardId) {
    // The move goes to the peer once the turn has ended; the room client carries it.
    Log::Info("PutXy " + std::to_string(cardId));
}

}  // namespace pelmora
