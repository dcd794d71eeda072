// The card primitives: identity, draw order, face, sound, and the one way a card travels.
#include "table/Card.h"

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "table/GameManager.h"

namespace pelmora {

Card::Card() {
    for (int i = 0; i < 52; ++i) cSprite[static_cast<std::size_t>(i)] = i;
    for (int i = 0; i < 6; ++i) SndClip[static_cast<std::size_t>(i)] = i;
    RegisterMethod("Change", [this] { Change(); });
    RegisterMethod("PutPlayerCard", [this] { PutPlayerCard(); });
    RegisterMethod("PutEnemyCard", [this] { PutEnemyCard(); });
}

void Card::Awake() {
    myAudio = gameObject()->GetComponent<AudioSource>();
    cardSprite = gameObject()->GetComponent<SpriteRenderer>();
    cardCollider = gameObject()->GetComponent<BoxCollider>();
    for (GameObject* p = gameObject()->Parent(); p && !gManager; p = p->Parent()) gManager = p->GetComponent<GameManager>();
    if (!gManager) gManager = GameManager::GetI();
    if (cardCollider) cardCollider->enabled = false;
}

GameObject* Card::Holder() const { return gameObject()->Parent(); }

void Card::SetIndex(int index) {
    Index = index;
    Type = index / 4;
}

void Card::SetOrderID(int orderId) {
    if (cardSprite) cardSprite->order = orderId;
}

void Card::IncreaseOrderID() { SetOrderID(GameManager::CardOrder++); }

void Card::SetCardSprite() {
    if (cardSprite) cardSprite->sprite = cSprite[static_cast<std::size_t>(Index)];
    if (cardCollider) cardCollider->enabled = isCanTouch;
}

void Card::ShowBack() {
    if (cardSprite) cardSprite->sprite = cSprite[kCardBack];
}

void Card::PlaySound(SoundType type) {
    if (gManager && gManager->m_Sound && myAudio) myAudio->Play(SndClip[static_cast<std::size_t>(type)]);
}

void Card::MoveCard(const Vec3& pos, const Vec3& scale, Seconds time, Seconds delay) {
    ++gManager->CardMove;
    Tween::MoveAndScale(gameObject(), pos, scale).Time(time).Delay(delay).Ease(easeType).Tell(this).Start();
}

void Card::StartMove() {
    PlaySound(MOVE);
    IncreaseOrderID();
    if (GameManager::Cards.empty()) ShowBack();
}

void Card::CompleteMove() { gManager->CardCameToRest(*this); }

void Card::ChangeCard(Seconds delay) {
    ++gManager->CardMove;
    Invoke("Change", delay);
}

void Card::Change() {
    PlaySound(RECEIVE);
    if (cardType == BADAKCARD) ChangeOpeningFloor();
    SetCardSprite();
    gManager->CountMoveEnded();
}

// A floor card turning face up at the opening: same-month cards gather on the slot of the one
// dealt first, and a bonus card is replaced from the deck and captured by the side to move.
void Card::ChangeOpeningFloor() {
    GameManager& gm = *gManager;
    GameObject* ownSlot = Holder();
    if (!IsBonusCard(Index)) {
        int s = ownSlot ? ownSlot->SiblingIndex() : 0;
        const auto& floor = gm.BadakCards();
        for (int e = 0; e < s && e < static_cast<int>(floor.size()); ++e) {
            Card* other = floor[static_cast<std::size_t>(e)];
            if (other == this || other->Type != Type) continue;
            if (ownSlot->ChildCount() != 1) continue;  // its own slot holds more than itself
            gm.MoveTo(*this, other->Holder(), Motion::Over(timing::kOpeningStack));
            break;
        }
        return;
    }
    if (Index > 49) return;
    // A bonus card on the opening floor: the top deck card takes its place, and it is captured.
    Card* drawn = gm.GetDecCard();
    if (drawn) {
        gm.MoveTo(*drawn, ownSlot, Motion::Over(Seconds(GameManager::DecSpeed), timing::kOpeningBonusDraw).AtHolder());
        ++gm.CardMove;
        drawn->Change();
    }
    cardStatus = MATCHED;
    if (gm.Observer()) gm.Observer()->OnBonus(gm.CurTurn, Index, "floor");
    gm.CardMoveToBoard(false);
    if (!drawn) return;
    // The drawn card joins an earlier card of its month without a tween; the opening layout places it.
    const auto& floor = gm.BadakCards();
    if (std::find(floor.begin(), floor.end(), drawn) == floor.end()) return;
    for (Card* c : floor) {
        if (c == drawn || c->Type != drawn->Type) continue;
        if (c->Holder() != drawn->Holder()) gm.MoveTo(*drawn, c->Holder(), Motion::Stay());
        break;
    }
}

}  // namespace pelmora
