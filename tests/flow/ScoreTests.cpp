// Scores from the captured piles: Lights, animals, ribbons and Skins.
#include <gtest/gtest.h>

#include "tests/flow/FlowFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct ScoreTest : FlowFixture {};

struct Pile {
    Ids lights, animals, ribbons, skins;
};

}  // namespace

TEST_F(ScoreTest, PileContentsGiveLightSkinAndGameScores) {
    struct Case {
        const char* name;
        TurnType side;
        Pile pile;
        int light, skin, game;
    };
    const Ids tenSkins = {2, 3, 6, 7, 10, 11, 14, 15, 18, 19};
    const Ids nineSkins(tenSkins.begin(), tenSkins.begin() + 9);
    const Ids eightSkins(tenSkins.begin(), tenSkins.begin() + 8);
    const std::vector<Case> cases = {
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
        {"nine Skins", PLAYERTURN, {{}, {}, {}, nineSkins}, 0, 0, 0},
        {"ten Skins", PLAYERTURN, {{}, {}, {}, tenSkins}, 0, 1, 1},
        {"eight Skins and a double Skin", OTHERTURN, {{}, {}, {}, [&] { Ids s = eightSkins; s.push_back(41); return s; }()}, 0, 1, 1},
        {"eight Skins and the Kukjin", PLAYERTURN, {{}, {}, {}, [&] { Ids s = eightSkins; s.push_back(32); return s; }()}, 0, 1, 1},
        {"double Skins and bonus cards", PLAYERTURN, {{}, {}, {}, {41, 47, 48, 49, 2, 3}}, 0, 1, 1},
        {"twelve Skin units", PLAYERTURN, {{}, {}, {}, [&] { Ids s = tenSkins; s.push_back(47); return s; }()}, 0, 3, 3},
        {"a bit of everything", PLAYERTURN,
         {{0, 8, 28}, {16, 20, 24, 36, 45}, {1, 5, 13, 21, 46}, tenSkins}, 3, 1, 6},
        {"everything of a strong pile", OTHERTURN,
         {{0, 8, 44}, {4, 12, 29}, {1, 5, 9}, [&] { Ids s = tenSkins; s.push_back(41); return s; }()}, 2, 3, 13},
    };
    // Before the deal starts every card is in the deck with its id.
    EnterTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearPiles();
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
}
