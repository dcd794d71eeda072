#pragma once
// Complete games against the computer in virtual time, headless.
#include <cstdint>
#include <functional>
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
    std::string scriptName;                // where the script came from, for messages
    std::optional<std::vector<int>> deal;  // the first game's deal order
    double frameTime = 1.0 / 60.0;         // the command line takes kMinFrameTime..kMaxFrameTime
    // Events: the clock jumps over the frames in which nothing is due (the same games, frame for
    // frame, as stepping through every frame); Fixed: every frame is stepped.
    enum class Clock { Events, Fixed } clock = Clock::Events;
    std::string logFile;                   // the game log; a write to it that fails stops the run
    std::ostream* log = nullptr;           // or the game log into this stream (benchmarks, tests)
    std::string dataDir;                   // empty: preferences in memory, nothing written; it must
                                           // be a directory or not exist yet
    std::string player;                    // sign in with this name before the games; empty: signed out
    bool verbose = false;
    bool checkInvariants = true;
    // Told the number of games played after each game (a progress line).
    std::function<void(int done)> onGameDone;
    // A game that runs longer than this in virtual time, or for more frames than this, is stuck
    // (the frames count too: a clock that hardly moves would never reach the seconds).
    double maxGameSeconds = 1200;
    std::uint64_t maxGameFrames = 2'000'000;
};

constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 0.5;

struct SimSummary {
    int games = 0, wins1 = 0, wins2 = 0, unpaid = 0;
    int gp1 = 0, gp2 = 0;
    std::uint64_t frames = 0;             // frames of virtual time, skipped ones included
    std::uint64_t steps = 0;              // frames stepped
    double virtualSeconds = 0;
    double wallSeconds = 0;
    // What went wrong while running: broken invariants, stuck games, a game log or points that
    // could not be written, a failed sign-in. Each is one line for the user.
    std::vector<std::string> problems;
    // Input the run could not use: a data directory that is not one, a game log that cannot be
    // created, a script that taps a card not in the hand. Each is one line for the user.
    std::vector<std::string> refused;
    std::string Json() const;
    // 2 when an input was refused, 1 when something went wrong while running, else 0.
    int ExitCode() const { return !refused.empty() ? 2 : !problems.empty() ? 1 : 0; }
};

// Parses a deal text: 50 card ids 0..49, each once, each followed by ":" (so at most
// kMaxDealText bytes); false with the reason, any bad part of the text quoted and cut.
constexpr std::size_t kMaxDealText = 150;
bool ParseDealText(const std::string& text, std::vector<int>& out, std::string& error);

SimSummary RunSimulation(const SimOptions& options, std::ostream* verbose);

}  // namespace pelmora
