#pragma once
// The table controller: one live instance on the table screen "Pelmora". It holds the zones, the
// counters of the game and the state that the card sequences, the dialogs and the network code
// wait on. Its implementation is split by subsystem: table/ (start-up, loop, zones, questions,
// deal, play, capture), flow/ (turn change, settlement, restart, statistics, menus) and online/
// (remote calls).
//
// Nothing here is looked at frame by frame. The sequences await what they need (a question's
// answer, cards at rest, a message) and the table raises `TableChanged` wherever the state they
// look at changes; the table's own update runs when woken (that signal, input, the turn timer's
// next second).
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Presentation.h"
#include "platform/engine/Signal.h"
#include "table/Card.h"
#include "table/Catalogue.h"
#include "table/Questions.h"
#include "table/TableEvents.h"
#include "table/Timings.h"
#include "table/TurnClock.h"
#include "table/Zones.h"

namespace pelmora {

class TextToSpeech;
class DialogData;

class GameManager : public Component {
public:
    // ---- fields, in the order the table design lists them
    static int CardOrder;
    int CardMove = 0;
    static constexpr Vec3 CardTab = kCardTab, CardTab2 = kCardTab2, BadakTab = kBadakTab;
    GameObject* MyHint = nullptr;
    GameObject* MyCard = nullptr;
    GameObject* YouCard = nullptr;
    GameObject* MyArea = nullptr;
    GameObject* YouArea = nullptr;
    GameObject* ChatObject = nullptr;
    GameObject* Command = nullptr;
    GameObject* UpName = nullptr;
    GameObject* UpPoint = nullptr;
    GameObject* UpInfo = nullptr;
    GameObject* DnName = nullptr;
    GameObject* DnPoint = nullptr;
    GameObject* DnInfo = nullptr;
    SpriteRenderer* SelectCard1 = nullptr;
    SpriteRenderer* SelectCard2 = nullptr;
    GameObject* Badak = nullptr;
    GameObject* PlayCard = nullptr;
    GameObject* EnemyCard = nullptr;
    GameObject* EnemyMove = nullptr;
    // The floor cards in the order they arrived: kept by MoveTo, read-only for everyone else.
    const std::vector<Card*>& BadakCards() const { return floor_; }
    TurnType CurTurn = PLAYERTURN;
    GameObject* PlayerArea = nullptr;
    GameObject* EnemyArea = nullptr;
    std::string UserName1 = "#Player";
    std::string UserName2 = "#Android";
    int Shake1 = 0, Shake2 = 0;
    int Go1 = 0, Go2 = 0;
    int Buck1 = 0, Buck2 = 0;
    int Score1 = 0, Score2 = 0, PreScore1 = 0, PreScore2 = 0, AllScore1 = 0, AllScore2 = 0;
    // The Kukjin (card 32) was placed as a double Skin in this game; the catalogue stays as it is.
    bool KukjinAsSkin = false;
    std::array<int, 11> CardTest{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::array<int, 13> CardMonth{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::array<std::string, 11> GoString{"zero", "one", "two", "three", "four", "five",
                                         "six",  "seven", "eight", "nine", "ten"};
    Card* TouchedCard = nullptr;
    static constexpr float DecSpeed = timing::kDealToFloor, GiveSpeed = timing::kDealToHand,
                           TermDelay = timing::kDealStagger;
    static std::vector<Card*> Cards;
    // Deal orders to use instead of the next shuffles (crafted deals of the simulator and tests).
    static std::deque<std::vector<int>> QueuedDeals;
    std::vector<int> table;
    std::vector<int> ShakeCard1, ShakeCard2;
    Color NoColor = Color::FromBytes(255, 255, 255, 100);
    std::array<int, 6> cEmpty{kPicHintPlayable, kPicHintNone, -1, kPicIconPlayer, -1, kPicIconEmptySlot};
    TextToSpeech* tts = nullptr;
    int FirstStart = 0;
    bool gameover = false;
    int GameStatus = 0;
    int OneTwo = 0;
    std::shared_ptr<DialogData> GoWindow, SelectWindow, KukjinWindow, InfoWindow;
    int TurnCount = 0;
    int PutTurn = 0;
    bool m_Sound = true, m_Speech = true;
    int m_Mode = 0;
    int m_Lang = 0;
    int GameTotal1 = 0, GameWin1 = 0, GameLose1 = 0, GamePoint1 = 0;
    int GameTotal2 = 0, GameWin2 = 0, GameLose2 = 0, GamePoint2 = 0;
    int Turn = 0;
    int Foul = 0;
    int StartGame = 0;
    AudioSource* myAudio = nullptr;
    std::array<int, 1> SndClip{100};
    static GameManager* m_Instance;
    ColorBlock mycolor;

    // ---- the turn timer: TurnTimer seconds since its last reset, TurnTime its whole seconds
    // modulo 60; TimeStop holds it at zero.
    float TurnTimer() const;
    int TurnTime() const;
    bool TimeStop() const { return clock_.Stopped(); }
    void SetTimeStop(bool stop);
    void ResetTurnTimer();

    // ---- what holds card play back
    // Dialog is 1 while a dialog that holds card play is open (a question, the menu's
    // confirmation): the card sequences don't start a new step meanwhile.
    int Dialog() const { return dialog_; }
    void SetDialog(int value);
    // Raised wherever the turn and what the plates show change: the side to move, the played
    // card, the deal state, scores, counts and points, a message from the peer.
    const Signal& TableChanged() const { return changed_; }
    void Changed() const { changed_.Raise(); }
    // Raised when a card has come to rest in a captured pile.
    const Signal& PilesAtRest() const { return pilesAtRest_; }
    // A card's move or face-up has ended (the card primitives call these).
    void CardCameToRest(Card& card);
    void CountMoveEnded();
    // Awaitables of the card sequences.
    WaitFor PlayNotHeld() const;  // until no dialog holds card play
    WaitFor CardsAtRest() const;  // until CardMove is back to zero

    GameManager();
    ~GameManager() override;
    static GameManager* GetI();

    void Awake() override;
    void Start() override;
    void Update() override;
    bool WantsUpdate() const override;
    void OnDestroy() override;

    // ---- queries of the zones
    int GetCardLevel(const Card* temp) const;  // the card value, the Kukjin as placed in this game
    GameObject* GetCurrentArea() const;
    GameObject* GetEmptyBadak() const;
    Card* GetDecCard() const;
    int HandCount(TurnType turn) const;
    GameObject* Deck() const { return gameObject(); }
    GameObject* BadakSlot(int i) const { return Badak ? Badak->GetChild(i) : nullptr; }

    // ---- the zones: the one way a card changes holder (table/Zones.cpp). The card becomes the
    // holder's last card; the holder says where it lies; its type, its status and the floor list
    // follow from the holder.
    void MoveTo(Card& card, GameObject* holder, Motion motion);
    Zone ZoneOf(const GameObject* holder) const;

    // ---- questions to the local player (table/Questions.cpp). Each answer comes back to the
    // asking sequence; a question left open more than ten seconds gets its default answer.
    Reply<bool> Ask(const GoQuestion& question);
    Reply<bool> Ask(const CardChoice& question);
    Reply<bool> Ask(const KukjinQuestion& question);
    // The notice shown while the peer decides Go or Stop; closed by CloseNotice, or with OK for
    // the user after ten seconds.
    void ShowNotice(const PeerDecidingNotice& notice);
    void CloseNotice();
    const std::optional<OpenQuestion>& QuestionOnScreen() const { return question_; }
    // What the local player chose in the move now being played (sent with the move online).
    MoveChoices& Choices() { return choices_; }
    const MoveChoices& Choices() const { return choices_; }
    // What the peer chose in the move being replayed.
    MoveChoices& PeerChoices() { return peerChoices_; }

    // ---- main loop
    void GameMode(int status);
    void ButtonUpdate();

    // ---- shuffle, deal, opening
    void CardInit(int TableNew);
    bool CheckFour();
    void GameStart();
    void LayOutDeck();
    void FirstMove();
    Routine First();
    void ResetBadakCards();
    void Hint(bool val);
    void OutSound();

    // ---- deck flip, capture, piles, hand-over
    void FlipDecCard();
    void CardMoveToBoard(bool isChangeTurn);
    Routine CardMoveToBoardCall(bool isChangeTurn);
    void SetCardPosition(GameObject* parent, Card* target);
    void SetCardPositionMain(GameObject* parent, Card* target, Seconds time, Seconds delay);
    void ChangeTurn();
    void CadSkinGet(TurnType turn, bool snd, const char* event = "");

    // ---- scores
    int LightScore(TurnType turntype) const;
    int SkinScore(TurnType turntype) const;
    int GameScore(TurnType turntype) const;

    // ---- turn change, Go/Stop, settlement
    Routine ChangeTurnCall();
    bool CheckMove() const;
    // Whether a captured pile's rows or the cards in them are moving.
    static bool PileMoving(const GameObject* pile);
    // Go said by a side: counted, spoken, shown, recorded.
    void SayGo(TurnType side, int count);

    // ---- remote calls of the table (online/)
    void GoRPC(int GoDlg, int Go);
    void StopRPC(const std::string& name, int score, const std::string& scoreText);
    void PutRPC();
    // The peer's move: played here once the turn is the peer's on this table (see PeerMayMove).
    void PutXyRPC(int idx, int vGo, int vKjin, int vSelect);
    void ChatMsgSet(const std::string& text);
    void ChatMsg(const std::string& line);
    void ChatMsgRPC(const std::string& msg);
    // The chat input was submitted.
    void OnCommand();

    // ---- the start handshake and the peer (online/)
    void GameStat(int stat, const std::string& user, const std::string& score);
    // The master opens the game once the start call has come through the boards.
    void OpenOnlineGame();
    // The opponent has left the room during a game: nothing waits for it any more.
    void PeerLeft();
    // The online game cannot go on (the connection is gone, the peer's table no longer agrees
    // with this one): disconnected, the table screen opens again on the waiting room.
    void LeaveOnlineGame(const std::string& why);
    // The own online statistics as the handshake sends them: "points:guarded:wins:losses:".
    static std::string OwnStatsText();
    // The remote calls of the table, received on its view with the sender's actor: each is
    // handed to its handler once its arguments and its sender have been checked.
    void ListenForTableCalls();

    // ---- restart and statistics
    void Restart();
    void RestartInit();
    void RestartRPC(const std::string& name, const std::string& score);
    void SaveScore();
    void LoadScore();
    std::string GetName();
    static void SetBool(const std::string& name, bool value);
    static bool GetBool(const std::string& name);

    // ---- in-game menus
    void BT_GameMenu();
    void BT_GameExit();
    void BT_GameHelp();  // the rules, over the table (it plays on underneath)
    void BT_WaitMenu();
    void BT_WaitExit();
    void BT_UpName();
    void BT_DnName();
    void LoadLogin();
    void OnQuit();

    // ---- online moves (sent once the own turn has ended)
    void PutXy(int cardId);
    Routine PutXyCall(int cardId);

    // Speech and toasts, through the bridge on this object.
    void Speak(const std::string& text);
    void Toast(const std::string& text, int x, int y);

    // Who watches the table (the simulator's game log); none by default.
    void SetObserver(TableObserver* observer) { observer_ = observer; }
    TableObserver* Observer() const { return observer_; }
    RoutineId ChangeTurnRoutine() const { return changeTurnRoutine_; }
    std::string ChatText() const;

    // Wraps a callback that outlives a frame (a dialog answer) so that it does nothing once this
    // table is gone: the dialog queue lives for the whole run, the table only as long as its screen.
    template <class F>
    auto Alive(F f) {
        return [w = std::weak_ptr<int>(life_), f](auto&&... args) mutable {
            if (w.lock()) f(std::forward<decltype(args)>(args)...);
        };
    }

    // ---- helpers shared by the table's parts
    // Asked many times a move (the computer's choice, the hint marks): inline.
    GameObject* HandSlot(TurnType side, int i) const {
        GameObject* hand = side == PLAYERTURN ? MyCard : YouCard;
        return hand ? hand->GetChild(i) : nullptr;
    }
    GameObject* PileRow(TurnType side, int row) const {
        GameObject* pile = side == PLAYERTURN ? MyArea : YouArea;
        return pile ? pile->GetChild(row) : nullptr;
    }
    Card* CardIn(GameObject* holder, int index = 0) const {
        GameObject* o = holder ? holder->GetChild(index) : nullptr;
        return o ? o->GetComponent<Card>() : nullptr;
    }
    // The first card of a hand slot: CardIn(HandSlot(side, i)) without the walk through the
    // table's objects (kept by MoveTo, the one way a card changes holder).
    Card* HandCard(TurnType side, int i) const {
        return i >= 0 && i < 10 ? handCards_[side == PLAYERTURN ? 0 : 1][static_cast<std::size_t>(i)] : nullptr;
    }
    static int CardsIn(const GameObject* holder) { return holder ? holder->ChildCount() : 0; }
    bool Connected() const;
    void PressDialogButton(const char* window, bool ok);

private:
    struct TurnEnd;
    TurnEnd BeginTurnChange();
    void ScoreTheMove();
    void PassTheTurn();
    std::string MakeScoreText(int side, int& amount);
    static std::string ProStopText();
    void SettleSingle();
    void MovePoints(bool localWins, int amount, int& paid);
    void CountWin(bool localWins);
    void HandRecordToServices();
    void SetPlateTexts();
    void AskCommon(const OpenQuestion& open);
    template <class Record>
    Reply<bool> Push(const OpenQuestion& open, const std::string& title, const std::string& message,
                     std::shared_ptr<DialogData>* keep = nullptr);
    void Answered(bool ok);
    void ClearChat();
    // Positions 22-26 with 27-31 and 36-40 with 41-45 of `table`: the deal seen from the peer.
    void ExchangeHands();
    // The end of a game told by StopRPC, and the next deal told by RestartRPC, for the side that
    // sent them (`local`: this device).
    void SettleStop(bool local, const std::string& name, int score, const std::string& scoreText);
    void DealNext(bool mine, const std::string& name, const std::string& score);
    // The end of a game (a StopRPC, and the RestartRPC behind it) that comes while this side's
    // turn change is still taking in the last move is held until that turn change is over: it
    // settles after this side has scored the move, once, and never under a turn change that
    // would go on to settle the game again. True when `call` was held.
    bool HoldUntilTurnChanged(std::function<void()> call, bool endsTheGame);
    void ReleaseHeldCalls();
    bool FromPeer(int sender, const char* call) const;
    bool leaving_ = false;
    void WakeForTheTimer();
    void ZoneLeft(Card& card, GameObject* from, Zone zone);
    void ZoneEntered(Card& card, GameObject* to, Zone zone);

    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::vector<Card*> floor_;
    std::array<std::array<Card*, 10>, 2> handCards_{};  // the local side's, then the opponent's
    std::array<SpriteRenderer*, 10> hintMarks_{};  // the pictures of MyHint's marks, slot by slot
    void HandSlotChanged(GameObject* slot);
    TurnClock clock_;
    int dialog_ = 0;
    Signal changed_, released_, atRest_, pilesAtRest_;
    std::optional<OpenQuestion> question_;
    MoveChoices choices_, peerChoices_;
    int peerGo_ = 0;  // the peer's Go (2) or Stop (3) for the turn change under way; 0: none yet
    // What each plate shows, so that a label is rewritten only when what it shows changes.
    struct PlateState {
        int turn = -1;
        int seconds[2] = {-1, -1};   // on the local and the opponent's name plate
        int points[2] = {-1, -1};
        int counts[2][3] = {{-1, -1, -1}, {-1, -1, -1}};  // Go, Buck, Shake
        int lang = -1;
        std::string names[2];
    } plates_;
    bool PlatesStale() const;
    std::string ScoreTextStore_;
    RoutineId changeTurnRoutine_ = 0;
    bool turnChangeUnderway_ = false;
    unsigned turnChangeSerial_ = 0;
    std::vector<std::function<void()>> heldCalls_;
    // The peer's moves that have come and are not played yet, in the order they came.
    struct PeerMove {
        int idx, go, kukjin, select;
    };
    std::deque<PeerMove> peerMoves_;
    bool peerMovesPlaying_ = false;  // PlayPeerMoves is under way
    Routine PlayPeerMoves();
    bool PeerMayMove() const;
    void PlayPeerMove(const PeerMove& m);
    TableObserver* observer_ = nullptr;
    std::string chat_;
    std::string lastSettleReason_;
    friend class Card;
    friend struct TableTestAccess;
};

}  // namespace pelmora
