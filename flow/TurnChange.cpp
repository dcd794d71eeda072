// The turn change after every turn: the score, Go or Stop, and the settlement of game points.
#include <algorithm>

#include "dialogs/DialogManager.h"
#include "flow/Other.h"
#include "flow/Player.h"
#include "flow/Points.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

std::string GameManager::ProStopText() {
    ConfigData* cfg = ConfigData::GetI();
    return cfg ? cfg->ProStop : std::string(" Score Stop");
}

namespace {
int Pow2(int k) { return 1 << std::clamp(k, 0, 30); }
int CountHand(const GameObject* hand) {
    int n = 0;
    for (int i = 0; i < 10; ++i)
        if (const GameObject* slot = hand ? hand->GetChild(i) : nullptr; slot && slot->ChildCount() > 0) ++n;
    return n;
}
}  // namespace

bool GameManager::PileMoving(const GameObject* pile) {
    // Nothing moves anywhere while the table has no tween: no card to look at.
    if (!pile || pile->GetEngine().TweenCount() == 0) return false;
    for (const GameObject* row : pile->Children()) {
        if (row->TweenCount() > 0) return true;
        for (const GameObject* card : row->Children())
            if (card->TweenCount() > 0) return true;
    }
    return false;
}

bool GameManager::CheckMove() const { return PileMoving(MyArea) || PileMoving(YouArea); }

std::string GameManager::MakeScoreText(int side, int& amount) {
    TurnType X = side == 1 ? PLAYERTURN : OTHERTURN;
    TurnType Y = side == 1 ? OTHERTURN : PLAYERTURN;
    int S = side == 1 ? Score1 : Score2;
    int G = side == 1 ? Go1 : Go2;
    int K = side == 1 ? Shake1 : Shake2;
    int otherGo = side == 1 ? Go2 : Go1;
    std::string text = " Score = " + std::to_string(S);
    // The amount saturates at the top of the points' range, whatever the counts hold.
    int A = points::ClampPoints(S);
    std::string goPart;
    if (G >= 1) {
        A = points::Plus(S, G);
        goPart = " (+" + std::to_string(G) + ")";
        if (G >= 3) {
            A = points::Times(A, Pow2(G - 2));
            goPart += " (x" + std::to_string(Pow2(G - 2)) + ")";
            Log::Info("Go", side, " Math.Pow ", Pow2(G - 2));
        }
    }
    text += "\n " + std::to_string(G) + " Go = " + std::to_string(A) + goPart;
    std::string shakePart;
    if (K >= 1) {
        A = points::Times(A, Pow2(K));
        shakePart = " (x" + std::to_string(Pow2(K)) + ")";
        Log::Info("Shake", side, " Math.Pow ", Pow2(K));
    }
    text += "\n Shake = " + std::to_string(A) + shakePart;
    std::string P;
    GameObject* yLights = PileRow(Y, 0);
    GameObject* xAnimals = PileRow(X, 1);
    GameObject* ySkins = PileRow(Y, 3);
    if (LightScore(X) >= 3 && CardsIn(yLights) == 0) {
        A = points::Times(A, 2);
        P += " (Light)";
    }
    if (CardsIn(xAnimals) >= 7) {
        A = points::Times(A, 2);
        P += " (Fool)";
    }
    if (SkinScore(X) >= 1 && SkinScore(Y) == 0 && CardsIn(ySkins) >= 1) {
        A = points::Times(A, 2);
        P += " (Skin)";
    }
    if (otherGo >= 1) {
        A = points::Times(A, 2);
        P += " (uGo)";
    }
    text += "\n GPoint = " + std::to_string(A) + P;
    amount = A;
    Log::Info("AllScore", side, " ", A, " ", text);
    return text;
}

// What one run of the turn change keeps for itself.
struct GameManager::TurnEnd {
    int count = 0, count2 = 0;  // cards left in the local and the opponent's hand at its start
    std::string scoreText;
    bool stop = false;          // the game ends at this turn change
};

// 1. The move is over: the timer is held, the hands are counted, the floor is tidied.
GameManager::TurnEnd GameManager::BeginTurnChange() {
    ResetTurnTimer();
    SetTimeStop(true);
    TurnEnd t;
    // A side that has played its ten month cards can play nothing more, even if a bonus card it
    // never played is still in its hand: its hand counts as empty, so the game ends instead of
    // passing the turn to a side that will never move.
    Player* localHand = Player::GetI();
    Other* computer = Other::GetI();
    t.count = localHand && localHand->CardCount <= 0 ? 0 : CountHand(MyCard);
    t.count2 = computer && computer->CardCount <= 0 && !Connected() ? 0 : CountHand(YouCard);
    ResetBadakCards();
    SetDialog(0);
    return t;
}

