// The table controller's start-up, its per-frame loop and the queries of the zones.
#include "table/GameManager.h"

#include <algorithm>
#include <cstdio>

#include "effects/ResultArea.h"
#include "front/ConfigData.h"
#include "front/TextToSpeech.h"
#include "online/WaitRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SingleInstance.h"
#include "platform/rooms/RoomService.h"
#include "services/GPGSManager.h"

namespace pelmora {

// LayOutDeck hands out draw orders 0 to 49, so 50 is the first number above the deck.
int GameManager::CardOrder = 50;
std::vector<Card*> GameManager::Cards;
std::deque<std::vector<int>> GameManager::QueuedDeals;
GameManager* GameManager::m_Instance = nullptr;

// Invoke finds methods by the names registered here: GameStart asks for "FirstMove" by string, so
// renaming one side alone breaks the deal.
GameManager::GameManager() {
    UpdateOnWake();
    RegisterMethod("FirstMove", [this] { FirstMove(); });
    RegisterMethod("Restart", [this] { Restart(); });
    RegisterMethod("RestartInit", [this] { RestartInit(); });
    RegisterMethod("LoadLogin", [this] { LoadLogin(); });
}

GameManager::~GameManager() {
    // Another table may have taken over the pointer by now, so it is cleared just when it still
    // refers to this one.
    if (m_Instance == this) m_Instance = nullptr;
}

GameManager* GameManager::GetI() { return LookUpInstance(m_Instance, "GameManager"); }

void GameManager::OnDestroy() {
    // The card objects go with the screen; the shared list must not outlive them.
    Cards.clear();
}

namespace {
WaitRoom* FindWaitRoom(GameObject* canvas) {
    GameObject* o = canvas->Find("WaitArea/WaitRoom");
    return o ? o->GetComponent<WaitRoom>() : nullptr;
}
}  // namespace

bool GameManager::Connected() const { return Rooms().IsConnected(); }

void GameManager::Awake() {
    // The table's update runs when something it shows or rules on may have changed.
    Listen(changed_);
    Listen(GetEngine().InputArrived());
    ListenForTableCalls();
}

void GameManager::Start() {
    Engine& e = GetEngine();
    // 1. A 16:9 full-screen resolution no larger than the screen.
    const ScreenInfo& screen = e.Screen();
    if (screen.height < 1080 || screen.width < 1920)
        e.SetResolution(screen.height * 16 / 9, screen.height, true);
    else
        e.SetResolution(1920, 1080, true);
    // 2.
    if (GPGSManager* g = GPGSManager::GetI()) g->LoadState = 0;
    GameObject* cfgObject = e.Find("ConfigData");
    ConfigData* cfg = cfgObject ? cfgObject->GetComponent<ConfigData>() : nullptr;
    if (!cfg) cfg = ConfigData::GetI();
    if (cfg) cfg->config_Age = 1;
    // 3.
    myAudio = gameObject()->GetComponent<AudioSource>();
    // These settings have to be in place before CardInit further down, because CheckFour reads
    // m_Mode, and before GameMode at the end.
    if (cfg) {
        m_Sound = cfg->config_Sound;
        m_Speech = cfg->config_Speech;
        m_Mode = cfg->config_Mode;
        m_Lang = cfg->config_Lang;
    } else {
        Log::Error("GameManager start-up: no ConfigData, playing with default settings");
    }
    // 4.
    GetName();
    LoadScore();
    // 5.
    table.clear();
    for (int i = 0; i < kDealtCards; ++i) table.push_back(i);
    CardInit(1);
    // 6.
    tts = gameObject()->GetComponent<TextToSpeech>();
    if (tts) tts->language = m_Lang;
    MyCard = e.Find("MyCard");
    YouCard = e.Find("YourCard");
    MyHint = e.Find("MyHint");
    // The ten pictures are looked up once and kept by hand slot, so Hint can set them directly. A
    // missing mark is stored as null, which Hint skips.
    for (int i = 0; i < 10; ++i) {
        GameObject* mark = MyHint ? MyHint->GetChild(i) : nullptr;
        hintMarks_[static_cast<std::size_t>(i)] = mark ? mark->GetComponent<SpriteRenderer>() : nullptr;
    }
    MyArea = e.Find("MyArea");
    YouArea = e.Find("YourArea");
    // 7.
    AllScore1 = AllScore2 = Go1 = Go2 = Buck1 = Buck2 = 0;
    Score1 = Score2 = PreScore1 = PreScore2 = 0;
    question_.reset();
    choices_ = {};
    SetDialog(0);
    // 8.
    if (MyHint) MyHint->SetActive(false);
    GameMode(m_Mode);
}

// Switches the screen between the waiting room (0) and a game (1 online, 2 against the computer).
// A negative status is stored and changes nothing else.
void GameManager::GameMode(int status) {
    m_Mode = status;
    if (status < 0) return;
    GameObject* canvas = GetEngine().Find("Canvas");
    GameObject* wait = canvas ? canvas->Find("WaitArea") : nullptr;
    GameObject* game = canvas ? canvas->Find("GameArea") : nullptr;
    GameObject* bg = GetEngine().FindIncludingInactive("BackGround");
    // The online screens belong to online play; the chat input to an online game.
    if (GameObject* online = canvas ? canvas->Find("OnlineUI") : nullptr) online->SetActive(status <= 1);
    if (Command) Command->SetActive(status == 1);
    SpriteRenderer* bgSprite = bg ? bg->GetComponent<SpriteRenderer>() : nullptr;
    if (status == 0) {
        StartGame = 0;
        GameStatus = 0;
        if (wait) wait->SetActive(true);
        if (game) game->SetActive(false);
        // The background is drawn far in front while waiting; in a game it goes to -1, behind the
        // deck cards, whose draw orders start at 0.
        if (bgSprite) bgSprite->order = 10000;
        if (WaitRoom* room = canvas ? FindWaitRoom(canvas) : nullptr) room->BeginFollowing(*this);
    } else {
        // This does not deal by itself. FirstStart at 0 is what makes Update call GameStart, and
        // the Changed below raises the signal that Awake listens to, so the table wakes and sees
        // it.
        FirstStart = 0;
        GameStatus = status;
        StartGame = 1;
        if (wait) wait->SetActive(false);
        if (game) game->SetActive(true);
        if (bgSprite) bgSprite->order = -1;
    }
    Changed();
}

// ---------------------------------------------------------------- the loop

void GameManager::Update() {
    double now = GetEngine().Time();
    // While the back key is held down the table stands still, its timer too.
    bool halted = GetEngine().BackKeyHeld() || GameStatus == 0 || gameover;
    // The clock must be set before the early return below, or it would run on while the back key
    // is held.
    clock_.SetFrozen(halted, now);
    if (GetEngine().BackKeyHeld()) return;
    // The waiting room of online play is fed by the online screens.
    ButtonUpdate();
    // FirstStart goes from 0 (to be dealt) to 1 (dealing) here and to 2 in First, once the cards
    // rest. It is raised before GameStart so that later updates don't deal again.
    if (FirstStart == 0 && m_Mode >= 1) {
        FirstStart = 1;
        GameStart();
    }
    // Update runs when woken, so each full pass has to arrange the next wake for the timer itself.
    WakeForTheTimer();
}

bool GameManager::WantsUpdate() const {
    if (GetEngine().BackKeyHeld() != clock_.Frozen()) return true;
    // The key is held and the clock already frozen, so Update would have nothing left to do.
    if (GetEngine().BackKeyHeld()) return false;
    if (FirstStart == 0 && m_Mode >= 1) return true;
    if (GameStatus == 0 || gameover) return !clock_.Frozen();
    // The displayed seconds are part of this check, so a new second brings an Update and with it
    // the time-out tests in ButtonUpdate.
    return PlatesStale();
}

// Compares what the plates show with what they should show; the side not to move shows 0 seconds.
// A value tested here must also be stored by SetPlateTexts, or the plates stay stale and the table
// keeps asking for updates. The stored numbers start at -1, so the first check finds them stale.
bool GameManager::PlatesStale() const {
    const PlateState& p = plates_;
    int seconds = TurnTime();
    return p.turn != CurTurn || p.seconds[0] != (CurTurn == PLAYERTURN ? seconds : 0) ||
           p.seconds[1] != (CurTurn == OTHERTURN ? seconds : 0) || p.points[0] != GamePoint1 ||
           p.points[1] != GamePoint2 || p.counts[0][0] != Go1 || p.counts[0][1] != Buck1 || p.counts[0][2] != Shake1 ||
           p.counts[1][0] != Go2 || p.counts[1][1] != Buck2 || p.counts[1][2] != Shake2 || p.lang != m_Lang ||
           p.names[0] != UserName1 || p.names[1] != UserName2;
}

// The timer's whole seconds show on the plates and decide the time-outs: the table looks again
// when they change.
void GameManager::WakeForTheTimer() {
    // When the clock has no next second, NextSecondAt gives kNever and no wake is set.
    // SetTimeStop(false) and ResetTurnTimer come through here again to restart the chain.
    double next = clock_.NextSecondAt(GetEngine().Time());
    if (next < Engine::kNever) WakeAt(next);
}

float GameManager::TurnTimer() const { return clock_.Value(GetEngine().Time()); }
int GameManager::TurnTime() const { return clock_.WholeSeconds(GetEngine().Time()); }

void GameManager::SetTimeStop(bool stop) {
    if (stop == clock_.Stopped()) return;
    clock_.SetStopped(stop, GetEngine().Time());
    if (!stop) WakeForTheTimer();
    Wake();
}

void GameManager::ResetTurnTimer() {
    clock_.Reset(GetEngine().Time());
    WakeForTheTimer();
}

// The new value is stored before the signal is raised, because those waiting in PlayNotHeld test
// `dialog_` again when it comes. Setting the same value twice raises nothing.
void GameManager::SetDialog(int value) {
    if (value == dialog_) return;
    dialog_ = value;
    if (value != 1) released_.Raise();
}

WaitFor GameManager::PlayNotHeld() const {
    return WaitFor(released_, [this] { return dialog_ != 1; });
}

WaitFor GameManager::CardsAtRest() const {
    return WaitFor(atRest_, [this] { return CardMove <= 0; });
}

// Raises the signal just on the step to zero: with two cards moving, the first end leaves 1 and
// stays silent, the second wakes the waiting sequences. An end must therefore match one earlier
// count in CardMove; a move ended twice could bring the signal while another card still travels.
void GameManager::CountMoveEnded() {
    if (--CardMove == 0) atRest_.Raise();
}

// The move is counted off first, so whoever is woken by the pile signal below already sees the
// lowered CardMove.
void GameManager::CardCameToRest(Card& card) {
    CountMoveEnded();
    // A card at rest in a pile: the row's counter tidies the row, and those who wait for the
    // piles to stand still look again.
    GameObject* holder = card.Holder();
    if (ZoneOf(holder) == Zone::Pile) {
        if (ResultArea* counter = holder->GetComponent<ResultArea>()) counter->Wake();
        pilesAtRest_.Raise();
    }
}

// Answers a question for the user: the same press as on the window's button.
void GameManager::PressDialogButton(const char* window, bool ok) {
    GameObject* canvas = GetEngine().Find("Canvas");
    GameObject* w = canvas ? canvas->Find(window) : nullptr;
    GameObject* buttonObject = w ? w->Find(ok ? "Window/OK" : "Window/Cancel") : nullptr;
    Button* b = buttonObject ? buttonObject->GetComponent<Button>() : nullptr;
    if (!b || !b->onClick) {
        Log::Error(std::string("No dialog button ") + window + (ok ? " OK" : " Cancel"));
        return;
    }
    // The callback is copied because pressing may close the window and take the button, with its
    // stored onClick, away while the call is still running.
    auto press = b->onClick;
    press();
}

// Pads to at least two digits and does not cut longer numbers: 7 becomes "07" and 125 stays "125".
static std::string TwoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

static void SetLabel(GameObject* o, const std::string& text) {
    if (!o) return;
    GameObject* child = o->GetChild(0);
    if (TextLabel* t = child ? child->GetComponent<TextLabel>() : nullptr) t->text = text;
}

// Handles the time-outs and then refreshes the plates. Both limits are tested against TurnTime,
// which wraps at 60, so a limit of 59 or more would not be reached.
void GameManager::ButtonUpdate() {
    if (GameStatus == 0 || gameover) return;
    int seconds = TurnTime();

    if (CurTurn == PLAYERTURN && seconds > timing::kIdleLeavesAfter) {
        if (Connected()) Rooms().Disconnect();
        GetEngine().LoadScreen(m_Mode == 2 ? "Login" : "Pelmora");
        // The screen is being replaced, so nothing further is answered or drawn on this one.
        return;
    }

    // A question left open is answered for the user with its default.
    if (question_ && seconds > timing::kAnswerForUserAfter) {
        // A copy, since answering may clear `question_` while its window and notice flag are still
        // needed below.
        OpenQuestion open = *question_;
        PressDialogButton(open.window, open.defaultOk);
        // After a notice the decision is still the peer's, so the clock is stopped. After a real
        // question the turn timer starts over, or the seconds spent on the question would go on
        // counting towards the idle limit.
        if (open.notice)
            SetTimeStop(true);
        else
            ResetTurnTimer();
        SetDialog(0);
    }
    SetPlateTexts();
}

void GameManager::SetPlateTexts() {
    if (!PlatesStale()) return;
    PlateState& p = plates_;
    const int seconds = TurnTime();
    // The plate of the side to move turns cyan and the other white; UpName belongs to the opponent
    // and DnName to the local player.
    if (p.turn != CurTurn) {
        p.turn = CurTurn;
        auto tint = [](GameObject* plate, bool toMove) {
            if (Button* b = plate ? plate->GetComponent<Button>() : nullptr)
                b->colors.normalColor = toMove ? Color::Cyan() : Color::White();
        };
        tint(UpName, CurTurn == OTHERTURN);
        tint(DnName, CurTurn == PLAYERTURN);
    }
    // Noted before `p.lang` is overwritten, because both sides' info labels must be rewritten in
    // the new language even when their counts are unchanged.
    bool langChanged = p.lang != m_Lang;
    p.lang = m_Lang;
    for (int side = 0; side < 2; ++side) {
        const bool local = side == 0;
        const TurnType turn = local ? PLAYERTURN : OTHERTURN;
        const std::string& name = local ? UserName1 : UserName2;
        int shown = CurTurn == turn ? seconds : 0;
        // The raw name is kept for comparison, while the label gets it through PlainText. At seven
        // seconds the label of the side to move reads "07 : " and the name; the other side's
        // starts with "00 : ".
        if (p.seconds[side] != shown || p.names[side] != name) {
            p.seconds[side] = shown;
            p.names[side] = name;
            SetLabel(local ? DnName : UpName, TwoDigits(shown) + " : " + PlainText(name));
        }
        int points = local ? GamePoint1 : GamePoint2;
        if (p.points[side] != points) {
            p.points[side] = points;
            SetLabel(local ? DnPoint : UpPoint, "gp : " + TwoDigits(points));
        }
        int counts[3] = {local ? Go1 : Go2, local ? Buck1 : Buck2, local ? Shake1 : Shake2};
        // Go, Buck and Shake share one label, so a change in one of them rewrites the whole text.
        if (langChanged || !std::equal(counts, counts + 3, p.counts[side])) {
            std::copy(counts, counts + 3, p.counts[side]);
            std::string g = std::to_string(counts[0]), b = std::to_string(counts[1]), s = std::to_string(counts[2]);
            SetLabel(local ? DnInfo : UpInfo,
                     m_Lang == 2 ? "<color=#00bb00>" + g + "</color> 고     <color=#00bb00>" + b +
                                       "</color> 뻑     <color=#00bb00>" + s + "</color> 흔듦"
                                 : "<color=#00bb00>" + g + "</color> Go  <color=#00bb00>" + b +
                                       "</color> Buck  <color=#00bb00>" + s + "</color> Shake");
        }
    }
}

// ---------------------------------------------------------------- queries

int GameManager::GetCardLevel(const Card* temp) const { return CardValue(temp->Index, KukjinAsSkin); }

GameObject* GameManager::GetCurrentArea() const { return CurTurn == PLAYERTURN ? PlayerArea : EnemyArea; }

// Gives the first free floor slot in child order, or null when there is no floor or every slot
// holds a card.
GameObject* GameManager::GetEmptyBadak() const {
    if (!Badak) return nullptr;
    for (GameObject* slot : Badak->Children())
        if (slot->ChildCount() == 0) return slot;
    return nullptr;
}

// Looks at the top card, the deck's last child, without taking it: until MoveTo gives that card
// another holder, repeated calls return the same one. An empty deck gives null.
Card* GameManager::GetDecCard() const {
    GameObject* deck = Deck();
    if (deck->ChildCount() == 0) return nullptr;
    return deck->GetChild(deck->ChildCount() - 1)->GetComponent<Card>();
}

// Counts occupied slots rather than cards, so a slot with two cards adds 1. Without a hand object
// the result is 0.
int GameManager::HandCount(TurnType turn) const {
    GameObject* hand = turn == PLAYERTURN ? MyCard : YouCard;
    int n = 0;
    for (int i = 0; i < 10; ++i)
        if (GameObject* slot = hand ? hand->GetChild(i) : nullptr; slot && slot->ChildCount() > 0) ++n;
    return n;
}

void GameManager::Speak(const std::string& text) {
    if (tts) tts->Speak(text);
}

void GameManager::Toast(const std::string& text, int x, int y) {
    if (tts) tts->ShowToast(text, x, y);
}

// The chat log: results replace it, chat lines and Buck messages are appended.
// The chat's names come in as PlainText; the log gives them as typed.
void GameManager::ChatMsgSet(const std::string& text) {
    Log::Info("ChatMsg ", UndoPlainText(text));
    chat_ = "\n " + text;
    if (TextLabel* t = ChatObject ? ChatObject->GetComponent<TextLabel>() : nullptr) t->text = chat_;
}

void GameManager::ChatMsg(const std::string& line) {
    Log::Info("ChatMsg ", UndoPlainText(line));
    // The line is kept in `chat_` even without a chat label, so ChatText still returns the full
    // log.
    chat_ += "\n " + line;
    if (TextLabel* t = ChatObject ? ChatObject->GetComponent<TextLabel>() : nullptr) t->text = chat_;
}

std::string GameManager::ChatText() const { return chat_; }

}  // namespace pelmora
