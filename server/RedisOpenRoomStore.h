#pragma once
// The open-room store of servers (nodes) that share matchmaking through Redis.
//
// What lives in Redis, under a prefix ("pelmora:" unless set):
//   room:<name>    hash: node, version, players, max, props, lobby, order
//   open:<version> sorted set of the rooms of a version with a free seat, by age
//   rooms:<node>   set of the rooms a node holds
//   node:<id>      the node's address; a heartbeat key that expires
//   nodes          set of the nodes that have registered
//   counts:<node>  hash "r:<version>" / "p:<version>": rooms and players of a node
//   seq            the age counter
//   ticket:<t>     hash: room, version, node, until (ms, Redis's clock): a seat promised to a
//                  joiner redirected to the node that holds the room
//   tickets:<node> sorted set of the tickets for a node's rooms, by when they lapse
// Taking a seat is one Lua script (EVALSHA, EVAL after a restart): one seat goes to one caller,
// a full room leaves open:<version>, and a room whose hash is gone is dropped from the list.
//
// Two connections of its own: one for matchmaking calls (the server's thread, with short
// timeouts, never touched by relayed calls and events) and one for the heartbeat thread, which
// also sweeps the rooms of nodes whose key expired, publishes this node's counts and, when Redis
// went away, reconnects with backoff and puts this node's rooms back.
//
// While Redis cannot be reached, TakeSeat, List and OtherCounts throw StoreUnavailable at once (no
// waiting on the network); Add, Update, ReleaseSeat and Remove change this node's own copy and
// reach Redis when it is back.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "server/OpenRoomStore.h"

struct redisContext;

namespace pelmora::server {

struct RedisOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 6379;
    std::string nodeId;                               // unique among the nodes; room names carry it
    std::string advertise;                            // HOST:PORT clients reach this node on
    std::chrono::milliseconds heartbeat{5000};        // the node key's expiry
    std::chrono::milliseconds timeout{1000};          // connect and command timeout
    std::chrono::milliseconds maxBackoff{5000};       // the longest wait between reconnects
    std::string prefix = "pelmora:";
    // Whether a seat may be taken in a room another node holds. Off, a node seats its joiners
    // only in its own rooms (the lobby list and the counts still cover every node); on, a joiner
    // that can follow is given a ticket for a seat in another node's room and redirected there.
    bool shareSeats = true;
    // How long a ticket holds its seat before the seat is given back (the reconnect grace).
    std::chrono::milliseconds ticketLife{20000};
};

class RedisOpenRoomStore final : public OpenRoomStore {
public:
    // Connects (a Redis that is not there yet is fine: the store starts down and keeps trying)
    // and starts the heartbeat thread.
    explicit RedisOpenRoomStore(RedisOptions options);
    // Takes this node's rooms and key out of Redis, and stops the heartbeat.
    ~RedisOpenRoomStore() override;
    RedisOpenRoomStore(const RedisOpenRoomStore&) = delete;
    RedisOpenRoomStore& operator=(const RedisOpenRoomStore&) = delete;

    void Add(const OpenRoom& room) override;
    void Update(const std::string& name, const Properties& props) override;
    void ReleaseSeat(const std::string& name) override;
    void Remove(const std::string& name) override;
    std::optional<std::string> TakeSeat(const SeatQuery& query) override;
    std::optional<TakenSeat> TakeSeatAnywhere(const SeatQuery& query) override;
    std::optional<std::string> RedeemTicket(const std::string& ticket, const std::string& version) override;
    std::vector<OpenRoom> List(const std::string& version, std::size_t limit) const override;

    std::string RoomPrefix() const override;
    bool Available() const override { return up_; }
    void SetLocalCounts(const std::string& version, const protocol::Counts& counts) override;
    std::optional<protocol::Counts> OtherCounts(const std::string& version) override;
    std::string MetricsText() const override;

    const RedisOptions& Options() const { return options_; }
    // Where clients reach this node, once it is known (a port chosen when listening).
    void SetAdvertise(const std::string& address);
    // Runs one heartbeat now (tests: no waiting for the period).
    void BeatNow();

private:
    struct Reply;
    Reply Command(redisContext*& c, const std::vector<std::string>& args) const;
    Reply Script(redisContext*& c, int which, const std::vector<std::string>& args) const;
    void Lost(const std::string& why) const;
    bool Reconnect();
    void Beat();
    void Republish();
    std::optional<TakenSeat> Take(const SeatQuery& query, bool anywhere);
    void HeartbeatLoop();

    RedisOptions options_;
    mutable std::mutex commandMutex_;  // the matchmaking connection
    mutable redisContext* command_ = nullptr;
    std::mutex beatMutex_;  // the heartbeat connection
    redisContext* beat_ = nullptr;
    mutable std::atomic<bool> up_{false};
    mutable std::atomic<bool> lostLogged_{false};

    mutable std::mutex ownMutex_;                        // this node's rooms, as it holds them
    std::map<std::string, OpenRoom> own_;
    std::map<std::string, protocol::Counts> counts_;
    bool republish_ = true;

    std::atomic<std::int64_t> allRooms_{0};   // rooms of every live node, at the last heartbeat
    std::atomic<std::int64_t> liveNodes_{0};
    std::atomic<std::uint64_t> reconnects_{0};
    std::atomic<std::uint64_t> swept_{0};     // rooms taken out for nodes whose key expired
    std::atomic<std::uint64_t> ticketsIssued_{0};
    std::atomic<std::uint64_t> ticketsRedeemed_{0};
    std::atomic<std::uint64_t> ticketsLapsed_{0};  // for this node's rooms, their seats given back

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace pelmora::server
