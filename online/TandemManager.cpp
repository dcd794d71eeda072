/*
 * Drives the room service from connecting to leaving. Connect leads to a random join, either at
 * once or from OnConnectedToMaster, and a failed join creates a room with the same level. Joining
 * opens the side selection in UIManager, whose wait polls IsRoomFull and then calls SetPlayerTeam
 * to create the boards. Callbacks arrive while the frame hook pumps the service, so the hook has
 * to be awake whenever something is pending. A lost connection clears the room state and, on the
 * table screen, sends an online game back to the waiting room.
 */
#include "online/TandemManager.h"

#include "front/ConfigData.h"
#include "front/LoginRoom.h"
#include "online/GameInitializer.h"
#include "online/UIManager.h"
#include "online/WaitRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SingleInstance.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

TandemManager* TandemManager::m_Instance = nullptr;

TandemManager::~TandemManager() {
    // Only the registered instance clears the pointer, so destroying another one leaves it valid.
    if (m_Instance == this) m_Instance = nullptr;
}

TandemManager* TandemManager::GetI() { return LookUpInstance(m_Instance, "TandemManager"); }

std::string DescribePlayer(const RoomPlayer& p) {
    return "#" + std::to_string(p.actor) + " " + "'" + LogText(p.nickname, 64) + "'" + (p.isMaster ? " (master)" : "");
}

// Returns the first player that is not local, which is the only other one in a room of two.
int TandemManager::PeerActor() {
    for (const RoomPlayer& p : Rooms().Players())
        if (!p.isLocal) return p.actor;
    return 0;
}

int TandemManager::GetVersionCode() { return LoginRoom::GetVersionCode(); }

void TandemManager::Awake() {
    Rooms().AddCallbackTarget(this);
    // The service's callbacks, calls and objects arrive from Service(), once per frame while
    // there may be something to deliver.
    hookEngine_ = &GetEngine();
    // An idle client (never connected, or disconnected, its state shown) leaves that only through
    // Connect below, which wakes the hook: until then it sleeps.
    hook_ = hookEngine_->AddSleepingFrameHook([this] { Pump(); },
                                              [this] { return HasWork() ? Engine::HookWork::Now : Engine::HookWork::Sleep; });
}

void TandemManager::Start() { ShowState(); }

void TandemManager::OnDestroy() {
    Rooms().RemoveCallbackTarget(this);
    if (hook_ && hookEngine_) hookEngine_->RemoveFrameHook(hook_);
    // A zero hook also keeps a later Connect from waking a removed one.
    hook_ = 0;
}

bool TandemManager::HasWork() const {
    RoomService& r = Rooms();
    ClientState s = r.State();
    // connectAsked_ covers the time between Connect and the first change of state. The last two
    // tests keep the hook awake until the current state has been shown, so a final Disconnected
    // still reaches the status text.
    return connectAsked_ || r.IsConnected() || (s != ClientState::PeerCreated && s != ClientState::Disconnected) ||
           !stateShown_ || s != shownState_;
}

void TandemManager::Pump() {
    // The service runs first, so a state change that it brings is shown in the same frame.
    Rooms().Service();
    ShowState();
}

// The status text follows the client's state.
void TandemManager::ShowState() {
    ClientState s = Rooms().State();
    if (stateShown_ && s == shownState_) return;
    // Returning before the state is recorded leaves it unshown, so it is tried again until there
    // is a uiManager.
    if (!uiManager) return;
    stateShown_ = true;
    shownState_ = s;
    uiManager->SetConnectionStatusText(std::string(ToString(s)));
}

// ---------------------------------------------------------------- matchmaking

void TandemManager::SetPlayerLevel(Level level) {
    // The level is kept here as well as published, because JoinRandom and OnJoinRandomFailed
    // filter and create rooms by this field.
    playerLevel = level;
    Rooms().SetLocalPlayerProperties({{LEVEL, static_cast<int>(level)}});
}

void TandemManager::JoinRandom() {
    Rooms().JoinRandomRoom({{LEVEL, static_cast<int>(playerLevel)}}, MAX_PLAYERS);
}

void TandemManager::Connect() {
    RoomService& r = Rooms();
    // With a connection already up there will be no new OnConnectedToMaster to start the join, so
    // it starts here.
    if (r.IsConnected()) {
        JoinRandom();
        return;
    }
    // Set before the wake, so that HasWork already answers true when the engine asks the hook.
    connectAsked_ = true;
    if (hook_ && hookEngine_) hookEngine_->WakeFrameHook(hook_);
    std::string version = std::to_string(GetVersionCode());
    r.SetGameVersion(version);
    if (ConfigData* cfg = ConfigData::GetI()) r.SetNickname(cfg->config_ID);
    r.Connect();
    r.SetGameVersion(version);
}

void TandemManager::OnConnectedToMaster() {
    Log::Info("Connected to server. Looking for random room with level " + LevelName(playerLevel));
    JoinRandom();
}

