#pragma once
// pelmora-sim --online: two device processes (the simulator itself in its device mode) meet
// through a room server and play their games against each other; then their game logs are
// compared move by move.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/AutoPlayer.h"

namespace pelmora {

struct OnlineRunOptions {
    std::string exe;     // the simulator, run as each device
    std::string server;  // "host:port" of a running room server
    int games = 1;
    std::uint64_t seed = 1;
    AutoPlayer::Policy policy = AutoPlayer::Policy::Rule;
    double frameTime = 1.0 / 60.0;
    std::string logFile;             // keep the device logs as FILE.1 and FILE.2; empty: thrown away
    double deadlineSeconds = 0;      // real seconds for the whole run; 0: 60 + 20 per game
    std::vector<std::string> extra[2];  // more options for device 1 and device 2 (tests)
    // Device 2's way to the server when not `server`: a proxy (tests), or the second of two nodes
    // that share matchmaking (--server A,B), where device 2 finds device 1's room and follows it.
    std::string server2;
    // Told each line a device says ("joined", "settled K", "waiting", "left"), device 1 or 2.
    std::function<void(int device, const std::string& line)> onLine;
    // The logs must hold `games` settled games alike; false: whatever both logs hold must agree
    // (a device that left stops its log early).
    bool wholeRun = true;
};

struct OnlineRunResult {
    int games = 0;
    int settled[2] = {0, 0};
    bool agree = false;
    std::size_t events = 0;
    std::string difference;
    std::vector<std::string> problems;  // a device that failed or hung, a log that could not be read
    std::string summary[2];             // each device's last line (its JSON summary)
    double wallSeconds = 0;
    std::string Json() const;
    int ExitCode() const { return agree && problems.empty() ? 0 : 1; }
};

// The device's names, by device number 1 and 2.
std::string DevicePlayerName(int device);
// The seed of device 1 or 2 of a run with this seed.
std::uint64_t DeviceSeed(std::uint64_t seed, int device);

OnlineRunResult RunOnline(const OnlineRunOptions& options);

// The line a device writes on stdout once it is in a room, and before it exits its summary.
inline constexpr const char* kDeviceJoinedLine = "joined";

}  // namespace pelmora
