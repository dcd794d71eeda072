// Complete games against the computer per second on one core, through the simulator at the
// default 1/60 s frame time, with the simulator's after-game invariant check on (as it runs by
// default). One benchmark iteration is one simulator run of 1,000 games on seed 1, 2, 3, ...; ten
// iterations make 10,000 games, the same games every time.
//
//   BM_Games/clock:C/policy:P   C 0 steps every frame, 1 jumps over the frames with nothing due;
//                               P 0 rule, 1 random. Counters from the simulator's own totals:
//                               games/s, steps/game (frames stepped), frames/game (frames of
//                               virtual time), ns/step.
//   BM_SameGames/policy:P       10,000 games on each clock with the game logs kept in memory; it
//                               fails unless the logs are the same byte for byte and the frames of
//                               virtual time agree. Counters: log_MB, steps/game of each clock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "sim/Simulation.h"

namespace pelmora::bench {
namespace {

constexpr int kGamesPerRun = 1000;
constexpr int kRuns = 10;

SimOptions Options(bool events, bool random, std::uint64_t seed) {
    SimOptions opt;
    opt.games = kGamesPerRun;
    opt.seed = seed;
    opt.policy = random ? AutoPlayer::Policy::Random : AutoPlayer::Policy::Rule;
    opt.clock = events ? SimOptions::Clock::Events : SimOptions::Clock::Fixed;
    return opt;
}

void BM_Games(benchmark::State& state) {
    const bool events = state.range(0) != 0;
    const bool random = state.range(1) != 0;
    std::uint64_t seed = 1;
    double games = 0, steps = 0, frames = 0, wallSeconds = 0;
    for (auto _ : state) {
        SimSummary sum = RunSimulation(Options(events, random, seed++), nullptr);
        if (!sum.problems.empty() || sum.games != kGamesPerRun) {
            state.SkipWithError(sum.problems.empty() ? "fewer games than asked" : sum.problems.front().c_str());
            return;
        }
        games += sum.games;
        steps += static_cast<double>(sum.steps);
        frames += static_cast<double>(sum.frames);
        wallSeconds += sum.wallSeconds;
    }
    if (games == 0 || wallSeconds <= 0) return;
    state.counters["games/s"] = games / wallSeconds;
    state.counters["steps/game"] = steps / games;
    state.counters["frames/game"] = frames / games;
    state.counters["ns/step"] = wallSeconds * 1e9 / steps;
}
BENCHMARK(BM_Games)
    ->ArgNames({"clock", "policy"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);

void BM_SameGames(benchmark::State& state) {
    const bool random = state.range(0) != 0;
    for (auto _ : state) {
        double bytes = 0, steps[2] = {0, 0};
        for (std::uint64_t seed = 1; seed <= kRuns; ++seed) {
            std::ostringstream log[2];
            SimSummary sum[2];
            for (int events = 0; events < 2; ++events) {
                SimOptions opt = Options(events != 0, random, seed);
                opt.log = &log[events];
                sum[events] = RunSimulation(opt, nullptr);
                steps[events] += static_cast<double>(sum[events].steps);
            }
            std::string fixed = log[0].str(), jumped = log[1].str();
            if (fixed != jumped || sum[0].frames != sum[1].frames || sum[0].games != kGamesPerRun ||
                !sum[0].problems.empty() || !sum[1].problems.empty()) {
                state.SkipWithError(("seed " + std::to_string(seed) + ": the clocks played different games").c_str());
                return;
            }
            bytes += static_cast<double>(fixed.size());
        }
        state.counters["games"] = kRuns * kGamesPerRun;
        state.counters["log_MB"] = bytes / 1e6;
        state.counters["fixed_steps/game"] = steps[0] / (kRuns * kGamesPerRun);
        state.counters["events_steps/game"] = steps[1] / (kRuns * kGamesPerRun);
    }
}
BENCHMARK(BM_SameGames)->ArgNames({"policy"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace pelmora::bench

BENCHMARK_MAIN();
