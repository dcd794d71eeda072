#pragma once
// Matchmaking's store of open rooms. One server keeps it in memory (MemoryOpenRoomStore); servers
// that share matchmaking will keep it in a shared store (Redis), so its users assume nothing of
// where it lives: every step is one call, and taking a seat is one atomic step.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rooms/Protocol.h"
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
    // Only this server's rooms, even when the store shares seats among servers (a joiner that
    // cannot follow a redirect).
    bool here = false;
};

// A seat TakeSeatAnywhere took. In a room another server holds, the seat is promised to one
// joiner by a one-time ticket that server redeems.
struct TakenSeat {
    std::string room;
    std::string ticket;   // 128 random bits, as hex; empty: the room is this server's
    std::string address;  // where clients reach the server that holds the room
};

// A shared store that cannot be reached just now (TakeSeat, List and OtherCounts say so).
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

    // As TakeSeat, for a joiner that can follow a redirect: when the store shares seats among
    // servers, the room may be another live server's, and then the seat comes with a ticket, in
    // the same step. The ticket is bound to the room and the query's version and lasts the
    // store's ticket life; until it is redeemed or lapses the seat stays taken, and a ticket
    // that lapses gives the seat back.
    virtual std::optional<TakenSeat> TakeSeatAnywhere(const SeatQuery& query) {
        auto room = TakeSeat(query);
        if (!room) return std::nullopt;
        return TakenSeat{*room, {}, {}};
    }
    // Redeems a ticket for a room of this server: the room's name, once. Nothing for a ticket
    // that is wrong, used, lapsed, of another version or for another server's room; a wrong
    // ticket touches no seat.
    virtual std::optional<std::string> RedeemTicket(const std::string& /*ticket*/, const std::string& /*version*/) {
        return std::nullopt;
    }

    // What the names of the rooms this server makes begin with: unique among the servers that
    // share the store.
    virtual std::string RoomPrefix() const { return "r"; }
    // Whether matchmaking can use the store now.
    virtual bool Available() const { return true; }
    // This server's rooms and players of a version changed (what other servers count with).
    virtual void SetLocalCounts(const std::string& /*version*/, const protocol::Counts& /*counts*/) {}
    // The rooms and players of a version on the other servers sharing the store; nothing when
    // the store is this server's alone.
    virtual std::optional<protocol::Counts> OtherCounts(const std::string& /*version*/) { return std::nullopt; }
    // Lines for GET /metrics about the store (Prometheus text), or nothing.
    virtual std::string MetricsText() const { return {}; }
};

// Whether a room answers a query (its version, a free seat, its maximum, its properties).
bool Matches(const OpenRoom& room, const SeatQuery& query);

}  // namespace pelmora::server
