#pragma once
// A device's board object in the room: made from its side's template when the side is chosen,
// seen on both devices. It carries the start call of the handshake.
#include "platform/engine/Component.h"

namespace pelmora {

class NetworkView;

class MultiplayerBoard : public Component {
public:
    NetworkView* networkView = nullptr;  // its network view
    int owner = 0;                      // the actor who made it

    // "RPC_GameStart" from the board's owner: the master opens the game.
    void RPC_GameStart(int sender);
    // Receives the board's calls on `view`.
    void Listen(NetworkView& view, int viewId);
};

}  // namespace pelmora
