// Scores from the captured piles: Lights, animals, ribbons and Skins.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// The members stand in the order of Place's second argument: 0 lights, 1 animals, 2 ribbons, 3
// skins. The table fills them by position, so a pile of ribbons alone still needs the empty braces
// in front.
struct Pile {
    Ids lights, animals, ribbons, skins;
};

// `light` and `skin` are parts of `game`, which also takes in animals and ribbons. In "a bit of
// everything" the Lights give 3, five animals 1, five ribbons 1 and ten Skins 1: 6 in all.
struct PileCase {
    const char* name;
    TurnType side;
    Pile pile;
    int light, skin, game;
};

void PrintTo(const PileCase& c, std::ostream* os) {
    *os << "{" << TurnName(c.side) << ", pile " << IdsText(c.pile.lights) << " " << IdsText(c.pile.animals) << " "
        << IdsText(c.pile.ribbons) << " " << IdsText(c.pile.skins) << ", scores " << c.light << " " << c.skin << " "
        << c.game << "}";
}

// The first `n` of the ten single Skins of months 0..4, then the cards in `more`. The list is made
// at its full size: g++ 12 takes a copied list grown by push_back for a write out of bounds.
Ids Skins(std::size_t n, std::initializer_list<int> more = {}) {
    // Month m gives 4m + 2 and 4m + 3, so month 4 ends the list with 18 and 19. `n` must not be
    // above 10, or copy_n reads past the array.
    static constexpr int kTenSkins[] = {2, 3, 6, 7, 10, 11, 14, 15, 18, 19};
    Ids ids(n + more.size());
    std::copy_n(kTenSkins, n, ids.begin());
    std::copy(more.begin(), more.end(), ids.begin() + static_cast<std::ptrdiff_t>(n));
    return ids;
}

std::vector<PileCase> PileCases() {
    const Ids tenSkins = Skins(10);
    // Sets and counts add up. Ten ribbons hold three sets at 3 each, plus 1 for the fifth ribbon
    // and 1 for each after it: 9 + 6 = 15. Seven animals with the birds give 3 + 5 = 8. Skins
    // start with 1 point at ten units and a double Skin is two units, so ten singles and card 47
    // make 12 units and 3 points. Card 32 counts as one animal in the animals row, but as two
    // units in the Skins row.
    return {
        {"empty", PLAYERTURN, {}, 0, 0, 0},
        {"two Lights", PLAYERTURN, {{0, 8}, {}, {}, {}}, 0, 0, 0},
        {"three Lights with the rain Light", PLAYERTURN, {{0, 8, 44}, {}, {}, {}}, 2, 0, 2},
        {"three Lights", OTHERTURN, {{0, 8, 28}, {}, {}, {}}, 3, 0, 3},
        {"four Lights with the rain Light", PLAYERTURN, {{0, 8, 28, 44}, {}, {}, {}}, 4, 0, 4},
        {"four Lights", PLAYERTURN, {{0, 8, 28, 40}, {}, {}, {}}, 4, 0, 4},
        {"five Lights", OTHERTURN, {{0, 8, 28, 40, 44}, {}, {}, {}}, 15, 0, 15},
        {"the three birds", PLAYERTURN, {{}, {4, 12, 29}, {}, {}}, 0, 0, 5},
        {"four animals", PLAYERTURN, {{}, {4, 12, 16, 20}, {}, {}}, 0, 0, 0},
        {"five animals, two birds", PLAYERTURN, {{}, {4, 12, 16, 20, 24}, {}, {}}, 0, 0, 1},
        {"seven animals with the birds", OTHERTURN, {{}, {4, 12, 29, 16, 20, 24, 36}, {}, {}}, 0, 0, 8},
        {"the Kukjin as the fifth animal", PLAYERTURN, {{}, {4, 12, 16, 20, 32}, {}, {}}, 0, 0, 1},
        {"red ribbons", PLAYERTURN, {{}, {}, {1, 5, 9}, {}}, 0, 0, 3},
        {"blue ribbons", PLAYERTURN, {{}, {}, {21, 33, 37}, {}}, 0, 0, 3},
        {"grass ribbons", PLAYERTURN, {{}, {}, {13, 17, 25}, {}}, 0, 0, 3},
        {"four ribbons of no set", PLAYERTURN, {{}, {}, {1, 5, 13, 21}, {}}, 0, 0, 0},
        {"red ribbons and two more", PLAYERTURN, {{}, {}, {1, 5, 9, 13, 17}, {}}, 0, 0, 4},
        {"all ten ribbons", OTHERTURN, {{}, {}, {1, 5, 9, 13, 17, 21, 25, 33, 37, 46}, {}}, 0, 0, 15},
        {"nine Skins", PLAYERTURN, {{}, {}, {}, Skins(9)}, 0, 0, 0},
        {"ten Skins", PLAYERTURN, {{}, {}, {}, tenSkins}, 0, 1, 1},
        {"eight Skins and a double Skin", OTHERTURN, {{}, {}, {}, Skins(8, {41})}, 0, 1, 1},
        {"eight Skins and the Kukjin", PLAYERTURN, {{}, {}, {}, Skins(8, {32})}, 0, 1, 1},
        {"double Skins and bonus cards", PLAYERTURN, {{}, {}, {}, {41, 47, 48, 49, 2, 3}}, 0, 1, 1},
        {"twelve Skin units", PLAYERTURN, {{}, {}, {}, Skins(10, {47})}, 0, 3, 3},
        {"a bit of everything", PLAYERTURN,
         {{0, 8, 28}, {16, 20, 24, 36, 45}, {1, 5, 13, 21, 46}, tenSkins}, 3, 1, 6},
        {"everything of a strong pile", OTHERTURN,
         {{0, 8, 44}, {4, 12, 29}, {1, 5, 9}, Skins(10, {41})}, 2, 3, 13},
    };
}

