#pragma once
// Complete games against the computer in virtual time, headless.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/AutoPlayer.h"

namespace pelmora {

struct SimOptions {
    int games = 1;
    std::uint64_t seed = 1;
    AutoPlayer::Policy policy = AutoPlayer::Policy::Rule;
    std::vector<AutoPlayer::Step> script;
    std::optional<std::vector<int>> deal;  // the first game's deal order
    double frameTime = 1.0 / 60.0;
    // Events: the clock jumps over the frames in which nothing is due (the same games, frame for
    // frame, as stepping through every frame); Fixed: every frame is stepped.
    enum class Clock { Events, Fixed } clock = Clock::Events;
    std::string logFile;
    std::ostream* log = nullptr;           // or the game log into this stream (benchmarks, tests)
    std::string dataDir;                   // empty: preferences in memory, nothing written
    std::string player;                    // sign in with this name before the games; empty: signed out
    bool verbose = false;
    bool checkInvariants = true;
    double maxGameSeconds = 1200;          // a game that runs longer than this is stuck
};

struct SimSummary {
    int games = 0, wins1 = 0, wins2 = 0, unpaid = 0;
    int gp1 = 0, gp2 = 0;
    std::uint64_t frames = 0;             // frames of virtual time, skipped ones included
    std::uint64_t steps = 0;              // frames stepped
    double virtualSeconds = 0;
    double wallSeconds = 0;
    std::vector<std::string> problems;     // broken invariants and stuck games
    std::string Json() const;
};

// Parses a deal text: 50 card ids 0..49, each once, each followed by ":".
bool ParseDealText(const std::string& text, std::vector<int>& out, std::string& error);

SimSummary RunSimulation(const SimOptions& options, std::ostream* verbose);

}  // namespace pelmora
