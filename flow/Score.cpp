// Scores from the captured piles alone.
#include "flow/Score.h"

#include <algorithm>
#include <cstdint>

#include "table/GameManager.h"

namespace pelmora {

namespace {
// Each card id is used as a bit number in a 64-bit word, so an id of 64 or more would be an
// undefined shift.
static_assert(kCardCount <= 64, "a row's card ids fit in one word");
// The ids a row holds, one bit each: the row is walked once however many sets are asked about.
std::uint64_t IdsIn(const GameObject* row) {
    std::uint64_t ids = 0;
    // A missing row gives 0, an empty set of ids, and so does a row whose children have no card in
    // range.
    if (row)
        for (GameObject* o : row->Children())
            if (const Card* c = o->GetComponent<Card>(); c && c->Index >= 0 && c->Index < kCardCount)
                ids |= std::uint64_t{1} << c->Index;
    return ids;
}
// The id is the shift count, so it has to lie in 0..63; the shift binds tighter than the mask.
bool Holds(std::uint64_t ids, int id) { return (ids >> id & 1u) != 0; }
bool HasAll(std::uint64_t ids, std::initializer_list<int> set) {
    return std::all_of(set.begin(), set.end(), [ids](int id) { return Holds(ids, id); });
}
int Count(const GameObject* row) { return row ? row->ChildCount() : 0; }

// Three cards make 3 points, or 2 if kRainLight is among them; four make 4, and five or more make
// 15.
int LightPoints(const GameObject* row) {
    int n = Count(row);
    if (n < 3) return 0;
    if (n == 3) return Holds(IdsIn(row), kRainLight) ? 2 : 3;
    if (n == 4) return 4;
    return 15;
}
// The set bonus comes on top of the count: six cards with 4, 12 and 29 among them give 2 + 5 = 7.
int AnimalPoints(const GameObject* row) {
    int n = Count(row);
    // A set of three needs three cards.
    return (n < 5 ? 0 : n - 4) + (n >= 3 && HasAll(IdsIn(row), {4, 12, 29}) ? 5 : 0);
}
int RibbonPoints(const GameObject* row) {
    int n = Count(row);
    int p = n < 5 ? 0 : n - 4;
    if (n < 3) return p;
    const std::uint64_t ids = IdsIn(row);
    // The three sets share no id, so each full one adds its own 3: seven ribbons holding two sets
    // give 3 + 6 = 9.
    for (auto set : {std::initializer_list<int>{1, 5, 9}, {21, 33, 37}, {13, 17, 25}})
        if (HasAll(ids, set)) p += 3;
    return p;
}
// Counts worth, not cards, since a double Skin counts as 2: eight cards with two doubles are worth
// 10 and give the first point.
int SkinPoints(const GameObject* row) {
    if (!row) return 0;
    int t = 0;
    for (GameObject* o : row->Children())
        if (const Card* c = o->GetComponent<Card>()) t += IsDoubleSkin(c->Index) ? 2 : 1;
    return t >= 10 ? t - 9 : 0;
}
}  // namespace

int RowPoints(int row, const GameObject* cards) {
    switch (row) {
        case 0: return LightPoints(cards);
        case 1: return AnimalPoints(cards);
        case 2: return RibbonPoints(cards);
        default: return SkinPoints(cards);
    }
}

int GameManager::LightScore(TurnType turntype) const {
    return LightPoints(PileRow(turntype == OTHERTURN ? OTHERTURN : PLAYERTURN, 0));
}

int GameManager::SkinScore(TurnType turntype) const {
    return SkinPoints(PileRow(turntype == OTHERTURN ? OTHERTURN : PLAYERTURN, 3));
}

// The sum of the rows only; Go, Shake and the doublings are applied later, in MakeScoreText.
int GameManager::GameScore(TurnType turntype) const {
    TurnType side = turntype == OTHERTURN ? OTHERTURN : PLAYERTURN;
    int points = 0;
    for (int row = 0; row < 4; ++row) points += RowPoints(row, PileRow(side, row));
    return points;
}

}  // namespace pelmora
