#include "flow/CardRule.h"

#include <bit>

#include "table/GameManager.h"

namespace pelmora {

int ChooseCardSlot(const GameManager& gm, TurnType side, std::array<int, 13>& monthScratch) {
    TurnType rival = side == PLAYERTURN ? OTHERTURN : PLAYERTURN;
    // The first card of each of the side's hand slots (what the rule looks at), read once into
    // words over the slots (bit i: slot i). Each step of the rule is then a look at a word: which
    // slot a step picks depends on the cards dealt, and a branch per card on it would mostly be
    // guessed wrong.
    unsigned floorMonths = 0;  // months as bits: those on the floor
    for (const Card* c : gm.BadakCards()) floorMonths |= 1u << c->Type;
    const Card* hand[10];
    int level[10] = {};  // kind codes
    unsigned held = 0, bonus = 0, captures = 0, topKind = 0;
    for (int k = 0; k < 10; ++k) {
        const Card* c = gm.HandCard(side, k);
        hand[k] = c;
        if (!c) continue;
        const unsigned bit = 1u << k;
        level[k] = KindCode(c->Index);
        held |= bit;
        bonus |= IsBonusCard(c->Index) ? bit : 0;
        captures |= (floorMonths >> c->Type & 1u) ? bit : 0;
        topKind |= level[k] == 10 ? bit : 0;
    }
    auto first = [](unsigned slots) { return std::countr_zero(slots); };
    // What the rival has taken is looked up only when the rule comes to ask (most turns it does
    // not: the cards are spread over the table's objects, and each look is a walk).
    auto rivalHasSkins = [&] {
        const GameObject* skins = gm.PileRow(rival, 3);
        return skins && skins->ChildCount() > 0;
    };

    if (captures) {
        // Shed a bonus card lying before the first capturing card once the rival has a Skin; else
        // a bonus card anywhere then, or a capturing double Skin, whichever lies first; else the
        // capturing card of highest kind code (the lower slot on a tie).
        const bool skins = bonus && rivalHasSkins();
        const unsigned now = (skins ? bonus : 0u) | (captures & topKind);
        if (now) return first(now);
        int best = first(captures);
        for (unsigned rest = captures & (captures - 1); rest; rest &= rest - 1) {
            const int i = first(rest);
            best = level[i] > level[best] ? i : best;
        }
        return best;
    }
    // Nothing captures: the first bonus card once the rival has a Skin; else a bonus card or one
    // of a pair the rival cannot take back, whichever lies first.
    if (bonus && rivalHasSkins()) return first(bonus);
    unsigned rivalHeld = 0;
    for (int k = 0; k < 10; ++k)
        if (const Card* c = gm.HandCard(rival, k)) rivalHeld |= 1u << c->Type;
    monthScratch.fill(0);
    for (int i = 0; i < 10; ++i)
        if (const Card* c = hand[i]) ++monthScratch[static_cast<std::size_t>(c->Type)];
    unsigned giveAway = bonus;
    for (unsigned rest = held & ~bonus; rest; rest &= rest - 1) {
        const int i = first(rest);
        const Card* c = hand[i];
        if (monthScratch[static_cast<std::size_t>(c->Type)] < 2 || (rivalHeld >> c->Type & 1u)) continue;
        const int value = gm.GetCardLevel(c);
        if ((value == 10 && c->Index != 32) || value == 1) giveAway |= 1u << i;
    }
    if (giveAway) return first(giveAway);
    // Otherwise throw the card of lowest kind code; the lower slot wins a tie.
    if (!held) return -1;
    int low = first(held);
    for (unsigned rest = held & (held - 1); rest; rest &= rest - 1) {
        const int i = first(rest);
        low = level[i] < level[low] ? i : low;
    }
    return low;
}

}  // namespace pelmora
