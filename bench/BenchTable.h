#pragma once
// A table against the computer on the virtual clock for the benchmarks, entered the way the
// simulator enters it: title screen "Login", then the single-game button.
#include <cstdint>
#include <memory>

#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"

namespace pelmora {

class GameManager;

namespace bench {

class BenchTable {
public:
    // The table's decorations (card shadows, blinking hint marks) are left out in the simulator
    // (headless) and kept in the desktop game; the table is built with or without them. The
    // setting is put back to its default (on) afterwards.
    BenchTable(std::uint64_t seed, bool decorations, double frameTime = 1.0 / 60.0);
    ~BenchTable();
    BenchTable(const BenchTable&) = delete;
    BenchTable& operator=(const BenchTable&) = delete;

    // Leaves whatever screen is up for the title screen and enters a fresh table from there. The
    // table's start-up and the deal begin with the next frame. Null when the table did not come up.
    GameManager* Enter();
    // Steps until play is open (the deal's cards have landed); false when that takes over 60 s.
    bool RunToPlay();
    // Steps until play is open on the local player's turn with nothing moving, re-dealing when the
    // computer moves first; false when no such table came up.
    bool RunToIdleLocalTurn();

    Engine& engine() { return *engine_; }
    GameManager* table() const { return gm_; }
    bool PlayOpen() const;
    // Objects alive in the scene tree (a measure of what the frame walks).
    int ObjectCount() const;

private:
    MemoryPreferenceStore prefs_;
    RecordingHostPlugin host_;
    std::unique_ptr<Engine> engine_;
    GameManager* gm_ = nullptr;
};

}  // namespace bench
}  // namespace pelmora
