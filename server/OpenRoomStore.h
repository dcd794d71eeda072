#pragma once
// Matchmaking's store of open rooms. One server keeps it in memory (MemoryOpenRoomStore); servers
// that share matchmaking will keep it in a shared store (Redis), so its users assume nothing of
// where it lives: every step is one call, and taking a seat is one atomic step.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/rooms/RoomService.h"

namespace pelmora::server {

struct OpenRoom {
    std::string name;
    std::string version;  // only players of this game version may take a seat
    int players = 0;      // seats taken
    int maxPlayers = 0;
    Properties props;                // what matching looks at
    std::vector<std::string> lobby;  // the keys of props the lobby shows
    bool operator==(const OpenRoom&) const = default;
};

struct SeatQuery {
    std::string version;
    Properties expected;  // every key with this value
    int maxPlayers = 0;   // 0: any
};

class OpenRoomStore {
public:
    virtual ~OpenRoomStore() = default;
    // A room its creator is in (players 1 or more). A name already there is replaced.
    virtual void Add(const OpenRoom& room) = 0;
    // The room's properties changed.
    virtual void Update(const std::string& name, const Properties& props) = 0;
    // A player left a room that still has players: a seat is free again.
    virtual void ReleaseSeat(const std::string& name) = 0;
    // The room is gone.
    virtual void Remove(const std::string& name) = 0;
    // Finds the oldest room of the query's version with a free seat that matches, and takes the
    // seat, in one step: two callers for the last free seat never both get it.
    virtual std::optional<std::string> TakeSeat(const SeatQuery& query) = 0;
    // Rooms of a version with a free seat, oldest first, at most `limit`.
    virtual std::vector<OpenRoom> List(const std::string& version, std::size_t limit) const = 0;
};

// Whether a room answers a query (its version, a free seat, its maximum, its properties).
bool Matches(const OpenRoom& room, const SeatQuery& query);

}  // namespace pelmora::server
