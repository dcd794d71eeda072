// The table's side of the start handshake, the opponent leaving and the chat.
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "online/OnlineTypes.h"
#include "online/TableTexts.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

namespace {
// Gives an empty string while there is no ConfigData, so the handshake can still be sent without
// an id.
std::string OwnId() {
    ConfigData* cfg = ConfigData::GetI();
    return cfg ? cfg->config_ID : std::string();
}
}  // namespace

// Without a GPGSManager the default PeerStats are written, giving "0:0:0:0:", which the peer still
// reads as four valid numbers.
std::string GameManager::OwnStatsText() {
    PeerStats s;
    if (GPGSManager* g = GPGSManager::GetI()) {
        s.points = g->GamePoint;
        s.total = g->GameTotal;
        s.wins = g->GameWin;
        s.losses = g->GameLose;
    }
    return StatsText(s);
}

// ---------------------------------------------------------------- the handshake

void GameManager::OpenOnlineGame() {
    if (GameStatus != 0) {
        Log::Warning("OnConnectedToServer ignored: a game is running here");
        return;
    }
    StartGame = 1;
    Log::Info("OnConnectedToServer " + OwnId());
    // Stat 0 is the opening. The statistics text ends in a colon with nothing behind it, so the
    // receiver reads an empty marker and expects no deal order.
    Rooms().Rpc("GameStat", RpcTarget::Others, {0, OwnId(), OwnStatsText()});
    ChatMsg("OnConnectedToGame");
    Changed();
}

void GameManager::GameStat(int stat, const std::string& user, const std::string& score) {
    // An answer is for a table that waits for its deal; once a game runs here it would lay out
    // another table under the one being played.
    // The opening is the master's and goes to the other device; the answer and the refusal go
    // back to the master.
    if ((stat == 0) == Rooms().IsMasterClient()) {
        Log::Warning("GameStat " + std::to_string(stat) + " ignored: not a call for the " +
                     (Rooms().IsMasterClient() ? "master" : "joiner"));
        return;
    }
    // A refusal (-2) passes even while a game runs and still ends the connection. An opening
    // passes too, because its refusal is sent further down, where the master can be told.
    if (stat != 0 && stat != -2 && GameStatus != 0) {
        Log::Warning("GameStat " + std::to_string(stat) + " ignored: a game is running here");
        return;
    }
    // 1.
    TurnCount = 0;
    UserName2 = user;
    StatsReading r = ReadStatsText(score);
    Log::Info("GameStat " + LogText(user, 64) + " len " + std::to_string(r.fields));
    // 2.
    if (GPGSManager* g = GPGSManager::GetI()) {
        GameTotal1 = g->GameTotal;
        GameWin1 = g->GameWin;
        GameLose1 = g->GameLose;
        GamePoint1 = g->GamePoint;
    }
    if (!r.numbers) {
        Log::Error("GameStat refused: the statistics text is not four numbers: " + LogText(score, 80));
        LeaveOnlineGame("unreadable statistics");
        return;
    }
    GameTotal2 = r.stats.total;
    GameWin2 = r.stats.wins;
    GameLose2 = r.stats.losses;
    GamePoint2 = r.stats.points;
    // Points have a floor of 10 on both sides of the table: 3 becomes 10, 120 stays.
    if (GamePoint1 < 10) GamePoint1 = 10;
    if (GamePoint2 < 10) GamePoint2 = 10;
    Changed();
    // 3. The deal order comes whole or not at all: a table laid out from part of it would not be
    // the peer's.
    if (r.marker == "+") {
        if (!r.deal) {
            Log::Error("table Error refused the deal order: " + LogText(score, 200));
            LeaveOnlineGame("malformed deal order");
            return;
        }
        table = *r.deal;
    }
    // 4.
    Log::Info("GameStat " + std::to_string(stat) + " : " + LogText(user, 64) + "StartGame " + std::to_string(StartGame));
    // The first line is the peer's, the second this device's, each as wins, losses, total. A peer
    // text of "120:7:4:3:" gives "# 1: 4 - 3 - 7".
    auto statsLines = [this] {
        ChatMsg("# 1: " + std::to_string(GameWin2) + " - " + std::to_string(GameLose2) + " - " +
                std::to_string(GameTotal2));
        ChatMsg("# 2: " + std::to_string(GameWin1) + " - " + std::to_string(GameLose1) + " - " +
                std::to_string(GameTotal1));
    };
    if (stat == -2) {
        // 5.
        Log::Info("stat disconnect");
        // No screen changes here. When the disconnect is reported, TandemManager::OnDisconnected
        // takes an online table back through LeaveOnlineGame.
        ResetTurnTimer();
        if (Connected()) Rooms().Disconnect();
        return;
    }
    if (stat == 0) {
        // 6.
        ClearChat();
        ChatMsg("# Start Game  ( h )");
        statsLines();
        CardInit(1);
        // Taken after CardInit(1), so the master is sent the order that this table holds once it
        // has been set up.
        std::string deal = DealText(table);
        if (GameStatus != 0) {
            Rooms().Rpc("GameStat", RpcTarget::Others, {-2, OwnId(), OwnStatsText() + "-"});
            return;
        }
        // The joiner has the first turn. The master sets OTHERTURN when the answer arrives, so
        // both tables agree on who moves.
        CurTurn = PLAYERTURN;
        Turn = 1;
        // With statistics "120:7:4:3:" the text begins "120:7:4:3:+:". ReadStatsText takes "+" as
        // the fifth part and hands everything behind its colon to ReadDealText.
        Rooms().Rpc("GameStat", RpcTarget::Others, {1, OwnId(), OwnStatsText() + "+:" + deal});
        ResetTurnTimer();
        GameMode(1);
        return;
    }
    // 7. The answer: the joiner's deal, with the hands the other way round.
    if (r.marker != "+") {
        Log::Error("table Error the answer carries no deal order: " + LogText(score, 200));
        LeaveOnlineGame("answer without a deal order");
        return;
    }
    ClearChat();
    ChatMsg("# Start Game  ( j )");
    statsLines();
    CurTurn = OTHERTURN;
    // The received order has the joiner's hands in the own places, so the exchange has to come
    // before CardInit(0) sets up the table from it.
    ExchangeHands();
    CardInit(0);
    // Set again so that the turn is OTHERTURN when the timer and the mode start, whatever CardInit
    // left in it.
    CurTurn = OTHERTURN;
    ResetTurnTimer();
    GameMode(1);
}

