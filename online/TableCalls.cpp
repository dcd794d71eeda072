// The table's remote calls: the move sent to the peer with its choices, the peer's move replayed,
// the acknowledgement, Go and Stop, the next deal order.
#include <cstdint>

#include "dialogs/DialogManager.h"
#include "flow/Points.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomService.h"
#include "online/OnlineTypes.h"
#include "online/TableTexts.h"
#include "table/GameManager.h"

namespace pelmora {

// ---------------------------------------------------------------- the own move

void GameManager::PutXy(int cardId) {
    Log::Info(" PutXy ", cardId);
    SetTimeStop(true);
    StartRoutine(PutXyCall(cardId));
}

// The move goes to the peer once it has been played out here, choices and deck flip included
// (the turn change has begun, or a bonus card has been exchanged).
Routine GameManager::PutXyCall(int cardId) {
    co_await WaitFor(changed_, [this] { return PutTurn != 0; });
    ResetTurnTimer();
    SetTimeStop(false);
    const MoveChoices& c = choices_;
    Log::Info(" PutXyCall ", cardId, " ", c.SelectCode());
    Log::Info(" SendPutXyRPC ");
    Rooms().Rpc("PutXyRPC", RpcTarget::Others, {cardId, Go1, c.KukjinCode(), c.SelectCode()});
}

// ---------------------------------------------------------------- the peer's move

void GameManager::PutXyRPC(int idx, int vGo, int vKjin, int vSelect) {
    Log::Info(" PutXyRPC " + std::to_string(idx) + " go " + std::to_string(vGo) + " kj " + std::to_string(vKjin) +
              " select" + std::to_string(vSelect));
    OneTwo = 0;
    SetTimeStop(true);
    peerChoices_ = MoveChoices::FromCodes(vSelect, vKjin);
    for (int i = 0; i < 10; ++i)
        if (Card* c = CardIn(HandSlot(OTHERTURN, i)); c && c->Index == idx) {
            TouchedCard = c;
            c->gameObject()->SendMessage("PutEnemyCard");
            Changed();
            return;
        }
}

// The peer has replayed the own move: the turn change goes on.
void GameManager::PutRPC() {
    PutTurn = 0;
    ResetTurnTimer();
    Changed();
}

// ---------------------------------------------------------------- Go, Stop, the next deal

void GameManager::GoRPC(int GoDlg, int Go) {
    Log::Info("GoRPC ", GoDlg, " Go ", Go);
    peerGo_ = GoDlg;
    // The count comes from the peer: whatever it says, it stays a count a game can reach.
    if (Go >= 1) {
        Go2 = points::ClampGo(Go);
        SayGo(OTHERTURN, Go2);
    } else {
        Go2 = points::ClampGo(-std::int64_t{Go});
        Changed();
    }
}

void GameManager::StopRPC(const std::string& name, int score, const std::string& scoreText) {
    SettleStop(name == UserName1, name, score, scoreText);
}

void GameManager::SettleStop(bool local, const std::string& name, int score, const std::string& scoreText) {
    DialogManager::Instance().Pop();
    question_.reset();
    peerGo_ = 0;
    SetDialog(0);
    SetTimeStop(true);
    CurTurn = OTHERTURN;
    SettleRecord rec;
    rec.side = local ? PLAYERTURN : OTHERTURN;
    rec.reason = "stop";
    rec.amount = score;
    rec.gp1Before = GamePoint1;
    rec.gp2Before = GamePoint2;
    rec.text = scoreText;
    if (score > 0) {
        std::string said = std::to_string(score) + ProStopText();
        if (m_Speech) Speak(said);
        // The peer's explanation is the peer's text: shown as it came, never as markup.
        ChatMsgSet(PlainText(name) + " : " + (local ? scoreText : PlainText(scoreText)));
        Toast(said, 1000, local ? 150 : -250);
        // Online a loser below 10 is first raised to 10, and then pays nothing.
        if (local && GamePoint2 <= 9) GamePoint2 = 10;
        if (!local && GamePoint1 <= 9) GamePoint1 = 10;
        MovePoints(local, score, rec.paid);
        CountWin(local);
        if (Foul == 1) points::CountDown(GameTotal1);
        HandRecordToServices();
        SaveScore();
    } else if (Foul == 1) {
        points::CountDown(GameTotal1);
        SaveScore();
    }
    if (observer_) observer_->OnSettle(*this, rec);
    Foul = 0;
    SetDialog(0);
    Changed();
    if (local) {
        CardInit(1);
        Rooms().Rpc("RestartRPC", RpcTarget::All, {name, DealText(table)});
    } else {
        Log::Info("StopRPC ");
    }
}

void GameManager::RestartRPC(const std::string& name, const std::string& score) {
    DealNext(name == UserName1, name, score);
}

void GameManager::DealNext(bool mine, const std::string& name, const std::string& score) {
    // The deal text is 50 distinct ids each followed by ":". Anything else is refused whole: a
    // table laid out from it would not be the peer's.
    std::optional<std::vector<int>> ids = ReadDealText(score);
    if (!ids) {
        Log::Error("RestartRPC refused a malformed deal text: " + LogText(score, 200));
        if (m_Mode == 1) LeaveOnlineGame("malformed deal order");
        return;
    }
    table = *ids;
    CurTurn = mine ? PLAYERTURN : OTHERTURN;
    if (!mine) ExchangeHands();
    CardInit(0);
    if (MyHint) MyHint->SetActive(false);
    CurTurn = mine ? PLAYERTURN : OTHERTURN;
    Log::Info(std::string("RestartRPC Turn ") + TurnName(CurTurn) + " UserName1 " + UserName1 + " name " +
              LogText(name, 64));
    Invoke("Restart", timing::kSettleToGather);
    Changed();
}

}  // namespace pelmora
