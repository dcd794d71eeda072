// The CPU cost of one frame of the table against the computer at the default 1/60 s step:
//  - while dealing: every frame from the table's first frame (which starts the deal) until play
//    opens; each time play opens a fresh table is entered with the timer paused, so only deal
//    frames are measured;
//  - while idle: play open on the local player's turn, nobody moving, no tap.
// One benchmark iteration is one frame, so the reported time is the time per frame.
// Arguments: the engine's seed, and whether the table carries its decorations (card shadows,
// blinking hint marks: 0 as in the simulator, 1 as in the desktop game).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchTable.h"
#include "table/GameManager.h"

namespace pelmora::bench {
namespace {

// Every measured frame goes through here, so a profiler can collect only these frames
// (valgrind --toggle-collect='pelmora::bench::*MeasuredFrame*'; see README.md).
[[gnu::noinline]] void MeasuredFrame(Engine& engine) { engine.Step(); }

void BM_TableFrame_Dealing(benchmark::State& state) {
    BenchTable t(static_cast<std::uint64_t>(state.range(0)), state.range(1) != 0);
    if (!t.Enter()) {
        state.SkipWithError("the table did not come up");
        return;
    }
    std::uint64_t frames = 0, dealFrames = 0, deals = 0, objects = 0;  // dealFrames: of whole deals
    bool open = false;
    for (auto _ : state) {
        if (open) {
            state.PauseTiming();
            bool entered = t.Enter() != nullptr;
            state.ResumeTiming();
            if (!entered) {
                state.SkipWithError("the table did not come up again");
                break;
            }
            open = false;
        }
        MeasuredFrame(t.engine());
        ++frames;
        if (t.PlayOpen()) {
            open = true;
            ++deals;
            dealFrames = frames;
            objects = static_cast<std::uint64_t>(t.ObjectCount());
        } else if (GameManager::m_Instance != t.table()) {
            state.SkipWithError("the table was left during the deal");
            break;
        }
    }
    state.counters["deals"] = static_cast<double>(deals);
    state.counters["frames_per_deal"] = deals ? static_cast<double>(dealFrames) / static_cast<double>(deals) : 0;
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_TableFrame_Dealing)->ArgNames({"seed", "decorations"})->ArgsProduct({{1, 2}, {0, 1}});

void BM_TableFrame_Idle(benchmark::State& state) {
    BenchTable t(static_cast<std::uint64_t>(state.range(0)), state.range(1) != 0);
    if (!t.RunToIdleLocalTurn()) {
        state.SkipWithError("no table came up idle on the local turn");
        return;
    }
    GameManager* gm = t.table();
    // An idle local turn leaves the table after 30 s; reset the turn timer every 10 s of frames.
    constexpr int kResetFrames = 600;
    int sinceReset = 0;
    for (auto _ : state) {
        if (++sinceReset == kResetFrames) {
            gm->ResetTurnTimer();
            sinceReset = 0;
        }
        MeasuredFrame(t.engine());
    }
    if (!t.PlayOpen() || gm->CurTurn != PLAYERTURN || gm->TouchedCard || gm->CardMove != 0) {
        state.SkipWithError("the table did not stay idle");
        return;
    }
    state.counters["objects"] = static_cast<double>(t.ObjectCount());
    state.counters["tweens"] = static_cast<double>(t.engine().TweenCount());
    state.counters["routines"] = static_cast<double>(t.engine().RoutineCount());
}
BENCHMARK(BM_TableFrame_Idle)->ArgNames({"seed", "decorations"})->ArgsProduct({{1, 2}, {0, 1}});

}  // namespace
}  // namespace pelmora::bench

BENCHMARK_MAIN();