// 4. The score of the side that has just played.
void GameManager::ScoreTheMove() {
    int Score;
    if (CurTurn == PLAYERTURN) {
        PreScore1 = Score1;
        Score1 = GameScore(CurTurn);
        Score = Score1;
        Log::Info("Score1 ", Score1);
    } else {
        PreScore2 = Score2;
        Score2 = GameScore(CurTurn);
        Score = Score2;
        Log::Info("Score2 ", Score2);
    }
    if (observer_) observer_->OnScore(CurTurn, Score);
}

void GameManager::SayGo(TurnType side, int count) {
    if (m_Speech) Speak(GoString[static_cast<std::size_t>(std::clamp(count, 0, 10))] + " Go");
    Toast(std::to_string(count) + " Go", 1000, side == PLAYERTURN ? 150 : -250);
    if (observer_) observer_->OnGo(side, count);
    Changed();
}

// 10. The other side's turn begins.
void GameManager::PassTheTurn() {
    TouchedCard = nullptr;
    SetTimeStop(false);
    ResetTurnTimer();
    CurTurn = CurTurn == PLAYERTURN ? OTHERTURN : PLAYERTURN;
    CardMove = 0;
    Hint(CurTurn == PLAYERTURN);
    peerGo_ = 0;
    Changed();
}

Routine GameManager::ChangeTurnCall() {
    // While this is true the end of the game told by the peer waits for this turn change; a
    // stopped sequence (the table left) drops what was held with it.
    struct Underway {
        GameManager& gm;
        unsigned serial;
        explicit Underway(GameManager& g) : gm(g), serial(++g.turnChangeSerial_) { gm.turnChangeUnderway_ = true; }
        ~Underway() {
            if (gm.turnChangeSerial_ != serial) return;  // a later turn change holds the calls now
            gm.turnChangeUnderway_ = false;
            gm.heldCalls_.clear();
        }
        Underway(const Underway&) = delete;
        Underway& operator=(const Underway&) = delete;
    } underway(*this);
    TurnEnd t = BeginTurnChange();
    // 2. The peer confirms each move before the turn passes.
    if (Connected() && StartGame == 1) {
        if (CurTurn == OTHERTURN)
            Rooms().Rpc("PutRPC", RpcTarget::Others, {});
        else
            co_await WaitFor(changed_, [this] { return PutTurn != 1 || StartGame != 1; });
    }
    // 3. The captured cards come to rest.
    co_await WaitFor(pilesAtRest_, [this] { return !CheckMove(); });
    ScoreTheMove();
    ConfigData* cfg = ConfigData::GetI();

    // 5. The local player may Go or Stop.
    if (Score1 >= 5 && Score1 > PreScore1 && CurTurn == PLAYERTURN) {
        t.scoreText = MakeScoreText(1, AllScore1);
        if (t.count >= 1) {
            if (m_Speech) Speak(cfg ? cfg->ProGo : std::string("Select Gostop"));
            // (The question is a named value: g++ 12 destroys temporaries of a co_await twice.)
            const GoQuestion question{"-  Go or Stop - " + PlainText(UserName1), t.scoreText};
            bool go = co_await Ask(question);
            SetTimeStop(true);
            if (go) {
                ++Go1;
                if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {2, Go1});
                SayGo(PLAYERTURN, Go1);
            } else {
                t.stop = true;
                if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {3, -Go1});
            }
        } else {
            // The last card made the score: the game stops without a question.
            SetDialog(0);
            t.stop = true;
            if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {3, -Go1});
            t.scoreText = std::to_string(AllScore1) + ProStopText() + "\n" + t.scoreText + "\n";
        }
    }
    // 6. Online, the first time the opponent scores the game counts as guarded until it is settled.
    if (m_Mode <= 1 && Foul == 0 && Score2 >= 1) {
        Foul = 1;
        points::CountUp(GameTotal1);
        SaveScore();
    }
    // 7. The opponent's decision.
    if (Score2 >= 5 && Score2 > PreScore2 && CurTurn == OTHERTURN) {
        t.scoreText = MakeScoreText(2, AllScore2);
        if (Connected()) {
            // The peer decides on its own device; its decision comes as a message. With its hand
            // empty it stops without a question, but that Stop is still a message: passing the
            // turn before it comes would let this side play a card the peer never sees.
            const PeerDecidingNotice notice{"-  Go or Stop - Waiting", t.scoreText};
            if (t.count2 >= 1) ShowNotice(notice);
            // The peer gone, nobody decides: the wait ends with it.
            co_await WaitFor(changed_, [this] { return peerGo_ != 0 || !heldCalls_.empty() || StartGame != 1; });
            SetTimeStop(true);
            if (t.count2 >= 1)
                CloseNotice();
            else
                SetDialog(0);
        } else if (t.count2 == 0 || Score1 >= 1) {
            // The computer stops once the local player has a point, or when its hand is empty.
            t.scoreText = std::to_string(AllScore2) + ProStopText() + "\n" + t.scoreText + "\n";
            t.stop = true;
        } else {
            ++Go2;
            SayGo(OTHERTURN, Go2);
        }
    }
    if (peerGo_ == 3 || !heldCalls_.empty()) t.stop = true;
    // 8. Three Bucks end the game.
    lastSettleReason_ = t.stop ? "stop" : "";
    auto threeBucks = [&](int bucks, int shakes, int& score, int& all) {
        if (bucks != 3) return;
        t.scoreText = " Score = 5";
        if (shakes >= 1) {
            score = all = points::Times(5, Pow2(shakes));
            t.scoreText += "\n Shake = " + std::to_string(all) + " (x" + std::to_string(Pow2(shakes)) + ")";
        } else {
            score = all = 5;
        }
        t.scoreText += "\n GPoint = " + std::to_string(all) + "  ( 3 Buck )\n";
        t.stop = true;
        lastSettleReason_ = "three_bucks";
    };
    threeBucks(Buck1, Shake1, Score1, AllScore1);
    threeBucks(Buck2, Shake2, Score2, AllScore2);
    // 9.
    SetTimeStop(true);
    // 10. The turn passes, unless the game ends here.
    if (t.count != 0 || t.count2 != 0) {
        if (!t.stop) {
            turnChangeUnderway_ = false;
            PassTheTurn();
            co_return;
        }
    } else if (!t.stop) {
        // The last cards have been played: the side of the last move is settled.
        AllScore1 = 0;
        ChatMsgSet("");
        lastSettleReason_ = "last_card";
    }
    // 11. Settle.
    ScoreTextStore_ = t.scoreText;
    if (!heldCalls_.empty()) {
        // The peer's Stop came while this side was still taking in the move: it settles the game.
    } else if (Connected()) {
        if (CurTurn == PLAYERTURN) Rooms().Rpc("StopRPC", RpcTarget::All, {UserName1, AllScore1, t.scoreText});
    } else {
        SettleSingle();
    }
    peerGo_ = 0;
    Changed();
    ReleaseHeldCalls();
}

