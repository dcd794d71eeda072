/*
 * Sends the game state as a room event and takes it over when that event arrives: SetGameState
 * leaves `state` as it is, and within this class only OnEvent assigns it.
 */
#include "online/MultiplayerGameController.h"

#include "online/TandemManager.h"
#include "platform/engine/Log.h"

namespace pelmora {

void MultiplayerGameController::OnEnable() {
    if (listening_) return;
    Rooms().AddCallbackTarget(this);
    listening_ = true;
}

void MultiplayerGameController::OnDisable() {
    // OnDestroy comes through here as well, so the flag keeps the target from being removed twice.
    if (!listening_) return;
    Rooms().RemoveCallbackTarget(this);
    listening_ = false;
}

void MultiplayerGameController::SetGameState(GameState newState) {
    Rooms().RaiseEvent(SET_GAME_STATE_EVENT_CODE, {static_cast<int>(newState)}, RpcTarget::All);
}

void MultiplayerGameController::TryToStartThisGame() {
    if (networkManager && networkManager->IsRoomFull()) SetGameState(GameState::Play);
}

void MultiplayerGameController::OnEvent(std::uint8_t code, const std::vector<RpcArg>& data, int sender) {
    if (code != SET_GAME_STATE_EVENT_CODE) return;
    const int* v = data.empty() ? nullptr : std::get_if<int>(&data.front());
    // Checked before the cast: 0 to 2 pass, while 3, a text or an empty list is dropped.
    if (!v || *v < static_cast<int>(GameState::Init) || *v > static_cast<int>(GameState::Finished)) {
        Log::Warning("Game state event from actor " + std::to_string(sender) + " dropped: no game state in it");
        return;
    }
    state = static_cast<GameState>(*v);
}

}  // namespace pelmora
