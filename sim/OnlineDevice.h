#pragma once
// One device of an online run: the whole game (title, waiting room, table) in virtual time, signed
// in under its own name, meeting its peer through a room server. The autoplayer plays the local
// side through the player's own input path: the title's "Online Game" button, the waiting room's
// slot, the hand cards and the dialog buttons.
//
// The two devices are two processes (the game's controllers are single instances). Virtual time
// runs as fast as the table has work; while the table waits on the peer it is held to real time,
// so a message on its way never looks like a peer that went idle.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/AutoPlayer.h"

namespace pelmora {

struct OnlineDeviceOptions {
    std::string server;        // "host:port"
    int games = 1;             // settled games to play, then the device leaves
    std::uint64_t seed = 1;
    AutoPlayer::Policy policy = AutoPlayer::Policy::Rule;
    std::string player;        // the signed-in name (the two devices must differ)
    std::string logFile;       // the game log of this device
    double frameTime = 1.0 / 60.0;
    double deadlineSeconds = 120;  // real seconds for the whole run; past it the device gives up
    int level = 0;                 // the waiting-room slot to choose
    // Told once, when this device has first joined a room (the run starts the second device
    // then, so the first one's room is there to be found).
    std::function<void()> onJoined;
    // Told each settled game; the tests use it to stop a device at a chosen moment.
    std::function<void(int settled)> onSettled;
    // Asked before every frame: true ends the run at once (the device leaves by closing).
    std::function<bool()> stopNow;
    // The device leaves the game (it closes, as a player who quits) the first time it reaches
    // this moment; None plays on.
    enum class LeaveAt { None, Handshake, Move, Go, Stop } leaveAt = LeaveAt::None;
    // The run ends well once the device is back in the waiting room after it had been in a room
    // (its peer gone), instead of after its games.
    bool untilWaitingRoom = false;
    // Told when the device is back in the waiting room after a room, and when it leaves.
    std::function<void()> onWaitingRoom;
    std::function<void()> onLeft;
};

// "handshake", "move", "go", "stop".
bool ParseLeaveAt(const std::string& text, OnlineDeviceOptions::LeaveAt& out);

struct OnlineDeviceResult {
    int settled = 0;          // games settled at this table
    int returnedToWait = 0;   // times the table went back to the waiting room after a game began
    bool joined = false;
    bool left = false;             // it left at its leaveAt moment
    bool backInWaitingRoom = false;
    bool timedOut = false;
    std::vector<std::string> problems;
    int ExitCode() const { return problems.empty() ? 0 : 1; }
};

OnlineDeviceResult RunOnlineDevice(const OnlineDeviceOptions& options);

}  // namespace pelmora
