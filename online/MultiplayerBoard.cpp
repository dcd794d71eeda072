/*
 * Ties a board to its network view and acts on the start call: each device that accepts it logs
 * the players, and the master client alone goes on to open the online game.
 */
#include "online/MultiplayerBoard.h"

#include "online/NetworkView.h"
#include "online/OnlineTypes.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomService.h"
#include "table/GameManager.h"

namespace pelmora {

void MultiplayerBoard::Listen(NetworkView& view, int viewId) {
    networkView = &view;
    view.On<>("RPC_GameStart", [this](int sender) { RPC_GameStart(sender); });
    // Comes after On, since the view drops a call whose name has no handler yet.
    view.Observe(viewId);
}

void MultiplayerBoard::RPC_GameStart(int sender) {
    // The start goes out through the sender's own board: from anyone else it is not the start.
    if (sender != owner) {
        Log::Warning("RPC_GameStart refused: board of actor " + std::to_string(owner) + ", sent by actor " +
                     std::to_string(sender));
        return;
    }
    Log::Info("########Game Start");
    for (const RoomPlayer& p : Rooms().Players())
        Log::Info("#### Nick " + LogText(p.nickname, 64) + " " + std::to_string(p.Score()));
    if (!Rooms().IsMasterClient()) return;
    if (GameManager* gm = GameManager::GetI()) gm->OpenOnlineGame();
}

}  // namespace pelmora
