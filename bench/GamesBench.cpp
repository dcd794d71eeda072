// Complete games against the computer per second on one core, through the simulator at the
// default 1/60 s frame time with the rule policy. One benchmark iteration is one simulator run of
// range(0) games on seed 1, 2, 3, ... (a fixed iteration count keeps the seeds, and so the games,
// the same from run to run). range(1) switches the simulator's after-game invariant check on.
// range(2) puts each run's data directory (the preference store, flushed with fsync after every
// game) on /dev/shm instead of the usual temporary directory, which takes the disk out of the
// figures and leaves the CPU cost.
//
// The figures are counters computed from the simulator's own totals:
//   games/s            games / wall seconds (the run's set-up, data files and flushes included)
//   frames/game        frames stepped / games
//   virtual_s/wall_s   virtual seconds simulated / wall seconds
//   ns/frame           wall nanoseconds / frames (the goal: under 1e9 / 60 / 100000 = 167 ns)
//   cpu_ns/frame       process CPU nanoseconds / frames (wall minus waiting on the disk)
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/Simulation.h"

namespace pelmora::bench {
namespace {

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A fresh directory in memory for one run, removed afterwards: every run starts from no saved
// points, as with the simulator's own temporary directory.
class MemoryDataDir {
public:
    MemoryDataDir() {
        std::string pattern = "/dev/shm/pelmora-bench-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~MemoryDataDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void BM_Games(benchmark::State& state) {
    const int perRun = static_cast<int>(state.range(0));
    const bool invariants = state.range(1) != 0;
    const bool inMemory = state.range(2) != 0;
    std::uint64_t seed = 1;
    double games = 0, frames = 0, virtualSeconds = 0, wallSeconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        SimOptions opt;
        opt.games = perRun;
        opt.seed = seed++;
        opt.policy = AutoPlayer::Policy::Rule;
        opt.checkInvariants = invariants;
        state.PauseTiming();
        auto dir = inMemory ? std::make_unique<MemoryDataDir>() : nullptr;
        state.ResumeTiming();
        if (dir) {
            if (dir->Path().empty()) {
                state.SkipWithError("cannot make a data directory in /dev/shm");
                return;
            }
            opt.dataDir = dir->Path();
        }
        double cpu0 = ProcessCpuSeconds();
        SimSummary sum = RunSimulation(opt, nullptr);
        cpuSeconds += ProcessCpuSeconds() - cpu0;
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
        if (!sum.problems.empty() || sum.games != perRun) {
            state.SkipWithError(("seed " + std::to_string(opt.seed) + ": " +
                                 (sum.problems.empty() ? std::string("fewer games than asked") : sum.problems.front()))
                                    .c_str());
            return;
        }
        games += sum.games;
        frames += static_cast<double>(sum.frames);
        virtualSeconds += sum.virtualSeconds;
        wallSeconds += sum.wallSeconds;
    }
    if (games == 0 || wallSeconds <= 0) return;
    state.counters["games"] = games;
    state.counters["games/s"] = games / wallSeconds;
    state.counters["frames/game"] = frames / games;
    state.counters["virtual_s/wall_s"] = virtualSeconds / wallSeconds;
    state.counters["ns/frame"] = wallSeconds * 1e9 / frames;
    state.counters["cpu_ns/frame"] = cpuSeconds * 1e9 / frames;
}
// 10 runs of 100 games: 1,000 games on seeds 1..10.
BENCHMARK(BM_Games)
    ->ArgNames({"games_per_run", "invariants", "shm"})
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Args({100, 0, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmora::bench

BENCHMARK_MAIN();
