#include "sim/Invariants.h"

#include <algorithm>
#include <bitset>

#include "platform/engine/Engine.h"
#include "table/GameManager.h"

namespace pelmora {

std::vector<std::string> CheckTableInvariants(const GameManager& gm) {
    std::vector<std::string> bad;
    // Every holder a card may be in, with its zone; each card's one parent must be among them.
    struct Holder {
        const GameObject* object;
        Zone zone;
    };
    std::vector<Holder> holders;
    holders.reserve(64);
    auto add = [&](const GameObject* h) { holders.push_back({h, gm.ZoneOf(h)}); };
    add(gm.Deck());
    for (GameObject* slot : gm.Badak->Children()) add(slot);
    for (TurnType side : {PLAYERTURN, OTHERTURN}) {
        for (int i = 0; i < 10; ++i) add(gm.HandSlot(side, i));
        for (int r = 0; r < 4; ++r) add(gm.PileRow(side, r));
    }
    std::bitset<kCardCount> ids, onFloor;
    int cards = 0;
    for (const Holder& h : holders)
        for (const GameObject* o : h.object->Children()) {
            const Card* c = o->GetComponent<Card>();
            if (!c) continue;
            ++cards;
            if (c->Index < 0 || c->Index >= kCardCount) {
                bad.push_back("a card has the id " + std::to_string(c->Index));
                continue;
            }
            if (ids.test(static_cast<std::size_t>(c->Index)))
                bad.push_back("card " + std::to_string(c->Index) + " is held twice");
            ids.set(static_cast<std::size_t>(c->Index));
            if (h.zone == Zone::Floor) onFloor.set(static_cast<std::size_t>(c->Index));
            if (h.zone == Zone::Pile && c->cardStatus != FINISHED)
                bad.push_back("card " + std::to_string(c->Index) + " in a pile is not finished");
        }
    // Every card of the engine is among those the holders hold unless there are more of them:
    // only then are all objects searched for the ones outside.
    const std::size_t cardObjects = gm.GetEngine().CountOfExactType<Card>();
    if (cardObjects != static_cast<std::size_t>(kDealtCards))
        bad.push_back(std::to_string(cardObjects) + " card objects instead of 50");
    if (cardObjects != static_cast<std::size_t>(cards)) {
        std::vector<const GameObject*> sorted;
        sorted.reserve(holders.size());
        for (const Holder& h : holders) sorted.push_back(h.object);
        std::sort(sorted.begin(), sorted.end());
        for (const Card* c : gm.GetEngine().FindComponentsOfExactType<Card>())
            if (!std::binary_search(sorted.begin(), sorted.end(), c->Holder()))
                bad.push_back("card " + std::to_string(c->Index) + " lies outside the table");
    }
    if (cards != kDealtCards) bad.push_back(std::to_string(cards) + " cards in the holders instead of 50");
    for (int id = 0; id < kDealtCards; ++id)
        if (!ids.test(static_cast<std::size_t>(id))) bad.push_back("card " + std::to_string(id) + " is missing");
    // The floor list and the floor slots hold the same cards.
    std::bitset<kCardCount> listed;
    for (const Card* c : gm.BadakCards()) {
        if (listed.test(static_cast<std::size_t>(c->Index))) bad.push_back("a card is listed twice on the floor");
        listed.set(static_cast<std::size_t>(c->Index));
    }
    if (listed != onFloor) bad.push_back("the floor list and the floor slots disagree");
    // The hand cards the table keeps at hand are those its hand slots hold.
    for (TurnType side : {PLAYERTURN, OTHERTURN})
        for (int i = 0; i < 10; ++i)
            if (gm.HandCard(side, i) != gm.CardIn(gm.HandSlot(side, i)))
                bad.push_back("the table's hand list and hand slot " + std::to_string(i) + " of side " +
                              std::to_string(side) + " disagree");
    if (gm.GamePoint1 < 10) bad.push_back("GamePoint1 fell to " + std::to_string(gm.GamePoint1));
    if (gm.GamePoint2 < 10) bad.push_back("GamePoint2 fell to " + std::to_string(gm.GamePoint2));
    return bad;
}

}  // namespace pelmora
