#include "flow/CardRule.h"

#include "table/GameManager.h"

namespace pelmora {

int ChooseCardSlot(const GameManager& gm, TurnType side, std::array<int, 13>& monthScratch) {
    TurnType rival = side == PLAYERTURN ? OTHERTURN : PLAYERTURN;
    // The first card of each of the side's hand slots (what the rule looks at).
    const Card* hand[10];
    for (int k = 0; k < 10; ++k) hand[k] = gm.HandCard(side, k);
    auto cardAt = [&](int k) { return hand[k]; };
    auto level = [&](const Card* c) { return KindCode(c->Index); };
    // Months as bits: those on the floor, those the rival holds (first cards of its slots). What
    // the rival holds and has taken is looked up only when the rule comes to ask (most turns it
    // does not: the cards are spread over the table's objects, and each look is a walk).
    unsigned floorMonths = 0;
    for (const Card* c : gm.BadakCards()) floorMonths |= 1u << c->Type;
    auto onFloor = [&](int month) { return (floorMonths >> month & 1u) != 0; };
    auto rivalMonths = [&] {
        unsigned months = 0;
        for (int k = 0; k < 10; ++k)
            if (const Card* c = gm.HandCard(rival, k)) months |= 1u << c->Type;
        return months;
    };
    int skinsKnown = -1;  // whether the rival has taken a Skin: -1 not looked up yet
    auto rivalHasSkins = [&] {
        if (skinsKnown < 0) {
            const GameObject* skins = gm.PileRow(rival, 3);
            skinsKnown = skins && skins->ChildCount() > 0 ? 1 : 0;
        }
        return skinsKnown == 1;
    };

    // First pass: shed a bonus card, or find a card that can capture.
    int best = -1;
    for (int i = 0; i < 10 && best < 0; ++i) {
        const Card* c = cardAt(i);
        if (!c) continue;
        if (c->Index >= 48 && rivalHasSkins()) return i;
        if (onFloor(c->Type)) best = i;
    }
    if (best >= 0) {
        // Second pass: the capturing card of highest kind code, a double Skin at once.
        for (int i = 0; i < 10; ++i) {
            const Card* d = cardAt(i);
            if (!d) continue;
            if (d->Index >= 48 && rivalHasSkins()) return i;
            if (!onFloor(d->Type)) continue;
            if (level(d) == 10) return i;
            if (level(d) > level(cardAt(best))) best = i;
        }
        return best;
    }
    // Nothing captures: give away from a pair only what the rival cannot take back.
    const unsigned rivalHeld = rivalMonths();
    auto rivalHolds = [&](int month) { return (rivalHeld >> month & 1u) != 0; };
    monthScratch.fill(0);
    for (int i = 0; i < 10; ++i)
        if (const Card* c = cardAt(i)) ++monthScratch[static_cast<std::size_t>(c->Type)];
    for (int i = 0; i < 10; ++i) {
        const Card* c = cardAt(i);
        if (!c) continue;
        if (IsBonusCard(c->Index)) return i;
        if (monthScratch[static_cast<std::size_t>(c->Type)] >= 2 && !rivalHolds(c->Type)) {
            int value = gm.GetCardLevel(c);
            if ((value == 10 && c->Index != 32) || value == 1) return i;
        }
    }
    // Otherwise throw the card of lowest kind code; the lower slot wins a tie.
    int low = -1;
    for (int i = 0; i < 10; ++i) {
        const Card* c = cardAt(i);
        if (c && (low < 0 || level(c) < level(cardAt(low)))) low = i;
    }
    return low;
}

}  // namespace pelmora
