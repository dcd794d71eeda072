#pragma once
// The room-wide game state, kept by an event every client of the room receives. The table does
// not use it: nothing raises the state and nothing reads it; it is here for the room's own use.
#include <cstdint>
#include <vector>

#include "online/OnlineTypes.h"
#include "platform/engine/Component.h"
#include "platform/rooms/RoomService.h"

namespace pelmora {

class TandemManager;

class MultiplayerGameController : public Component, public RoomCallbacks {
public:
    const std::uint8_t SET_GAME_STATE_EVENT_CODE;
    GameState state = GameState::Init;
    TandemManager* networkManager = nullptr;

    MultiplayerGameController() : SET_GAME_STATE_EVENT_CODE(1) {}

    void SetNetworkManager(TandemManager* manager) { networkManager = manager; }
    void SetLocalPlayer() {}
    // Raises the state to every client of the room, this one included.
    void SetGameState(GameState newState);
    // Play, once the room is full.
    void TryToStartThisGame();

    void OnEvent(std::uint8_t code, const std::vector<RpcArg>& data, int sender) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }

private:
    bool listening_ = false;
};

}  // namespace pelmora
