/*
 * Plays the OTHERTURN hand while no room is connected. MayPick guards both the wake-up and Update;
 * Update then gets a slot from the card rule, marks that card as TouchedCard and leaves the play
 * itself to PutCard after a delay. As long as TouchedCard is set, no second card is picked.
 */
#include "flow/Other.h"

#include "flow/CardRule.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SingleInstance.h"
#include "platform/rooms/RoomService.h"
#include "table/GameManager.h"

namespace pelmora {

Other* Other::m_Instance = nullptr;

Other::Other() {
    UpdateOnWake();
    RegisterMethod("PutCard", [this] { PutCard(); });
}
Other::~Other() {
    // Another instance may have been registered since, and this one must not clear it.
    if (m_Instance == this) m_Instance = nullptr;
}
Other* Other::GetI() { return LookUpInstance(m_Instance, "Enemy"); }

GameManager* Other::gm() const { return GameManager::GetI(); }

void Other::Awake() {
    table_ = GetEngine().FindObjectOfType<GameManager>();
    if (table_) {
        Listen(table_->TableChanged());
        Listen(table_->PilesAtRest());
    }
}

bool Other::MayPick() const {
    GameManager* g = table_ && !table_->IsDestroyed() ? table_ : nullptr;
    if (!g || g->CurTurn != OTHERTURN || g->TouchedCard || CardCount < 1 || g->FirstStart != 2 ||
        Rooms().IsConnected())
        return false;
    return !GameManager::PileMoving(g->MyArea) && g->HandCount(OTHERTURN) >= 1;
}

bool Other::FindCard(int type) const {
    for (Card* c : gm()->BadakCards())
        if (c->Type == type) return true;
    return false;
}

bool Other::FindPlayerCard(int type) const {
    GameManager* g = gm();
    for (int k = 0; k < 10; ++k)
        if (Card* c = g->HandCard(PLAYERTURN, k); c && c->Type == type) return true;
    return false;
}

void Other::Update() {
    GameManager* g = gm();
    if (!MayPick()) return;
    count = g->HandCount(OTHERTURN);
    int slot;
    // The rule answers -1 only for an empty hand, which MayPick has ruled out.
    do slot = GameAICard();
    while (slot < 0 || !g->HandCard(OTHERTURN, slot));
    g->SetTimeStop(true);
    g->PutTurn = 0;
    g->OneTwo = 0;
    Card* c = g->HandCard(OTHERTURN, slot);
    g->TouchedCard = c;
    c->isCanTouch = false;
    // A bonus card does not use up one of the counted cards.
    if (!IsBonusCard(c->Index)) --CardCount;
    g->Changed();
    Invoke("PutCard", timing::kComputerPlays);
}

// CardMonth serves as scratch space. A capturing choice returns before the counts are refilled, so
// they may be from an earlier turn.
int Other::GameAICard() { return ChooseCardSlot(*gm(), OTHERTURN, gm()->CardMonth); }


void Other::PutCard() {
    GameManager* g = gm();
    // TouchedCard is looked at again because it may have been cleared during the delay.
    if (g && g->TouchedCard) g->TouchedCard->gameObject()->SendMessage("PutEnemyCard");
}

}  // namespace pelmora