// Swaps places 22 to 26 with 27 to 31, and 36 to 40 with 41 to 45. It needs at least 46 entries in
// the table, and a second call would undo the first.
void GameManager::ExchangeHands() {
    for (std::size_t k = 0; k < 5; ++k) {
        std::swap(table[22 + k], table[27 + k]);
        std::swap(table[36 + k], table[41 + k]);
    }
}

// ---------------------------------------------------------------- the peer gone

void GameManager::PeerLeft() {
    OutSound();
    ChatMsg("#out: " + PlainText(UserName2));
    // The "#" is added after the chat line, so the chat shows the name without it.
    UserName2 = "#" + UserName2;
    StartGame = 0;
    Changed();
}

void GameManager::LeaveOnlineGame(const std::string& why) {
    // Disconnecting below can bring OnDisconnected, which calls this method again; the flag makes
    // that second call return before the screen is loaded twice.
    if (leaving_) return;
    leaving_ = true;
    Log::Info("Online game over (" + why + "): back to the waiting room");
    StartGame = 0;
    StopAllRoutines();
    CancelInvoke();
    if (Connected()) Rooms().Disconnect();
    GetEngine().LoadScreen("Pelmora");
}

// ---------------------------------------------------------------- chat

void GameManager::ClearChat() {
    chat_.clear();
    if (TextLabel* t = ChatObject ? ChatObject->GetComponent<TextLabel>() : nullptr) t->text.clear();
}

void GameManager::OnCommand() {
    InputField* input = Command ? Command->GetComponent<InputField>() : nullptr;
    std::string typed = input ? input->text : std::string();
    // An empty entry is the command to clear the chat, and it clears only this device's.
    if (typed.empty()) {
        ClearChat();
        return;
    }
    Log::Info("OnCommand " + std::to_string(m_Mode));
    // Online, the id, a line break and ">" go in front of the typed text; offline, the text is
    // shown locally without them.
    if (m_Mode == 1)
        Rooms().Rpc("ChatMsg", RpcTarget::AllBuffered, {OwnId() + "\n>" + typed});
    else
        ChatMsg(PlainText(typed));
    if (input) input->text.clear();
}

void GameManager::ChatMsgRPC(const std::string& msg) {
    if (Connected())
        Rooms().Rpc("ChatMsg", RpcTarget::AllBuffered, {msg});
    else
        ChatMsg(msg);
}

}  // namespace pelmora
