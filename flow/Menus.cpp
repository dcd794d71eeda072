// The table's menu, exit and name-plate buttons.
#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "front/TextToSpeech.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/rooms/RoomService.h"
#include "table/GameManager.h"

namespace pelmora {

void GameManager::BT_GameMenu() {
    // The flag is 1 while a confirmation is open, so a second press does not stack another one.
    if (Dialog() == 1) return;
    SetDialog(1);
    DialogManager::Instance().Push(std::make_shared<DialogDataConfirm>("-  Goto Menu  -", "", Alive([this](bool ok) {
        Log::Info(ok ? "OK Pressed" : "Cancel Pressed");
        if (ok && Connected()) Rooms().Disconnect();
        // Cleared for both answers; after a Cancel the menu and exit buttons would otherwise
        // refuse every later press.
        SetDialog(0);
        if (ok) GetEngine().LoadScreen(m_Mode == 2 ? "Login" : "Pelmora");
    })));
}

void GameManager::BT_GameHelp() {
    // Checks the manager's current dialog as well as the flag, so that help does not open over
    // either. It leaves the flag itself alone.
    if (Dialog() == 1 || DialogManager::Instance().CurrentDialog()) return;
    LoginRoom::ShowHelp();
}

void GameManager::BT_GameExit() {
    if (Dialog() == 1) return;
    SetDialog(1);
    DialogManager::Instance().Push(std::make_shared<DialogDataConfirm>("-  Game Exit  -", "", Alive([this](bool ok) {
        Log::Info(ok ? "OK Pressed" : "Cancel Pressed");
        // Cancel touches neither the routines nor the connection, so the game goes on.
        if (ok) {
            StopAllRoutines();
            if (Connected()) Rooms().Disconnect();
        }
        SetDialog(0);
        if (ok) OnQuit();
    })));
}

// Leaves without asking. With no connection Login loads at once; otherwise the room is
// disconnected first and LoadLogin follows after the kLeaveToTitle delay.
void GameManager::BT_WaitMenu() {
    StopAllRoutines();
    if (!Connected()) {
        GetEngine().LoadScreen("Login");
        return;
    }
    Rooms().Disconnect();
    Invoke("LoadLogin", timing::kLeaveToTitle);
}

void GameManager::BT_WaitExit() {
    if (Connected()) Rooms().Disconnect();
    SetDialog(0);
    OnQuit();
}

// The turn state in one line for the log, with "none" when no question is on screen.
static std::string StateLine(const GameManager& g) {
    const auto& q = g.QuestionOnScreen();
    return std::string("Turn ") + TurnName(g.CurTurn) + " Dialog " + std::to_string(g.Dialog()) + " Question " +
           (q ? q->window : "none") + " CardMove " + std::to_string(g.CardMove) + " PutTurn " +
           std::to_string(g.PutTurn);
}

void GameManager::BT_UpName() {
    // The toast with the opponent's three counts is for mode 1; the state line is logged in every
    // mode.
    if (m_Mode == 1)
        Toast(PlainText(UserName2) + " : " + std::to_string(GameWin2) + " - " + std::to_string(GameLose2) + " - " +
                  std::to_string(GameTotal2),
              0, 0);
    Log::Info(StateLine(*this));
}

void GameManager::BT_DnName() {
    if (m_Mode == 1)
        Toast(PlainText(UserName1) + " : " + std::to_string(GameWin1) + " - " + std::to_string(GameLose1) + " - " +
                  std::to_string(GameTotal1),
              0, 0);
    Log::Info(StateLine(*this));
}

void GameManager::LoadLogin() { GetEngine().LoadScreen("Login"); }

// Both exit buttons end here. The preferences are flushed before the host is asked to quit, since
// changes still held in memory could otherwise be lost.
void GameManager::OnQuit() {
    Cards.clear();
    table.clear();
    ShakeCard1.clear();
    ShakeCard2.clear();
    Prefs().Flush();
    TextToSpeech::QuitHost("safe");
}

}  // namespace pelmora
