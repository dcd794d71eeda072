#pragma once
// The online screens of the table: the connect screen with its status text, the side-selection
// screen with the waiting text, the game screen and the game-over screen. It starts matchmaking
// from the level drop-down or a waiting-room slot, and waits for the opponent once a room has
// been joined (WaitingUser).
#include <string>

#include "online/OnlineTypes.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace pelmora {

class TandemManager;
class Button;
class TextLabel;
class Dropdown;
class GameObject;

class UIManager : public Component {
public:
    TandemManager* tandemManager = nullptr;
    Button* whiteTeamButtonButton = nullptr;
    Button* blackTeamButtonButton = nullptr;
    TextLabel* finishText = nullptr;
    TextLabel* connectionStatus = nullptr;
    GameObject* GameOverScreen = nullptr;
    GameObject* ConnectScreen = nullptr;
    GameObject* TeamSelectionScreen = nullptr;
    GameObject* GameModeSelectionScreen = nullptr;
    GameObject* GameScreen = nullptr;
    Dropdown* gameLevelSelection = nullptr;
    Button* ConnectButton = nullptr;
    TextLabel* TeamButton = nullptr;
    TextLabel* StatButton = nullptr;
    static UIManager* m_Instance;

    ~UIManager() override;
    static UIManager* GetI();

    void OnConnect();
    void OnConnect(Level lev);
    void OnConnectCancel();
    void SelectTeam(int team);
    void RestrictTeamChoice(TeamColor occupied);
    void SetConnectionStatusText(const std::string& text);
    void ShowTeamSelectionScreen();
    void OnMultiPlayerModeSelected();
    void OnGameStarted();
    void OnGameLaunched();
    void OnSinglePlayerModeSelected();
    void OnGameFinished(const std::string& winner);

    // Back to the slots: emptied, open by the player's points, the connect screen shown.
    void ResetWaitingRoom();
    // The text of the side-button area while waiting: `marks` around "Player Waiting", 0 to 3 of
    // them ("." for the wait for the opponent, "-" for the wait for the boards).
    void SetWaitingText(int counter, char mark);
    // Moves the side-button area to the chosen slot.
    void MoveTeamButtonToSlot(int slot);
    // "rooms / players Games" as the service last told.
    void ShowServiceCounts();
    bool Waiting() const { return waiting_ != 0; }

    void Awake() override;
    void OnDestroy() override;

private:
    Routine WaitingUser();
    RoutineId waiting_ = 0;
};

// The waiting text for a step of the counter: "Player Waiting", ". Player Waiting .", ...
std::string WaitingText(int counter, char mark);

}  // namespace pelmora
