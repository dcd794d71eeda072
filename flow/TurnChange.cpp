// The turn change after every turn: the score, Go or Stop, and the settlement of game points.
#include <algorithm>

#include "dialogs/DialogManager.h"
#include "flow/Other.h"
#include "flow/Player.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"
#include "table/GameManager.h"

namespace pelmora {

namespace {
std::string ProStopText() {
    ConfigData* cfg = ConfigData::GetI();
    return cfg ? cfg->ProStop : std::string(" Score Stop");
}
int Pow2(int k) { return 1 << std::clamp(k, 0, 30); }
int CountHand(const GameObject* hand) {
    int n = 0;
    for (int i = 0; i < 10; ++i)
        if (const GameObject* slot = hand ? hand->GetChild(i) : nullptr; slot && slot->ChildCount() > 0) ++n;
    return n;
}
}  // namespace

bool GameManager::PileMoving(const GameObject* pile) {
    if (!pile) return false;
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
    int A = S;
    std::string goPart;
    if (G >= 1) {
        A = S + G;
        goPart = " (+" + std::to_string(G) + ")";
        if (G >= 3) {
            A *= Pow2(G - 2);
            goPart += " (x" + std::to_string(Pow2(G - 2)) + ")";
            Log::Info("Go" + std::to_string(side) + " Math.Pow " + std::to_string(Pow2(G - 2)));
        }
    }
    text += "\n " + std::to_string(G) + " Go = " + std::to_string(A) + goPart;
    std::string shakePart;
    if (K >= 1) {
        A *= Pow2(K);
        shakePart = " (x" + std::to_string(Pow2(K)) + ")";
        Log::Info("Shake" + std::to_string(side) + " Math.Pow " + std::to_string(Pow2(K)));
    }
    text += "\n Shake = " + std::to_string(A) + shakePart;
    std::string P;
    GameObject* yLights = PileRow(Y, 0);
    GameObject* xAnimals = PileRow(X, 1);
    GameObject* ySkins = PileRow(Y, 3);
    if (LightScore(X) >= 3 && CardsIn(yLights) == 0) {
        A *= 2;
        P += " (Light)";
    }
    if (CardsIn(xAnimals) >= 7) {
        A *= 2;
        P += " (Fool)";
    }
    if (SkinScore(X) >= 1 && SkinScore(Y) == 0 && CardsIn(ySkins) >= 1) {
        A *= 2;
        P += " (Skin)";
    }
    if (otherGo >= 1) {
        A *= 2;
        P += " (uGo)";
    }
    text += "\n GPoint = " + std::to_string(A) + P;
    amount = A;
    Log::Info("AllScore" + std::to_string(side) + " " + std::to_string(A) + " " + text);
    return text;
}

Routine GameManager::ChangeTurnCall() {
    // 1.
    std::string ScoreText;
    TurnTimer = 0;
    TimeStop = true;
    // A side that has played its ten month cards can play nothing more, even if a bonus card it
    // never played is still in its hand: its hand counts as empty, so the game ends instead of
    // passing the turn to a side that will never move.
    Player* localHand = Player::GetI();
    Other* computer = Other::GetI();
    int count = localHand && localHand->CardCount <= 0 ? 0 : CountHand(MyCard);
    int count2 = computer && computer->CardCount <= 0 && !Connected() ? 0 : CountHand(YouCard);
    ResetBadakCards();
    Dialog = 0;
    // 2. The peer confirms each move before the turn passes.
    if (Connected() && StartGame == 1) {
        if (CurTurn == OTHERTURN)
            Rooms().Rpc("PutRPC", RpcTarget::Others, {});
        else
            co_await WaitWhile([this] { return PutTurn == 1 && StartGame == 1; });
    }
    // 3.
    co_await WaitWhile([this] { return CheckMove(); });
    // 4.
    int Score;
    if (CurTurn == PLAYERTURN) {
        PreScore1 = Score1;
        Score1 = GameScore(CurTurn);
        Score = Score1;
        Log::Info("Score1 " + std::to_string(Score1));
    } else {
        PreScore2 = Score2;
        Score2 = GameScore(CurTurn);
        Score = Score2;
        Log::Info("Score2 " + std::to_string(Score2));
    }
    if (observer_) observer_->OnScore(CurTurn, Score);
    ConfigData* cfg = ConfigData::GetI();
    // 5. The local player may Go or Stop.
    if (Score1 >= 5 && Score1 > PreScore1 && CurTurn == PLAYERTURN) {
        ScoreText = MakeScoreText(1, AllScore1);
        if (count >= 1) {
            if (m_Speech) Speak(cfg ? cfg->ProGo : std::string("Select Gostop"));
            Dialog = 1;
            GoDialog = 1;
            TimeStop = false;
            TurnTimer = 0;
            GoWindow = std::make_shared<DialogDataGo>("-  Go or Stop - " + UserName1, ScoreText,
                                                      Alive([this](bool ok) { GoCallback(ok); }));
            DialogManager::Instance().Push(GoWindow);
            co_await WaitWhile([this] { return GoDialog == 1; });
            TimeStop = true;
        } else {
            Dialog = 0;
            GoDialog = 3;
            if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {3, -Go1});
            ScoreText = std::to_string(AllScore1) + ProStopText() + "\n" + ScoreText + "\n";
        }
    }
    // 6. Online, the first time the opponent scores the game counts as guarded until it is settled.
    if (m_Mode <= 1 && Foul == 0 && Score2 >= 1) {
        Foul = 1;
        ++GameTotal1;
        SaveScore();
    }
    // 7. The opponent's decision.
    if (Score2 >= 5 && Score2 > PreScore2 && CurTurn == OTHERTURN) {
        ScoreText = MakeScoreText(2, AllScore2);
        if (Connected()) {
            if (count2 >= 1) {
                TimeStop = false;
                TurnTimer = 0;
                Dialog = 1;
                InfoDialog = 1;
                InfoWindow = std::make_shared<DialogDataInfo>("-  Go or Stop - Waiting", ScoreText,
                                                              Alive([this] { InfoCallback(); }));
                DialogManager::Instance().Push(InfoWindow);
                co_await WaitWhile([this] { return GoDialog == 0; });
                TimeStop = true;
                PressDialogButton("DialogInfo", true);
                InfoDialog = 0;
                Dialog = 0;
            } else {
                InfoDialog = 0;
                Dialog = 0;
            }
        } else if (count2 == 0 || Score1 >= 1) {
            ScoreText = std::to_string(AllScore2) + ProStopText() + "\n" + ScoreText + "\n";
            GoDialog = 3;
        } else {
            GoDialog = 2;
            ++Go2;
            if (m_Speech) Speak(GoString[static_cast<std::size_t>(std::clamp(Go2, 0, 10))] + " Go");
            Toast(std::to_string(Go2) + " Go", 1000, -250);
            if (observer_) observer_->OnGo(OTHERTURN, Go2);
        }
    }
    // 8. Three Bucks end the game.
    lastSettleReason_ = GoDialog == 3 ? "stop" : "";
    auto threeBucks = [&](int bucks, int shakes, int& score, int& all) {
        if (bucks != 3) return;
        ScoreText = " Score = 5";
        if (shakes >= 1) {
            score = all = 5 * Pow2(shakes);
            ScoreText += "\n Shake = " + std::to_string(all) + " (x" + std::to_string(Pow2(shakes)) + ")";
        } else {
            score = all = 5;
        }
        ScoreText += "\n GPoint = " + std::to_string(all) + "  ( 3 Buck )\n";
        GoDialog = 3;
        lastSettleReason_ = "three_bucks";
    };
    threeBucks(Buck1, Shake1, Score1, AllScore1);
    threeBucks(Buck2, Shake2, Score2, AllScore2);
    // 9.
    TimeStop = true;
    // 10.
    if (count != 0 || count2 != 0) {
        if (GoDialog != 3) {
            TouchedCard = nullptr;
            TurnTimer = 0;
            TimeStop = false;
            CurTurn = CurTurn == PLAYERTURN ? OTHERTURN : PLAYERTURN;
            CardMove = 0;
            Hint(CurTurn == PLAYERTURN);
            GoDialog = 0;
            co_return;
        }
    } else {
        if (GoDialog != 3) {
            AllScore1 = 0;
            ChatMsgSet("");
            lastSettleReason_ = "last_card";
        }
    }
    // 11. Settle.
    ScoreTextStore_ = ScoreText;
    if (Connected()) {
        if (CurTurn == PLAYERTURN)
            Rooms().Rpc("StopRPC", RpcTarget::All, {UserName1, AllScore1, ScoreText});
    } else {
        SettleSingle();
    }
    GoDialog = 0;
}

