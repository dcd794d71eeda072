#pragma once
// The room service on our room server (docs/rooms-protocol.md), over a WebSocket.
//
// The socket lives on a thread of its own (RoomSocket); the game's calls only queue what they
// send, and everything the game sees (callbacks, handlers, State(), the room and its players)
// changes only inside Service(), in the order the server sent it. A connection that drops is
// taken up again by itself: the game sees only State() saying "Reconnecting" meanwhile, then
// every message it missed, once each; if the server has given up the seat, OnDisconnected
// (ServerTimeout) follows.
//
// What the game relies on besides the interface:
//  - A request the server refuses with an error calls OnJoinRandomFailed or OnCreateRoomFailed
//    (for those two requests) with kRequestRefused and the error's code and message as text.
//  - A call that cannot go out (not connected, not in a room, a value past the protocol's limits,
//    a frame longer than the server takes) is logged and dropped; it never costs the connection.
//  - Leaving a room by any way (LeaveRoom, joining another, a disconnect) destroys its objects:
//    the destroy handler hears of each, and the receivers of their views are removed.
//  - Properties set before connecting are kept and given to the server with the first hello's
//    session, so they go with the player into the first room.
//  - What the server sends is never trusted: a frame the codec refuses, or one that makes no
//    sense where it comes (a call outside a room, a second welcome), is logged and dropped; a
//    frame past 64 KiB, a text frame that is not UTF-8, or more than the game has taken in a
//    long while (SocketOptions::maxQueued) closes the connection: OnDisconnected
//    (DisconnectByServer), and no coming back to that server by itself.
//  - Disconnect() while coming back cannot reach the server: the seat there is given up only
//    when its grace lapses.
//  - A join whose seat is in a room another node holds (nodes sharing matchmaking) is answered
//    with a redirect: the client connects to that node, says hello, gives it the properties it
//    had set and redeems the ticket there (joinTicket); when the ticket is refused it joins at
//    random there. Only once the new session is up does it say bye to the first node; a node
//    that cannot be reached fails the join (OnJoinRandomFailed) and the first session goes on.
//    The game sees one join and no leave; the session comes back (reconnect grace) to the node
//    it followed. Connect() always goes to the address it was made with.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rooms/Protocol.h"
#include "platform/rooms/RoomService.h"
#include "platform/rooms/RoomSocket.h"

namespace pelmora {

class NetRoomService final : public RoomService {
public:
    static constexpr int kRequestRefused = -1;

    // `address`: the room server as "host:port" (the "room_server" setting).
    explicit NetRoomService(std::string address, rooms::SocketOptions options = {});
    ~NetRoomService() override;
    NetRoomService(const NetRoomService&) = delete;
    NetRoomService& operator=(const NetRoomService&) = delete;

    void SetGameVersion(const std::string& version) override;
    void SetNickname(const std::string& nickname) override;
    // False (with a log line) when already connected or connecting; with an address or a game
    // version that cannot be used, OnDisconnected(ExceptionOnConnect) follows on the next frame.
    bool Connect() override;
    bool IsConnected() const override;
    ClientState State() const override;
    void Disconnect() override;

    void JoinRandomRoom(const Properties& expected, int maxPlayers) override;
    void CreateRoom(int maxPlayers, const Properties& props, const std::vector<std::string>& lobbyProps) override;
    void LeaveRoom() override;
    void RefreshLobby() override;
    std::vector<RoomInfo> LobbyRooms() const override;
    void RefreshCounts() override;
    int CountOfRooms() const override;
    int CountOfPlayers() const override;

    bool InRoom() const override;
    std::optional<RoomInfo> CurrentRoom() const override;
    std::vector<RoomPlayer> Players() const override;
    std::optional<RoomPlayer> PlayerByActor(int actor) const override;
    int LocalActor() const override;
    bool IsMasterClient() const override;
    void SetLocalPlayerProperties(const Properties& props) override;
    Properties LocalPlayerProperties() const override;
    void SetRoomProperties(const Properties& props) override;