void TandemManager::OnJoinRandomFailed(int /*code*/, const std::string& message) {
    Log::Info("Joining random room failed becuse of " + LogText(message, 120) +
              ". Creating new one with player level " + LevelName(playerLevel));
    // The room carries the same level value that JoinRandom filters by, so the next player asking
    // for that level can match it.
    Rooms().CreateRoom(MAX_PLAYERS, {{LEVEL, static_cast<int>(playerLevel)}}, {LEVEL});
}

void TandemManager::OnJoinedRoom() {
    RoomService& r = Rooms();
    // The choice belongs to one room; left set, it would make SelectTeam return at once in the new
    // one.
    teamChosen_ = false;
    std::optional<RoomInfo> room = r.CurrentRoom();
    std::string level = "none";
    if (room) {
        auto it = room->props.find(LEVEL);
        if (it != room->props.end()) {
            // The property may hold a number or a string. Only a number is turned into a level
            // name; a string is logged shortened.
            const int* n = std::get_if<int>(&it->second);
            level = n ? LevelName(*n) : LogText(std::get<std::string>(it->second), 32);
        }
    }
    Log::Info("Player " + std::to_string(r.LocalActor()) + " joined a room with level: " + level);
    // A side already taken in this room (by its first player) cannot be chosen.
    if (room && room->playerCount >= 2 && uiManager)
        if (std::optional<RoomPlayer> first = r.PlayerByActor(1)) {
            auto it = first->props.find(TEAM);
            if (it != first->props.end())
                if (const int* team = std::get_if<int>(&it->second))
                    uiManager->RestrictTeamChoice(*team == 1 ? TeamColor::White : TeamColor::Black);
        }
    // Shown after the restriction, since this call also starts the wait that ends in SelectTeam.
    if (uiManager) uiManager->ShowTeamSelectionScreen();
}

void TandemManager::SetPlayerTeam(int team) {
    Log::Info("SetPlayerTeam " + std::to_string(team));
    // Set before anything else happens, so a second request through SelectTeam is ignored while
    // the boards are being created.
    teamChosen_ = true;
    Rooms().SetLocalPlayerProperties({{TEAM, team}});
    if (gameInitializer) {
        gameInitializer->FindBoard();
        gameInitializer->CreateMultiplayer(team);
    }
    if (uiManager) uiManager->OnGameStarted();
}

bool TandemManager::IsRoomFull() const {
    RoomService& r = Rooms();
    if (!r.InRoom()) return false;
    std::optional<RoomInfo> room = r.CurrentRoom();
    // A limit of 0 never counts as full. With a limit of 2, one player gives false and two give
    // true.
    return room && room->maxPlayers > 0 && room->playerCount == room->maxPlayers;
}

// Nothing is started from here: UIManager::WaitingUser notices the full room by polling
// IsRoomFull.
void TandemManager::OnPlayerEnteredRoom(const RoomPlayer& player) {
    Log::Info("Player " + std::to_string(player.actor) + " entered a room");
}

void TandemManager::OnPlayerLeftRoom(const RoomPlayer& player) {
    Log::Info("OnPlayerLeftRoom " + DescribePlayer(player));
    GameManager* gm = GameManager::GetI();
    // PeerLeft comes before the disconnect, so the chat line and the marked name are in place
    // before OnDisconnected takes the table down.
    if (gm && gm->m_Mode == 1) gm->PeerLeft();
    if (Rooms().IsConnected()) Rooms().Disconnect();
}

void TandemManager::OnDisconnected(DisconnectCause cause) {
    const std::string& screen = GetEngine().ActiveScreen();
    Log::Info("### Disconnected from server for reason " + std::string(ToString(cause)) + " : " + screen);
    // Lets HasWork put the hook to sleep once the disconnected state has been shown.
    connectAsked_ = false;
    teamChosen_ = false;
    // The boards belonged to the room this client was in.
    if (gameInitializer) gameInitializer->ClearBoards();
    // The flags and boards are reset on every screen, but the slots, the connect screen and the
    // table are touched only on this one.
    if (screen != "Pelmora") return;
    if (WaitRoom* w = WaitRoom::GetI()) {
        w->SlotEmpty();
        w->SlotEnable();
    }
    if (uiManager) uiManager->OnMultiPlayerModeSelected();
    // Without the connection an online game cannot go on: the table goes back to the waiting room.
    GameManager* gm = GameManager::GetI();
    // Comes last because it loads the screen again. If LeaveOnlineGame caused this disconnect
    // itself, its leaving_ flag makes the call return at once.
    if (gm && gm->m_Mode == 1) gm->LeaveOnlineGame("disconnected");
}

void TandemManager::OnLeftLobby() { Log::Info("OnLeftLobby "); }

void TandemManager::OnLeftRoom() {
    Log::Info("OnLeftRoom ");
    // Leaving a room can happen without losing the connection, so the side and the boards are
    // cleared here as well as in OnDisconnected.
    teamChosen_ = false;
    if (gameInitializer) gameInitializer->ClearBoards();
}

void TandemManager::OnApplicationQuit() {
    bool connected = Rooms().IsConnected();
    Log::Info(std::string("OnApplicationQuit ") + FlagText(connected));
    if (connected) Rooms().Disconnect();
}

}  // namespace pelmora
