#pragma once
// Matchmaking: the game's side of the room service. It connects with the game version, joins a
// random two-player room of the chosen level (or opens one), publishes the player's level and
// side as player properties, follows the service's callbacks, and decides each device's side
// once the room is full: the room's master client takes side 1, the other device side 0.
//
// While it lives (the table screen) it hands the service its frame: Service() runs once per frame
// whenever the client is, or may soon be, connected, and the status text shows the client's state
// when that changes.
#include <cstdint>
#include <string>

#include "online/OnlineTypes.h"
#include "platform/engine/Component.h"
#include "platform/rooms/RoomService.h"

namespace pelmora {

class UIManager;
class GameInitializer;
class MultiplayerGameController;

class TandemManager : public Component, public RoomCallbacks {
public:
    static constexpr const char* LEVEL = "level";
    static constexpr const char* TEAM = "team";
    static constexpr std::uint8_t MAX_PLAYERS = 2;

    UIManager* uiManager = nullptr;
    GameInitializer* gameInitializer = nullptr;
    MultiplayerGameController* gameController = nullptr;
    Level playerLevel = Level::Beginner;
    static TandemManager* m_Instance;

    ~TandemManager() override;
    static TandemManager* GetI();

    void SetPlayerLevel(Level level);
    void Connect();
    void SetPlayerTeam(int team);
    bool IsRoomFull() const;
    static int GetVersionCode();
    void SetDependencies(MultiplayerGameController* controller) { gameController = controller; }
    // Whether this device has chosen its side in the room it is in.
    bool TeamChosen() const { return teamChosen_; }
    // The actor of the room's other player (0 when there is none).
    static int PeerActor();
    void OnApplicationQuit();

    // ---- the service's callbacks
    void OnConnectedToMaster() override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnDisconnected(DisconnectCause cause) override;
    void OnPlayerLeftRoom(const RoomPlayer& player) override;
    void OnPlayerEnteredRoom(const RoomPlayer& player) override;
    void OnLeftLobby() override;
    void OnLeftRoom() override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Pump();
    bool HasWork() const;
    void ShowState();
    void JoinRandom();

    int hook_ = 0;
    Engine* hookEngine_ = nullptr;
    bool connectAsked_ = false;  // from Connect until the disconnect has been told
    bool teamChosen_ = false;
    bool stateShown_ = false;
    ClientState shownState_ = ClientState::PeerCreated;
};

// A player as the log describes it: actor, nickname (quoted: the peer chose it), master.
std::string DescribePlayer(const RoomPlayer& player);

}  // namespace pelmora
