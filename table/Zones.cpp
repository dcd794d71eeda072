// The zones of the table: which holder a card is in, where a holder lays its cards out, and the
// one way a card changes holder.
#include <algorithm>

#include "effects/ResultArea.h"
#include "platform/engine/Engine.h"
#include "table/GameManager.h"

namespace pelmora {

Zone GameManager::ZoneOf(const GameObject* holder) const {
    if (!holder) return Zone::Other;
    if (holder == Deck()) return Zone::Deck;
    const GameObject* parent = holder->Parent();
    if (!parent) return Zone::Other;
    if (parent == Badak) return Zone::Floor;
    if (parent == MyCard || parent == YouCard) return Zone::Hand;
    if (parent == MyArea || parent == YouArea)
        for (int row = 0; row < 4; ++row)
            if (parent->GetChild(row) == holder) return Zone::Pile;
    return Zone::Other;
}

void GameManager::HandSlotChanged(GameObject* slot) {
    const GameObject* hand = slot->Parent();
    if (!hand || (hand != MyCard && hand != YouCard)) return;
    const std::size_t side = hand == MyCard ? 0 : 1;
    for (int i = 0; i < 10; ++i)
        if (hand->GetChild(i) == slot) {
            handCards_[side][static_cast<std::size_t>(i)] = CardIn(slot);
            return;
        }
}

namespace {
void WakeCounter(GameObject* row) {
    if (ResultArea* counter = row->GetComponent<ResultArea>()) counter->Wake();
}
}  // namespace

void GameManager::ZoneLeft(Card& card, GameObject* from, Zone zone) {
    switch (zone) {
        case Zone::Floor:
            floor_.erase(std::remove(floor_.begin(), floor_.end(), &card), floor_.end());
            break;
        case Zone::Pile: WakeCounter(from); break;
        default: break;
    }
}

void GameManager::ZoneEntered(Card& card, GameObject* to, Zone zone) {
    switch (zone) {
        case Zone::Deck:
            card.cardType = DECCARD;
            card.cardStatus = NONE;
            break;
        case Zone::Floor:
            floor_.push_back(&card);
            // A deck card turned up in play is still a deck card when it lands; its landing step
            // makes it a floor card.
            if (!(card.cardType == DECCARD && FirstStart == 2)) card.cardType = BADAKCARD;
            break;
        case Zone::Hand: card.cardType = to->Parent() == MyCard ? PLAYER : ENEMY; break;
        case Zone::Pile:
            card.cardStatus = FINISHED;
            WakeCounter(to);
            break;
        case Zone::Other: break;
    }
}

void GameManager::MoveTo(Card& card, GameObject* holder, Motion motion) {
    if (!holder) return;
    GameObject* from = card.Holder();
    const Zone fromZone = ZoneOf(from), toZone = ZoneOf(holder);
    // Where the card lies: as the holder's next card (the cards it holds before this one).
    int k = motion.atHolder || from == holder ? 0 : holder->ChildCount();
    // Between two floor slots a card keeps its place in the floor list and its type.
    bool crosses = from != holder && !(fromZone == Zone::Floor && toZone == Zone::Floor);
    if (crosses) ZoneLeft(card, from, fromZone);
    card.gameObject()->SetParent(holder, true);
    if (crosses) ZoneEntered(card, holder, toZone);
    // A card put back into its own holder goes to the end of it: the first card may change.
    if (fromZone == Zone::Hand) HandSlotChanged(from);
    if (toZone == Zone::Hand && holder != from) HandSlotChanged(holder);

    Vec3 place = holder->Position();
    Vec3 scale = Vec3::One();
    switch (toZone) {
        case Zone::Floor:
            place = place + BadakTab * static_cast<float>(k);
            scale = holder->LocalScale();
            break;
        case Zone::Pile: place = place + CardTab * static_cast<float>(k); break;
        case Zone::Deck:
            if (motion.kind != Motion::Kind::Stay) {
                // Gathered cards lie scattered a little around the deck until the next deal.
                Random& rng = GetEngine().Rng();
                int r1 = rng.Range(0, 5);
                int r2 = rng.Range(0, 5);
                place = place + Vec3(0.1f * static_cast<float>(r1) - 0.2f, 0.1f * static_cast<float>(r2) - 0.2f, 0);
            }
            break;
        default: break;
    }
    switch (motion.kind) {
        case Motion::Kind::Move: card.MoveCard(place, scale, motion.time, motion.delay); break;
        case Motion::Kind::Instant:
            card.gameObject()->SetPosition(place);
            card.gameObject()->SetLocalScale(scale);
            break;
        case Motion::Kind::Stay: break;
    }
}

}  // namespace pelmora
