#pragma once
// The board objects of the two sides. Each device makes its own side's board through the room
// service, from the template of that side; the service reports every board of the room (its
// own and the peer's, also those made before this device joined) and this makes the local object
// of each, tagged by its template. The device of side 0 waits for both boards, then starts the
// handshake through its own board.
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/rooms/RoomService.h"

namespace pelmora {

class MultiplayerBoard;

class GameInitializer : public Component {
public:
    // The board templates: side 1 and side 0. A board object carries its template's name as tag.
    std::string multiPlayer1 = "Player1";
    std::string multiPlayer2 = "Player2";
    MultiplayerBoard* board = nullptr;  // the last board found by FindBoard

    // Looks up a board object (no further effect).
    void FindBoard();
    // Makes this device's board for its side; side 0 then waits for both boards.
    void CreateMultiplayer(int team);
    // "RPC_GameStart" through the board tagged "Player1".
    void GameStart();
    void RPC_GameStart();
    // Removes the boards of the room left (the next room reports its own).
    void ClearBoards();
    // The local object of a board of the room (the service's instantiate handler).
    void MakeBoard(const NetObject& object);
    void RemoveBoard(int view);

    void Awake() override;
    void OnDestroy() override;

private:
    Routine WaitForBoards();
    bool BothBoards() const;
    MultiplayerBoard* OwnBoard() const;
    RoutineId waiting_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace pelmora
