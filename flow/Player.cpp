/*
 * Turns a pointer release over one of the local player's cards into a play. Update checks the
 * turn, finds the card under the pointer, records it as TouchedCard, resets the state of the turn
 * and finally messages the card to play itself.
 */
#include "flow/Player.h"

#include "platform/engine/Engine.h"
#include "platform/engine/SingleInstance.h"
#include "platform/rooms/RoomService.h"
#include "table/GameManager.h"

namespace pelmora {

Player* Player::m_Instance = nullptr;

Player::Player() { UpdateOnWake(); }
Player::~Player() {
    if (m_Instance == this) m_Instance = nullptr;
}
Player* Player::GetI() { return LookUpInstance(m_Instance, "Player"); }

void Player::Awake() { Listen(GetEngine().InputArrived()); }

void Player::Update() {
    GameManager* g = GameManager::GetI();
    Engine& e = GetEngine();
    if (!g || g->CurTurn != PLAYERTURN || g->TouchedCard || CardCount < 1 || g->FirstStart != 2 ||
        !e.PointerReleasedThisFrame())
        return;
    // A release while this pile moves is dropped, not kept for later.
    if (GameManager::PileMoving(g->YouArea)) return;
    BoxCollider* hit = e.Raycast(e.PointerPosition());
    Card* c = hit ? hit->gameObject()->GetComponent<Card>() : nullptr;
    if (!c || !c->isCanTouch) return;
    // Locks the card, so that another release over it is refused.
    c->isCanTouch = false;
    if (c->cardSprite) c->cardSprite->color = Color::White();
    g->TouchedCard = c;
    g->SetDialog(0);
    g->Choices() = {};
    g->SetTimeStop(true);
    g->PutTurn = 0;
    g->OneTwo = 0;
    g->Hint(false);
    if (!IsBonusCard(c->Index)) --CardCount;
    if (Rooms().IsConnected()) {
        // PutXy runs at most once, and only if the card lies in one of the ten hand slots.
        for (int k = 0; k < 10; ++k)
            if (c->Holder() == g->HandSlot(PLAYERTURN, k)) {
                g->PutXy(c->Index);
                break;
            }
    }
    g->Changed();
    c->gameObject()->SendMessage("PutPlayerCard");
}

}  // namespace pelmora
