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

// The peer's turn begins on its device once it has replayed this side's move, while this side may
// still be scoring that move (its captured cards on their way into the pile, the turn change under
// way): its next card can come with the acknowledgement. And a peer that deals sooner can play its
// first card while this side still gathers the last game or lays out the deal. A card played then
// would be played as this side's (a bonus card would take a Skin for this side and leave this side
// to play again), or missed. So the peer's moves wait, in the order they came, until the turn has
// passed to the peer here and the peer's previous card has been played out.
void GameManager::PutXyRPC(int idx, int vGo, int vKjin, int vSelect) {
    peerMoves_.push_back({idx, vGo, vKjin, vSelect});
    if (!peerMovesPlaying_) StartRoutine(PlayPeerMoves());
}

// The table is where the peer's device was when it played: dealt (the cards of the last game
// gathered and the new deal laid out), this side's turn change over, the peer's last card played.
bool GameManager::PeerMayMove() const {
    return CurTurn == OTHERTURN && FirstStart == 2 && !turnChangeUnderway_ && TouchedCard == nullptr &&
           !IsInvoking("Restart") && !IsInvoking("RestartInit");
}

Routine GameManager::PlayPeerMoves() {
    // Stopped with the table, it takes the moves not yet played with it.
    struct Playing {
        GameManager& gm;
        explicit Playing(GameManager& g) : gm(g) { gm.peerMovesPlaying_ = true; }
        ~Playing() {
            gm.peerMovesPlaying_ = false;
            gm.peerMoves_.clear();
        }
        Playing(const Playing&) = delete;
        Playing& operator=(const Playing&) = delete;
    } playing(*this);
    while (!peerMoves_.empty()) {
        if (!PeerMayMove()) Log::Info(" PutXyRPC " + std::to_string(peerMoves_.front().idx) + " waits for the turn");
        co_await WaitFor(changed_, [this] { return PeerMayMove(); });
        const PeerMove m = peerMoves_.front();
        peerMoves_.pop_front();
        PlayPeerMove(m);
    }
}

void GameManager::PlayPeerMove(const PeerMove& m) {
    Log::Info(" PutXyRPC " + std::to_string(m.idx) + " go " + std::to_string(m.go) + " kj " + std::to_string(m.kukjin) +
              " select" + std::to_string(m.select));
    OneTwo = 0;
    SetTimeStop(true);
    peerChoices_ = MoveChoices::FromCodes(m.select, m.kukjin);
    for (int i = 0; i < 10; ++i)
        if (Card* c = HandCard(OTHERTURN, i); c && c->Index == m.idx) {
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
