// The shuffle is pinned: the same seed deals the same cards, run after run and release after
// release (saved games, logs and crafted tests rely on it).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/support/TableFixture.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

struct GoldenDeal {
    const char* name;
    std::uint64_t seed;
    std::vector<int> table;  // as laid out: the local hand already sorted
    std::size_t opponentShakes;
};

void PrintTo(const GoldenDeal& d, std::ostream* os) { *os << d.name << " (seed " << d.seed << ")"; }

const GoldenDeal kDeals[] = {
    {"Seed1", 1, {7, 22, 0, 33, 21, 12, 36, 29, 8, 41, 10, 1, 23, 49, 15, 11, 30, 25, 27, 24, 13, 48, 46, 42, 35,
                  32, 26, 3, 43, 28, 45, 39, 31, 5, 40, 34, 18, 17, 14, 9, 2, 6, 38, 37, 16, 19, 44, 47, 20, 4}, 1},
    {"Seed7", 7, {44, 24, 38, 14, 21, 16, 46, 8, 19, 3, 47, 1, 30, 33, 25, 15, 35, 42, 23, 32, 26, 41, 34, 29, 20,
                  13, 12, 28, 48, 37, 4, 49, 17, 7, 43, 11, 10, 9, 5, 2, 0, 6, 27, 45, 22, 39, 36, 18, 40, 31}, 0},
    {"Seed42", 42, {42, 2, 9, 43, 26, 34, 4, 7, 8, 35, 49, 10, 20, 21, 6, 45, 48, 15, 12, 38, 14, 22, 46, 41, 40,
                    37, 32, 29, 11, 33, 19, 13, 0, 27, 31, 3, 30, 28, 18, 16, 1, 44, 36, 24, 47, 39, 23, 25, 5, 17}, 0},
};

struct GoldenDealTest : TableFixture, ::testing::WithParamInterface<GoldenDeal> {};

}  // namespace

TEST_P(GoldenDealTest, TheSeedDealsTheseCards) {
    const GoldenDeal& d = GetParam();
    EnterTable({}, d.seed);
    EXPECT_EQ(gm->table, d.table);
    EXPECT_EQ(gm->ShakeCard2.size(), d.opponentShakes);
    EXPECT_TRUE(gm->ShakeCard1.empty());
    RunToPlay();
    // The deck is dealt from the top: the floor gets positions 49..46 and 35..32, the hands theirs.
    std::vector<int> floor, mine, theirs;
    for (int s = 0; s < 8; ++s) floor.push_back(d.table[static_cast<std::size_t>(FloorPosition(s))]);
    for (int s = 0; s < 10; ++s) {
        mine.push_back(d.table[static_cast<std::size_t>(MinePosition(s))]);
        theirs.push_back(d.table[static_cast<std::size_t>(TheirsPosition(s))]);
    }
    std::vector<int> onFloor = FloorIds();
    std::sort(floor.begin(), floor.end());
    std::sort(onFloor.begin(), onFloor.end());
    EXPECT_EQ(onFloor, floor);
    EXPECT_EQ(Hand(PLAYERTURN), mine);
    EXPECT_EQ(Hand(OTHERTURN), theirs);
}

INSTANTIATE_TEST_SUITE_P(Seeds, GoldenDealTest, ::testing::ValuesIn(kDeals),
                         [](const auto& p) { return std::string(p.param.name); });
