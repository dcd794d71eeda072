#pragma once
// The realtime room service as the game sees it: connecting with a game version, matchmaking into
// rooms by their properties, the players of the room and their properties, the master client,
// networked objects made from named templates, remote calls by method name and events with an
// 8-bit code. docs/rooms-protocol.md is what a networked implementation speaks.
//
// Everything the service tells the game (the callbacks, the remote calls and events received, the
// objects instantiated) arrives on the frame loop, from Service(), in the order the server sent it.
// Until a room service is installed the game runs on the offline one, which is never connected.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmora {

// An argument of a remote call or an event, and a property value: a 32-bit int or a text.
using RpcArg = std::variant<int, std::string>;
using Properties = std::map<std::string, RpcArg>;

// Who gets a remote call: the other players of the room, everyone (the sender's own copy comes
// back through the service, in order with the rest), or everyone and every player who joins later
// (dropped when the sender leaves the room).
enum class RpcTarget { Others, All, AllBuffered };

// The view of the table controller, which every client has in its scene. Views of instantiated
// objects start at kFirstInstantiatedView.
inline constexpr int kTableView = 1;
inline constexpr int kFirstInstantiatedView = 1000;

struct RoomPlayer {
    int actor = 0;  // 1 for the first player of the room, counting up
    std::string nickname;
    Properties props;
    bool isLocal = false;
    bool isMaster = false;
    // The "score" property, 0 when it is not set or not a number.
    int Score() const;
    bool operator==(const RoomPlayer&) const = default;
};

struct RoomInfo {
    std::string name;  // given by the server
    int playerCount = 0;
    int maxPlayers = 0;
    Properties props;  // all of them in the current room, the lobby-visible ones in a lobby list
    bool operator==(const RoomInfo&) const = default;
};

// An object made from a named template, seen by every client of the room.
struct NetObject {
    int view = 0;
    int owner = 0;  // the actor who made it
    std::string templateName;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};  // angles in degrees
};

// The client's state, shown as text on the online screens.
enum class ClientState {
    PeerCreated,        // never connected
    Connecting,         // to the server
    ConnectedToMaster,  // connected, in no room
    Joining,            // asked for a room
    Joined,             // in a room
    Leaving,            // leaving a room
    Reconnecting,       // the connection dropped; coming back into the same seat
    Disconnecting,
    Disconnected,
};
std::string_view ToString(ClientState state);

enum class DisconnectCause {
    None,
    DisconnectByClient,  // Disconnect() was called
    DisconnectByServer,  // the server closed the session (an error, a refused frame)
    ServerTimeout,       // the server stopped answering (and the reconnect grace lapsed)
    ExceptionOnConnect,  // no server at the address
    VersionMismatch,     // the server speaks another protocol version
};
std::string_view ToString(DisconnectCause cause);

// The service's callbacks. Every one has an empty default; they run on the frame loop.
class RoomCallbacks {
public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnLeftLobby() {}
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    virtual void OnPlayerEnteredRoom(const RoomPlayer& /*player*/) {}
    virtual void OnPlayerLeftRoom(const RoomPlayer& /*player*/) {}
    virtual void OnMasterClientSwitched(const RoomPlayer& /*newMaster*/) {}
    virtual void OnPlayerPropertiesUpdate(const RoomPlayer& /*player*/, const Properties& /*changed*/) {}
    virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
    virtual void OnEvent(std::uint8_t /*code*/, const std::vector<RpcArg>& /*data*/, int /*sender*/) {}
};

// A remote call received on a view: its arguments and the actor who sent it (the server's stamp).
using RpcHandler = std::function<void(const std::string& method, const std::vector<RpcArg>& args, int sender)>;
// An object instantiated in the room (by anyone, the local player too, or before this client
// joined): the game makes its local copy.
using InstantiateHandler = std::function<void(const NetObject& object)>;
using DestroyHandler = std::function<void(int view)>;

class RoomService {
public:
    virtual ~RoomService() = default;