void GameManager::GoCallback(bool ok) {
    ConfigData* cfg = ConfigData::GetI();
    (void)cfg;
    if (ok) {
        Log::Info("OK Pressed");
        ++Go1;
        Dialog = 0;
        GoDialog = 2;
        TimeStop = true;
        if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {2, Go1});
        if (m_Speech) Speak(GoString[static_cast<std::size_t>(std::clamp(Go1, 0, 10))] + " Go");
        Toast(std::to_string(Go1) + " Go", 1000, 150);
        if (observer_) observer_->OnGo(PLAYERTURN, Go1);
    } else {
        Log::Info("Cancel Pressed");
        Dialog = 0;
        GoDialog = 3;
        TimeStop = true;
        if (Connected() && StartGame == 1) Rooms().Rpc("GoRPC", RpcTarget::Others, {3, -Go1});
    }
}

void GameManager::InfoCallback() {
    Dialog = 0;
    InfoDialog = 0;
    TimeStop = true;
}

void GameManager::GoRPC(int GoDlg, int Go) {
    Log::Info("GoRPC " + std::to_string(GoDlg) + " Go " + std::to_string(Go));
    GoDialog = GoDlg;
    if (Go >= 1) {
        if (m_Speech) Speak(GoString[static_cast<std::size_t>(std::clamp(Go, 0, 10))] + " Go");
        Toast(std::to_string(Go) + " Go", 1000, -250);
        Go2 = Go;
        if (observer_) observer_->OnGo(OTHERTURN, Go2);
    } else {
        Go2 = -Go;
    }
}

