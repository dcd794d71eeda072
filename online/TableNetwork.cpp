// The table's remote calls as they arrive on its view: each one is checked for its arguments
// (by the view) and for its sender (here) before its handler runs.
#include "online/NetworkView.h"
#include "online/OnlineTypes.h"
#include "online/TandemManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Presentation.h"
#include "platform/rooms/RoomService.h"
#include "table/GameManager.h"

namespace pelmora {

// The calls sent to "the other device" come from the room's other player and nobody else.
bool GameManager::FromPeer(int sender, const char* call) const {
    int peer = TandemManager::PeerActor();
    if (peer != 0 && sender == peer) return true;
    Log::Warning(std::string(call) + " refused: sent by actor " + std::to_string(sender) + ", the opponent is actor " +
                 std::to_string(peer));
    return false;
}

namespace {
// Which side a StopRPC or RestartRPC speaks for is the server's stamp: this device's own call
// names this player, the opponent's call is the opponent's even when both players have one name.
// A call from the opponent that names this player (under another name than the opponent's) would
// settle or deal for this device: refused, as is a call from anyone else.
std::optional<bool> SenderSide(const GameManager& gm, int sender, const std::string& name, const char* call) {
    const int local = Rooms().LocalActor();
    const int peer = TandemManager::PeerActor();
    if (sender == local && name == gm.UserName1) return true;
    if (sender == peer && peer != 0 && (name != gm.UserName1 || gm.UserName1 == gm.UserName2)) return false;
    Log::Warning(std::string(call) + " refused: it names '" + LogText(name, 64) + "' and came from actor " +
                 std::to_string(sender) + " (this device is actor " + std::to_string(local) + ", the opponent actor " +
                 std::to_string(peer) + ")");
    return std::nullopt;
}
}  // namespace

void GameManager::ListenForTableCalls() {
    NetworkView* view = gameObject()->GetComponent<NetworkView>();
    if (!view) view = gameObject()->AddComponent<NetworkView>();
    view->On<int, std::string, std::string>(
        "GameStat", [this](int sender, int stat, const std::string& user, const std::string& score) {
            if (FromPeer(sender, "GameStat")) GameStat(stat, user, score);
        });
    view->On<int, int, int, int>("PutXyRPC", [this](int sender, int idx, int vGo, int vKjin, int vSelect) {
        if (FromPeer(sender, "PutXyRPC")) PutXyRPC(idx, vGo, vKjin, vSelect);
    });
    view->On<>("PutRPC", [this](int sender) {
        if (FromPeer(sender, "PutRPC")) PutRPC();
    });
    view->On<int, int>("GoRPC", [this](int sender, int goDlg, int go) {
        if (FromPeer(sender, "GoRPC")) GoRPC(goDlg, go);
    });
    view->On<std::string, int, std::string>(
        "StopRPC", [this](int sender, const std::string& name, int score, const std::string& scoreText) {
            std::optional<bool> local = SenderSide(*this, sender, name, "StopRPC");
            if (!local) return;
            auto settle = [this, l = *local, name, score, scoreText] { SettleStop(l, name, score, scoreText); };
            if (!HoldUntilTurnChanged(settle, true)) settle();
        });
    view->On<std::string, std::string>("RestartRPC", [this](int sender, const std::string& name, const std::string& deal) {
        std::optional<bool> mine = SenderSide(*this, sender, name, "RestartRPC");
        if (!mine) return;
        auto next = [this, m = *mine, name, deal] { DealNext(m, name, deal); };
        if (!HoldUntilTurnChanged(next, false)) next();
    });
    view->On<std::string>("ChatMsg", [this](int sender, const std::string& msg) {
        if (sender != Rooms().LocalActor() && !FromPeer(sender, "ChatMsg")) return;
        ChatMsg(PlainText(msg));
    });
    view->Observe(kTableView);
}

}  // namespace pelmora
