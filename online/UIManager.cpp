/*
 * Switches the online screens and runs the wait for an opponent. A level choice is handed to
 * TandemManager, which connects and calls back with ShowTeamSelectionScreen once a room is joined.
 * That starts the WaitingUser routine, which animates the waiting text until the room is full or
 * the connection is gone. It then either chooses the side, which leads to OnGameStarted, or resets
 * the slots and returns to the connect screen. One routine id, waiting_, tells whether a wait is
 * running.
 */
#include "online/UIManager.h"

#include "online/TandemManager.h"
#include "online/WaitRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/SingleInstance.h"
#include "platform/rooms/RoomService.h"

namespace pelmora {

UIManager* UIManager::m_Instance = nullptr;

UIManager::~UIManager() {
    if (m_Instance == this) m_Instance = nullptr;
}

// (Two blanks before "Null": the log line as it has always read.)
UIManager* UIManager::GetI() { return LookUpInstance(m_Instance, "UIManager "); }

namespace {
// Screens are optional: a pointer that was not set is skipped, so the switching methods need no
// checks of their own.
void Show(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
void ShowLabel(TextLabel* t, bool on) {
    if (t) t->gameObject()->SetActive(on);
}
}  // namespace

std::string WaitingText(int counter, char mark) {
    // The count repeats every four steps, so 2 and 6 both give ".. Player Waiting ..". A negative
    // counter is taken as no marks, since converting it to size_t would ask for a huge string.
    std::string marks(static_cast<std::size_t>(counter < 0 ? 0 : counter % 4), mark);
    return counter % 4 == 0 ? "Player Waiting" : marks + " Player Waiting " + marks;
}

void UIManager::Awake() {
    if (gameLevelSelection) {
        gameLevelSelection->options.clear();
        // Options are added in level order, so the index chosen in the drop-down is the level
        // value that OnConnect casts back.
        for (int l = 0; l < kLevelCount; ++l) gameLevelSelection->options.push_back(LevelName(l));
    }
    OnMultiPlayerModeSelected();
}

void UIManager::OnDestroy() {
    // The routine works on this object's members and must not resume after it is gone.
    StopRoutine(waiting_);
    waiting_ = 0;
}

// ---------------------------------------------------------------- matchmaking

void UIManager::OnConnect() {
    int lev = gameLevelSelection ? gameLevelSelection->value : 0;
    // An index outside the levels falls back to 0, which keeps the cast below within the enum's
    // levels.
    if (lev < 0 || lev >= kLevelCount) lev = 0;
    OnConnect(static_cast<Level>(lev));
}

void UIManager::OnConnect(Level lev) {
    // Blocks a second connect while this one is under way; OnMultiPlayerModeSelected enables the
    // button again.
    if (ConnectButton) ConnectButton->interactable = false;
    if (!tandemManager) {
        Log::Error("UIManager has no TandemManager");
        return;
    }
    // The level has to be set first, because Connect may join a room at once and filters by it.
    tandemManager->SetPlayerLevel(lev);
    tandemManager->Connect();
}

void UIManager::OnConnectCancel() {
    // A running wait is not stopped here. It sees the lost connection after its next half second
    // and resets the waiting room itself.
    if (Rooms().IsConnected()) Rooms().Disconnect();
    OnMultiPlayerModeSelected();
    if (WaitRoom* w = WaitRoom::GetI()) {
        w->SlotEnable();
        w->SlotEmpty();
    }
    if (StatButton) StatButton->text = "0 / 0 Games";
}

// The argument does not influence the side: WaitingUser passes 0 on both devices, and the master
// still gets 1.
void UIManager::SelectTeam(int /*team*/) {
    // The side is the room's: its master takes side 1, the other device side 0. It is chosen
    // once per room (a button and the end of the wait may both ask).
    if (!tandemManager || tandemManager->TeamChosen()) return;
    tandemManager->SetPlayerTeam(Rooms().IsMasterClient() ? 1 : 0);
}

// Only disables the button. The side itself is decided in SelectTeam, which does not look at it.
void UIManager::RestrictTeamChoice(TeamColor occupied) {
    Button* b = occupied == TeamColor::White ? whiteTeamButtonButton : blackTeamButtonButton;
    if (b) b->interactable = false;
}

void UIManager::SetConnectionStatusText(const std::string& text) {
    if (connectionStatus) connectionStatus->text = text;
}

void UIManager::ResetWaitingRoom() {
    if (WaitRoom* w = WaitRoom::GetI()) {
        w->SlotEmpty();
        w->SlotEnable();
    }
    OnMultiPlayerModeSelected();
}

void UIManager::SetWaitingText(int counter, char mark) {
    if (TeamButton) TeamButton->text = WaitingText(counter, mark);
}

void UIManager::MoveTeamButtonToSlot(int slot) {
    WaitRoom* w = WaitRoom::GetI();
    // There are four positions, 0 to 3; any other slot leaves the area where it is.
    if (!w || slot < 0 || slot >= 4 || !TeamButton) return;
    if (GameObject* area = TeamButton->gameObject()->Parent()) area->SetPosition(w->waitPosition[static_cast<std::size_t>(slot)]);
}

void UIManager::ShowServiceCounts() {
    if (StatButton)
        StatButton->text =
            std::to_string(Rooms().CountOfRooms()) + " / " + std::to_string(Rooms().CountOfPlayers()) + " Games";
}

// ---------------------------------------------------------------- the wait for the opponent

void UIManager::ShowTeamSelectionScreen() {
    Show(GameOverScreen, false);
    Show(TeamSelectionScreen, true);
    Show(ConnectScreen, false);
    // An earlier wait is stopped first, so two routines never animate the text and choose a side
    // at the same time.
    StopRoutine(waiting_);
    waiting_ = StartRoutine(WaitingUser());
}

Routine UIManager::WaitingUser() {
    // 1.
    int counter = 0;
    // A myCheck of -1 means that no slot was chosen, so the area is not moved.
    if (WaitRoom* w = WaitRoom::GetI(); w && w->myCheck != -1) MoveTeamButtonToSlot(w->myCheck);
    // 2.
    Rooms().RefreshCounts();
    ShowServiceCounts();
    // 3. to 5.
    for (;;) {
        // Tested before the first pause, so the player who fills the room goes on without waiting.
        if (tandemManager && tandemManager->IsRoomFull()) break;
        co_await WaitSeconds(0.5_s);
        // Runs 1, 2, 3, 0, so the text grows to three marks and then returns to the plain words.
        counter = (counter + 1) % 4;
        SetWaitingText(counter, '.');
        if (!Rooms().IsConnected()) break;
    }
    // 6.
    waiting_ = 0;
    // The loop can end with a full room or a lost connection. Asking again also covers a room that
    // was full when the connection dropped.
    if (Rooms().IsConnected())
        SelectTeam(0);
    else
        ResetWaitingRoom();
}

// ---------------------------------------------------------------- the screens

void UIManager::OnMultiPlayerModeSelected() {
    ShowLabel(connectionStatus, true);
    Show(GameOverScreen, false);
    Show(TeamSelectionScreen, false);
    Show(ConnectScreen, true);
    Show(GameModeSelectionScreen, false);
    // The drop-down's connect works again from the slots' screen.
    if (ConnectButton) ConnectButton->interactable = true;
}

// Of the screen methods here only this one touches GameScreen; the others leave it as it is.
void UIManager::OnGameStarted() {
    ShowLabel(connectionStatus, false);
    Show(GameOverScreen, false);
    Show(TeamSelectionScreen, false);
    Show(ConnectScreen, false);
    Show(GameModeSelectionScreen, false);
    Show(GameScreen, true);
}

void UIManager::OnGameLaunched() {
    Show(GameOverScreen, false);
    Show(TeamSelectionScreen, false);
    Show(ConnectScreen, false);
    Show(GameModeSelectionScreen, true);
}

void UIManager::OnSinglePlayerModeSelected() {
    Show(GameOverScreen, false);
    Show(TeamSelectionScreen, false);
    Show(ConnectScreen, false);
    Show(GameModeSelectionScreen, false);
}

// The game screen stays active while the result is shown. The winner's name goes through PlainText
// before it reaches the label.
void UIManager::OnGameFinished(const std::string& winner) {
    Show(GameOverScreen, true);
    Show(TeamSelectionScreen, false);
    Show(ConnectScreen, false);
    if (finishText) finishText->text = PlainText(winner) + " won";
}

}  // namespace pelmora