// FlowFixture already brings the googletest base, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
struct ScoreTest : FlowFixture {};
struct ScorePiles : FlowFixture, ::testing::WithParamInterface<PileCase> {};

}  // namespace

TEST_P(ScorePiles, PileContentsGiveLightSkinAndGameScores) {
    const PileCase& c = GetParam();
    // Before the deal starts every card is in the deck with its id.
    EnterTable();
    Place(c.side, 0, c.pile.lights);
    Place(c.side, 1, c.pile.animals);
    Place(c.side, 2, c.pile.ribbons);
    Place(c.side, 3, c.pile.skins);
    EXPECT_EQ(gm->LightScore(c.side), c.light);
    EXPECT_EQ(gm->SkinScore(c.side), c.skin);
    EXPECT_EQ(gm->GameScore(c.side), c.game);
    // The other side's pile is empty and scores nothing.
    TurnType other = c.side == PLAYERTURN ? OTHERTURN : PLAYERTURN;
    EXPECT_EQ(gm->GameScore(other), 0);
}

INSTANTIATE_TEST_SUITE_P(Flow, ScorePiles, ::testing::ValuesIn(PileCases()), ByCaseName());

TEST_F(ScoreTest, ScoresFollowThePileAsItChangesOnOneTable) {
    EnterTable();
    Place(PLAYERTURN, 0, {0, 8, 28});
    EXPECT_EQ(gm->LightScore(PLAYERTURN), 3);
    // Place adds to the row and keeps what lies there: with the first three cards the pile now
    // holds five Lights, which score 15.
    Place(PLAYERTURN, 0, {40, 44});
    EXPECT_EQ(gm->LightScore(PLAYERTURN), 15);
    Place(PLAYERTURN, 3, Skins(10));
    EXPECT_EQ(gm->SkinScore(PLAYERTURN), 1);
    EXPECT_EQ(gm->GameScore(PLAYERTURN), 16);
    // The cards go back to the deck: nothing of the earlier pile is remembered.
    ClearPiles();
    EXPECT_EQ(gm->LightScore(PLAYERTURN), 0);
    EXPECT_EQ(gm->SkinScore(PLAYERTURN), 0);
    EXPECT_EQ(gm->GameScore(PLAYERTURN), 0);
    // The same cards count for the side whose pile they lie in: 5 for the computer, still 0 for
    // the local player.
    Place(OTHERTURN, 1, {4, 12, 29});
    EXPECT_EQ(gm->GameScore(OTHERTURN), 5);
    EXPECT_EQ(gm->GameScore(PLAYERTURN), 0);
}
