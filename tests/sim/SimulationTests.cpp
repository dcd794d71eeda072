// The stuck-game guard: a game that does not end is stopped and named, whether virtual time runs
// out or the frames do (a frame time so short that the clock hardly moves would otherwise run
// for ever), and limits too large for a frame count are the frame limit.
#include <gtest/gtest.h>

#include <string>

#include "sim/Simulation.h"

using namespace pelmora;

namespace {

struct GuardCase {
    std::string name;
    double frameTime;
    double maxGameSeconds;
    std::uint64_t maxGameFrames;
    SimOptions::Clock clock;
    std::string says;
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class StuckGameGuard : public ::testing::TestWithParam<GuardCase> {};

}  // namespace

TEST_P(StuckGameGuard, StopsTheRunAndNamesTheGame) {
    const GuardCase& c = GetParam();
    SimOptions opt;
    opt.games = 3;
    opt.frameTime = c.frameTime;
    opt.maxGameSeconds = c.maxGameSeconds;
    opt.maxGameFrames = c.maxGameFrames;
    opt.clock = c.clock;
    SimSummary sum = RunSimulation(opt, nullptr);
    ASSERT_EQ(sum.problems.size(), 1u);
    EXPECT_NE(sum.problems[0].find(c.says), std::string::npos) << sum.problems[0];
    EXPECT_EQ(sum.games, 0);
    EXPECT_LE(sum.frames, c.maxGameFrames + 2) << "the guard stops the game by its frames";
    EXPECT_EQ(sum.ExitCode(), 1);
}
INSTANTIATE_TEST_SUITE_P(
    Limits, StuckGameGuard,
    ::testing::Values(
        GuardCase{"TinyFrameTimeFixedClock", 1e-9, 1200, 20000, SimOptions::Clock::Fixed,
                  "game 1 did not end within 1200 s of virtual time or 20000 frames"},
        GuardCase{"TinyFrameTimeEventClock", 1e-9, 1200, 20000, SimOptions::Clock::Events,
                  "game 1 did not end within 1200 s of virtual time or 20000 frames"},
        GuardCase{"VanishingFrameTimeEventClock", 1e-300, 1200, 20000, SimOptions::Clock::Events,
                  "game 1 did not end within 1200 s of virtual time or 20000 frames"},
        GuardCase{"EndlessSeconds", 1.0 / 60, 1e300, 2000, SimOptions::Clock::Events,
                  "game 1 did not end within 1e+300 s of virtual time or 2000 frames"},
        GuardCase{"ShortGameTime", 1.0 / 60, 2, 2'000'000, SimOptions::Clock::Fixed,
                  "game 1 did not end within 2 s of virtual time"}),
    [](const auto& p) { return p.param.name; });
