#pragma once
// The rooms of one server: players and their actors, the master client, properties (merged),
// lobby-visible properties, networked objects kept for later joiners, buffered calls replayed to
// later joiners, events, and the server's stamp of the sender on everything relayed.
//
// Plain single-threaded code with no sockets: sessions are numbers, and what the rooms say goes to
// an Outbox. Matchmaking goes through an OpenRoomStore, which may live outside this process.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rooms/Protocol.h"
#include "server/OpenRoomStore.h"

namespace pelmora::server {

using SessionId = std::uint64_t;

class Outbox {
public:
    virtual ~Outbox() = default;
    virtual void Send(SessionId to, const protocol::ServerMessage& message, std::optional<std::int64_t> rid) = 0;
};

struct RoomLimits {
    std::size_t maxObjects = protocol::kMaxRoomObjects;
    std::size_t maxBufferedCalls = protocol::kMaxBufferedCalls;
    std::size_t maxLobbyBytes = protocol::kMaxServerFrame - 4096;  // what one lobby list may take
};

class RoomLogic {
public:
    RoomLogic(OpenRoomStore& store, Outbox& outbox, RoomLimits limits = {});
    ~RoomLogic();
    RoomLogic(const RoomLogic&) = delete;
    RoomLogic& operator=(const RoomLogic&) = delete;

    // A session starts (after its hello) and ends (it left, or its seat was given up).
    void Enter(SessionId session, const std::string& version, const std::string& nickname);
    void Exit(SessionId session);

    // A request of an entered session: matchmaking, rooms, properties, objects, calls, events.
    // Returns the error for the sender, when there is one (nothing was changed then).
    std::optional<protocol::Error> Handle(SessionId session, const protocol::ClientMessage& message,
                                          std::optional<std::int64_t> rid);

    // ---- what the rooms hold
    protocol::Counts CountsFor(const std::string& version) const;  // rooms and players of a version
    std::size_t RoomCount() const;
    std::size_t PlayerCount() const;
    bool Entered(SessionId session) const;
    int ActorOf(SessionId session) const;  // 0 outside a room
    std::optional<protocol::RoomState> RoomOf(SessionId session) const;
    std::optional<protocol::RoomState> Room(const std::string& name) const;
    std::vector<protocol::ObjectState> ObjectsOf(const std::string& room) const;
    std::size_t BufferedCallsOf(const std::string& room) const;
    std::uint64_t Relayed() const { return relayed_; }  // calls and events relayed
    std::uint64_t Redirected() const { return redirected_; }  // joiners sent to another server's room
    std::uint64_t TicketsRefused() const { return ticketsRefused_; }

private:
    struct Player;
    struct RoomData;

    std::optional<protocol::Error> JoinRandom(SessionId s, Player& p, const protocol::JoinRandom& m,
                                              std::optional<std::int64_t> rid);
    std::optional<protocol::Error> JoinTicket(SessionId s, Player& p, const protocol::JoinTicket& m,
                                              std::optional<std::int64_t> rid);
    std::optional<protocol::Error> CreateRoom(SessionId s, Player& p, const protocol::CreateRoom& m,
                                              std::optional<std::int64_t> rid);
    std::optional<protocol::Error> SetPlayerProps(Player& p, const protocol::PropertyChanges& changes);
    std::optional<protocol::Error> SetRoomProps(Player& p, const protocol::PropertyChanges& changes);
    std::optional<protocol::Error> Instantiate(Player& p, const protocol::Instantiate& m);
    std::optional<protocol::Error> Rpc(SessionId s, Player& p, const protocol::RpcRequest& m);
    std::optional<protocol::Error> Event(SessionId s, Player& p, const protocol::EventRequest& m);
    void ListRooms(SessionId s, const Player& p, std::optional<std::int64_t> rid);
    void CountsChanged(const std::string& version);  // tells the store

    void Seat(SessionId s, Player& p, RoomData& room, std::optional<std::int64_t> rid);
    void Leave(Player& p);
    void ToRoom(const RoomData& room, const protocol::ServerMessage& message, SessionId except = 0);
    protocol::RoomState StateOf(const RoomData& room) const;

    OpenRoomStore& store_;
    Outbox& outbox_;
    RoomLimits limits_;
    std::unordered_map<SessionId, std::unique_ptr<Player>> players_;
    std::map<std::string, std::unique_ptr<RoomData>> rooms_;
    std::map<std::string, protocol::Counts> counts_;  // by version
    std::uint64_t nextRoom_ = 1;
    std::uint64_t relayed_ = 0;
    std::uint64_t redirected_ = 0;
    std::uint64_t ticketsRefused_ = 0;
};

}  // namespace pelmora::server