// Moves up to `amount` points from the loser to the winner: never more than the winner holds, and
// never so much that the loser falls below 10.
void GameManager::MovePoints(bool localWins, int amount, int& paid) {
    int& winner = localWins ? GamePoint1 : GamePoint2;
    int& loser = localWins ? GamePoint2 : GamePoint1;
    int d = std::max(0, std::min({amount, winner, loser - 10}));
    winner += d;
    loser -= d;
    if (loser <= 10) loser = 10;
    paid = d;
}

void GameManager::CountWin(bool localWins) {
    if (localWins) {
        ++GameWin1;
        ++GameLose2;
    } else {
        ++GameWin2;
        ++GameLose1;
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
        ChatMsgSet((local ? UserName1 : UserName2) + " : " + ScoreTextStore_);
        Toast(said, 1000, local ? 150 : -250);
        MovePoints(local, all, rec.paid);
        all = rec.paid;
        CountWin(local);
        paidSomething = true;
    }
    if (paidSomething) {
        HandRecordToServices();
        if (Foul == 1 && m_Mode <= 1) {
            --GameTotal1;
            Log::Info("Foul --------------------------------------------------------");
        }
        SaveScore();
    } else if (Foul == 1 && m_Mode <= 1) {
        --GameTotal1;
        Log::Info("Foul --------------------------------------------------------");
        SaveScore();
    }
    if (observer_) observer_->OnSettle(*this, rec);
    Foul = 0;
    if (MyHint) MyHint->SetActive(false);
    CardInit(1);
    Invoke("Restart", 3);
}

void GameManager::StopRPC(const std::string& name, int score, const std::string& scoreText) {
    DialogManager::Instance().Pop();
    InfoDialog = SelectDialog = KukjinDialog = Dialog = GoDialog = 0;
    TimeStop = true;
    CurTurn = OTHERTURN;
    SettleRecord rec;
    rec.side = name == UserName1 ? PLAYERTURN : OTHERTURN;
    rec.reason = "stop";
    rec.amount = score;
    rec.gp1Before = GamePoint1;
    rec.gp2Before = GamePoint2;
    rec.text = scoreText;
    if (score > 0) {
        std::string said = std::to_string(score) + ProStopText();
        if (m_Speech) Speak(said);
        ChatMsgSet(name + " : " + scoreText);
        bool local = name == UserName1;
        Toast(said, 1000, local ? 150 : -250);
        // Online a loser below 10 is first raised to 10, and then pays nothing.
        if (local && GamePoint2 <= 9) GamePoint2 = 10;
        if (!local && GamePoint1 <= 9) GamePoint1 = 10;
        MovePoints(local, score, rec.paid);
        CountWin(local);
        if (Foul == 1) --GameTotal1;
        HandRecordToServices();
        SaveScore();
    } else if (Foul == 1) {
        --GameTotal1;
        SaveScore();
    }
    if (observer_) observer_->OnSettle(*this, rec);
    Foul = 0;
    Dialog = 0;
    if (name == UserName1) {
        CardInit(1);
        std::string deal;
        for (int id : table) deal += std::to_string(id) + ":";
        Rooms().Rpc("RestartRPC", RpcTarget::All, {name, deal});
    } else {
        Log::Info("StopRPC ");
    }
}

}  // namespace pelmora