bool GameManager::HoldUntilTurnChanged(std::function<void()> call, bool endsTheGame) {
    if (!turnChangeUnderway_ || (!endsTheGame && heldCalls_.empty())) return false;
    heldCalls_.push_back(std::move(call));
    Changed();
    return true;
}

void GameManager::ReleaseHeldCalls() {
    std::vector<std::function<void()>> calls;
    calls.swap(heldCalls_);
    turnChangeUnderway_ = false;
    for (auto& call : calls) call();
}

// Moves up to `amount` points from the loser to the winner: never more than the winner holds, and
// never so much that the loser falls below 10; both end within the points' range.
void GameManager::MovePoints(bool localWins, int amount, int& paid) {
    int& winner = localWins ? GamePoint1 : GamePoint2;
    int& loser = localWins ? GamePoint2 : GamePoint1;
    paid = points::Transfer(winner, loser, amount);
}

void GameManager::CountWin(bool localWins) {
    if (localWins) {
        points::CountUp(GameWin1);
        points::CountUp(GameLose2);
    } else {
        points::CountUp(GameWin2);
        points::CountUp(GameLose1);
    }
}

// The player's record goes to the services controller, which keeps the online statistics.
void GameManager::HandRecordToServices() {
    if (GPGSManager* g = GPGSManager::GetI()) {
        g->GameWin = GameWin1;
        g->GameLose = GameLose1;
        g->GamePoint = GamePoint1;
    }
}

void GameManager::SettleSingle() {
    SettleRecord rec;
    rec.side = CurTurn;
    rec.reason = lastSettleReason_.empty() ? "stop" : lastSettleReason_;
    rec.gp1Before = GamePoint1;
    rec.gp2Before = GamePoint2;
    rec.text = ScoreTextStore_;
    bool local = CurTurn == PLAYERTURN;
    int& all = local ? AllScore1 : AllScore2;
    rec.amount = all;
    bool paidSomething = false;
    if (all >= 1) {
        std::string said = std::to_string(all) + ProStopText();
        if (m_Speech) Speak(said);
        ChatMsgSet(PlainText(local ? UserName1 : UserName2) + " : " + ScoreTextStore_);
        Toast(said, 1000, local ? 150 : -250);
        MovePoints(local, all, rec.paid);
        all = rec.paid;
        CountWin(local);
        paidSomething = true;
    }
    if (paidSomething) {
        HandRecordToServices();
        if (Foul == 1 && m_Mode <= 1) {
            points::CountDown(GameTotal1);
            Log::Info("Foul --------------------------------------------------------");
        }
        SaveScore();
    } else if (Foul == 1 && m_Mode <= 1) {
        points::CountDown(GameTotal1);
        Log::Info("Foul --------------------------------------------------------");
        SaveScore();
    }
    if (observer_) observer_->OnSettle(*this, rec);
    Foul = 0;
    if (MyHint) MyHint->SetActive(false);
    CardInit(1);
    Invoke("Restart", timing::kSettleToGather);
    Changed();
}

}  // namespace pelmora