    void Instantiate(const std::string& templateName, const float (&position)[3], const float (&rotation)[3]) override;
    void SetInstantiateHandler(InstantiateHandler handler) override;
    void SetDestroyHandler(DestroyHandler handler) override;
    void SetViewHandler(int view, RpcHandler handler) override;
    using RoomService::Rpc;
    void Rpc(int view, const std::string& method, RpcTarget target, std::vector<RpcArg> args) override;
    void RaiseEvent(std::uint8_t code, std::vector<RpcArg> data, RpcTarget target) override;

    void AddCallbackTarget(RoomCallbacks* target) override;
    void RemoveCallbackTarget(RoomCallbacks* target) override;
    void Service() override;

private:
    struct Room {
        std::string name;
        int maxPlayers = 0;
        Properties props;
        int master = 0;
        std::map<int, RoomPlayer> players;  // by actor
        std::map<int, NetObject> objects;   // by view
    };
    enum class Match { JoinRandom, CreateRoom, JoinTicket };
    // Following a redirect: the connection to the node that holds the room, until its welcome.
    struct Move {
        std::unique_ptr<rooms::RoomSocket> socket;
        std::string address;
        std::string ticket;
        std::string room;
    };
    // What the game's last JoinRandomRoom asked, for a join at random on the node followed to.
    struct JoinAsked {
        Properties expected;
        int maxPlayers = 0;
    };

    void Apply(rooms::SocketEvent& event);
    void Apply(const protocol::ServerFrame& frame);
    void OnJoined(const protocol::Joined& joined);
    void OnRedirect(const protocol::Redirect& redirect, std::optional<Match> answered);
    void FollowMove();
    void MoveArrived(const rooms::SocketEvent& welcome);
    void TakeWelcome(const protocol::Welcome& welcome);
    void EndJoining();
    void JoinFailed(const std::string& text);
    void AbandonMove();
    void OnError(const protocol::Error& error, std::optional<std::int64_t> rid);
    void LeaveLocally();
    void Closed(DisconnectCause cause);
    RoomPlayer Decorated(const RoomPlayer& player) const;
    // Queues a message for the server; false (logged) when it cannot go out.
    bool Send(const protocol::ClientMessage& message, const char* what, std::optional<Match> match = std::nullopt);
    bool CanSend(const char* what) const;
    bool InRoomFor(const char* what) const;
    void MaybeAck(bool force);
    template <class F>
    void Each(F&& f);

    std::string addressText_;
    std::optional<rooms::ServerAddress> address_;
    rooms::SocketOptions options_;
    std::string version_;
    std::string nickname_;

    std::unique_ptr<rooms::RoomSocket> socket_;
    std::vector<std::unique_ptr<rooms::RoomSocket>> retired_;  // closed, their threads ending
    ClientState state_ = ClientState::PeerCreated;
    bool welcomed_ = false;      // the session is up (also while coming back)
    bool closing_ = false;       // Disconnect() was called
    bool reconnecting_ = false;  // the connection dropped and is being taken up again
    std::optional<DisconnectCause> refusedConnect_;  // Connect() that could not start
    std::optional<Move> move_;
    std::optional<JoinAsked> joinAsked_;
    int hops_ = 0;  // redirects followed for the current join

    std::optional<Room> room_;
    int localActor_ = 0;
    Properties localProps_;
    std::vector<RoomInfo> lobby_;
    int countRooms_ = 0;
    int countPlayers_ = 0;

    InstantiateHandler instantiate_;
    DestroyHandler destroy_;
    std::map<int, RpcHandler> views_;
    std::vector<RoomCallbacks*> targets_;

    std::int64_t nextRid_ = 1;
    std::map<std::int64_t, Match> matches_;  // rid of a join or create awaiting its answer
    std::int64_t handledSeq_ = 0;
    std::int64_t ackedSeq_ = 0;
    std::chrono::steady_clock::time_point ackedAt_{};
    bool servicing_ = false;
};

}  // namespace pelmora
