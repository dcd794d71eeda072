#include "sim/Invariants.h"

#include <set>

#include "platform/engine/Engine.h"
#include "table/GameManager.h"

namespace pelmora {

std::vector<std::string> CheckTableInvariants(const GameManager& gm) {
    std::vector<std::string> bad;
    // Every holder a card may be in; each card's one parent must be among them.
    std::set<const GameObject*> holders{gm.Deck()};
    for (GameObject* slot : gm.Badak->Children()) holders.insert(slot);
    for (TurnType side : {PLAYERTURN, OTHERTURN}) {
        for (int i = 0; i < 10; ++i) holders.insert(gm.HandSlot(side, i));
        for (int r = 0; r < 4; ++r) holders.insert(gm.PileRow(side, r));
    }
    std::set<int> ids;
    int cards = 0;
    for (const GameObject* h : holders)
        for (const GameObject* o : h->Children()) {
            const Card* c = o->GetComponent<Card>();
            if (!c) continue;
            ++cards;
            if (!ids.insert(c->Index).second) bad.push_back("card " + std::to_string(c->Index) + " is held twice");
        }
    auto all = gm.GetEngine().FindObjectsOfType<Card>();
    if (all.size() != static_cast<std::size_t>(kDealtCards))
        bad.push_back(std::to_string(all.size()) + " card objects instead of 50");
    for (const Card* c : all)
        if (!holders.count(c->Holder())) bad.push_back("card " + std::to_string(c->Index) + " lies outside the table");
    if (cards != kDealtCards) bad.push_back(std::to_string(cards) + " cards in the holders instead of 50");
    for (int id = 0; id < kDealtCards; ++id)
        if (!ids.count(id)) bad.push_back("card " + std::to_string(id) + " is missing");
    // The floor list and the floor slots hold the same cards.
    std::set<const Card*> onFloor;
    for (GameObject* slot : gm.Badak->Children())
        for (GameObject* o : slot->Children()) onFloor.insert(o->GetComponent<Card>());
    std::set<const Card*> listed(gm.BadakCards().begin(), gm.BadakCards().end());
    if (listed.size() != gm.BadakCards().size()) bad.push_back("a card is listed twice on the floor");
    if (listed != onFloor) bad.push_back("the floor list and the floor slots disagree");
    for (TurnType side : {PLAYERTURN, OTHERTURN})
        for (int r = 0; r < 4; ++r)
            for (GameObject* o : gm.PileRow(side, r)->Children())
                if (o->GetComponent<Card>()->cardStatus != FINISHED)
                    bad.push_back("card " + std::to_string(o->GetComponent<Card>()->Index) + " in a pile is not finished");
    if (gm.GamePoint1 < 10) bad.push_back("GamePoint1 fell to " + std::to_string(gm.GamePoint1));
    if (gm.GamePoint2 < 10) bad.push_back("GamePoint2 fell to " + std::to_string(gm.GamePoint2));
    return bad;
}

}  // namespace pelmora