    // ---- connection
    // The game version text: only clients of equal versions meet.
    virtual void SetGameVersion(const std::string& /*version*/) {}
    virtual void SetNickname(const std::string& /*nickname*/) {}
    // Connects to the configured server; OnConnectedToMaster or OnDisconnected follows.
    virtual bool Connect() { return false; }
    virtual bool IsConnected() const = 0;
    virtual ClientState State() const { return ClientState::PeerCreated; }
    virtual void Disconnect() = 0;

    // ---- matchmaking
    // Joins an open room that is not full whose properties hold every expected one (and whose
    // maximum is maxPlayers, when above 0): OnJoinedRoom, or OnJoinRandomFailed.
    virtual void JoinRandomRoom(const Properties& /*expected*/, int /*maxPlayers*/) {}
    // A room with a name of the server's; this client is its master. OnCreatedRoom, OnJoinedRoom.
    virtual void CreateRoom(int /*maxPlayers*/, const Properties& /*props*/,
                            const std::vector<std::string>& /*lobbyProps*/) {}
    virtual void LeaveRoom() {}
    // Open rooms that are not full, with their lobby-visible properties (asked for with
    // RefreshLobby; the answer comes on a later frame).
    virtual void RefreshLobby() {}
    virtual std::vector<RoomInfo> LobbyRooms() const { return {}; }
    // Rooms and players on the server, as last heard (RefreshCounts asks again).
    virtual void RefreshCounts() {}
    virtual int CountOfRooms() const { return 0; }
    virtual int CountOfPlayers() const { return 0; }

    // ---- the current room
    virtual bool InRoom() const { return false; }
    virtual std::optional<RoomInfo> CurrentRoom() const { return std::nullopt; }
    virtual std::vector<RoomPlayer> Players() const { return {}; }
    virtual std::optional<RoomPlayer> PlayerByActor(int /*actor*/) const { return std::nullopt; }
    virtual int LocalActor() const { return 0; }
    virtual bool IsMasterClient() const = 0;
    // Merged into the local player's properties and shared with the room.
    virtual void SetLocalPlayerProperties(const Properties& /*props*/) {}
    virtual Properties LocalPlayerProperties() const { return {}; }
    virtual void SetRoomProperties(const Properties& /*props*/) {}

    // ---- networked objects, remote calls, events
    virtual void Instantiate(const std::string& /*templateName*/, const float (&/*position*/)[3],
                             const float (&/*rotation*/)[3]) {}
    virtual void SetInstantiateHandler(InstantiateHandler /*handler*/) {}
    virtual void SetDestroyHandler(DestroyHandler /*handler*/) {}
    // The receiver of the remote calls on a view; an empty handler removes it. Calls for a view
    // with no receiver are dropped (with a log line).
    virtual void SetViewHandler(int /*view*/, RpcHandler /*handler*/) {}
    virtual void Rpc(int view, const std::string& method, RpcTarget target, std::vector<RpcArg> args) = 0;
    // A call on the table's view.
    void Rpc(const std::string& method, RpcTarget target, std::vector<RpcArg> args) {
        Rpc(kTableView, method, target, std::move(args));
    }
    virtual void RaiseEvent(std::uint8_t /*code*/, std::vector<RpcArg> /*data*/, RpcTarget /*target*/) {}

    // ---- callbacks
    virtual void AddCallbackTarget(RoomCallbacks* /*target*/) {}
    virtual void RemoveCallbackTarget(RoomCallbacks* /*target*/) {}
    // Delivers what arrived since the last call; the frame loop calls it once per frame.
    virtual void Service() {}
};

class OfflineRoomService final : public RoomService {
public:
    bool IsConnected() const override { return false; }
    bool IsMasterClient() const override { return false; }
    void Disconnect() override {}
    using RoomService::Rpc;
    void Rpc(int, const std::string&, RpcTarget, std::vector<RpcArg>) override {}
};

RoomService& Rooms();
void InstallRoomService(RoomService* service);  // nullptr: back to offline

}  // namespace pelmora
