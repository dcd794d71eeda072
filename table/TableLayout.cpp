/*
 * Builds the table screen as a tree of named objects at fixed world positions and gives the engine
 * the screen builders for "Login" and "Pelmora". BuildTableScreen lays out floor, hands, hint
 * markers and capture piles, then the canvas with its plates, online screens and dialogs, and last
 * the deck object that carries GameManager and the card objects. Small helpers create the repeated
 * pieces, and some code finds those pieces again by child index or by path, so creation order and
 * names matter. Once the pieces exist, their pointers and click handlers are wired into
 * GameManager and the online components. The decorations flag is read while building, so it has to
 * be set beforehand.
 */
#include "table/TableLayout.h"

#include <functional>
#include <string>

#include "dialogs/DialogWindows.h"
#include "effects/CardShadow.h"
#include "effects/ResultArea.h"
#include "flow/Other.h"
#include "flow/Player.h"
#include "front/LoginScreen.h"
#include "front/TextToSpeech.h"
#include "online/GameInitializer.h"
#include "online/MultiplayerGameController.h"
#include "online/NetworkView.h"
#include "online/TandemManager.h"
#include "online/UIManager.h"
#include "online/WaitRoom.h"
#include "platform/engine/Presentation.h"
#include "table/GameManager.h"

namespace pelmora {

namespace {

// Read while the hint markers and cards are created, so changing it later leaves objects that
// already exist as they are.
bool g_decorations = true;

// The position is in world space even when there is a parent. Callers under a scaled parent
// therefore pass final coordinates and apply the scale themselves where they want tighter spacing.
GameObject* Make(Engine& e, const char* name, GameObject* parent, Vec3 worldPos) {
    GameObject* o = e.CreateObject(name, parent);
    o->SetPosition(worldPos);
    return o;
}

// Leaves the text unset; the caller or the component that receives the label fills it in.
TextLabel* Label(Engine& e, const char* name, GameObject* parent, Vec3 pos, float size, TextLabel::Align align) {
    GameObject* o = Make(e, name, parent, pos);
    auto* t = o->AddComponent<TextLabel>();
    t->size = size;
    t->align = align;
    return t;
}

// A name plate: a button with its text as child 0.
GameObject* Plate(Engine& e, const char* name, GameObject* parent, Vec3 pos, bool button) {
    GameObject* o = Make(e, name, parent, pos);
    // BuildTableScreen later fetches the Button of UpName and DnName and uses it without a null
    // test, so those two plates must be made with button set to true.
    if (button) {
        auto* b = o->AddComponent<Button>();
        b->size = {3.0f, 0.45f};
    }
    // Left-aligned text starts at the plate's left edge.
    Label(e, "Text", o, {pos.x - 1.4f, pos.y, pos.z}, 0.3f, TextLabel::Align::Left);
    return o;
}

// A captured pile: rows 0..3 (Light, animal, ribbon, Skin), then the four row counters and the total.
GameObject* Pile(Engine& e, const char* name, float y, float scale) {
    GameObject* pile = Make(e, name, nullptr, {0, y, 0});
    // Scaled before the children exist, because they are then placed by world position. Scaling
    // afterwards would pull the rows and labels toward the pile's origin.
    pile->SetLocalScale({scale, scale, 1});
    const float rowX[4] = {-8.6f, -6.6f, -4.3f, -1.8f};
    for (int r = 0; r < 4; ++r) Make(e, std::to_string(r).c_str(), pile, {rowX[r], y, 0});
    // Puts the counters on the side of the row nearer the middle of the table: a pile at -2.45
    // gets labels at -1.83, one at 2.45 gets them at 1.83.
    float labelY = y + (y < 0 ? 0.62f : -0.62f);
    for (int r = 0; r < 4; ++r) Label(e, ("Count" + std::to_string(r)).c_str(), pile, {rowX[r], labelY, -0.1f}, 0.28f,
                                      TextLabel::Align::Left);
    Label(e, "Total", pile, {3.6f, y, -0.1f}, 0.45f, TextLabel::Align::Center);
    for (int r = 0; r < 4; ++r) {
        auto* counter = pile->GetChild(r)->AddComponent<ResultArea>();
        // Relies on the creation order above: children 0 to 3 are the rows, 4 to 7 their counters
        // and 8 the total. A child inserted before the counters would pair rows with the wrong
        // labels.
        counter->Count = pile->GetChild(4 + r)->GetComponent<TextLabel>();
    }
    return pile;
}

// Returns the object rather than its Button, so callers that must keep the button fetch the
// component from the result.
GameObject* TextButton(Engine& e, const char* name, GameObject* parent, Vec3 pos, const char* caption, Vec2 size,
                       std::function<void()> onClick) {
    GameObject* o = Make(e, name, parent, pos);
    auto* b = o->AddComponent<Button>();
    b->caption = caption;
    b->size = size;
    b->onClick = std::move(onClick);
    return o;
}

// A waiting-room slot: its button, the player's icon, name, record and points.
WaitSlot Slot(Engine& e, const char* name, GameObject* parent, Vec3 pos, std::function<void()> onClick) {
    WaitSlot s;
    GameObject* o = Make(e, name, parent, pos);
    // An empty handler gives a slot that shows a player but cannot be clicked, as the MyInfo panel
    // does.
    if (onClick) {
        s.button = o->AddComponent<Button>();
        s.button->size = {3.6f, 2.2f};
        s.button->onClick = std::move(onClick);
    }
    GameObject* icon = Make(e, "Icon", o, {pos.x - 1.2f, pos.y, pos.z - 0.1f});
    s.Icon = icon->AddComponent<Image>();
    s.Icon->size = {0.9f, 0.9f};
    s.Icon->sprite = kPicIconEmptySlot;
    s.User = Label(e, "User", o, {pos.x + 0.4f, pos.y + 0.5f, pos.z - 0.1f}, 0.3f, TextLabel::Align::Center);
    s.Rank = Label(e, "Rank", o, {pos.x + 0.4f, pos.y, pos.z - 0.1f}, 0.26f, TextLabel::Align::Center);
    s.Gold = Label(e, "Gold", o, {pos.x + 0.4f, pos.y - 0.5f, pos.z - 0.1f}, 0.26f, TextLabel::Align::Center);
    return s;
}

// The waiting room and the online screens, and the pieces of online play behind them.
void BuildOnline(Engine& e, GameObject* canvas, GameObject* waitArea) {
    GameObject* manager = Make(e, "OnlineManager", nullptr, {0, 0, 0});
    auto* tandem = manager->AddComponent<TandemManager>();
    auto* ui = manager->AddComponent<UIManager>();
    auto* init = manager->AddComponent<GameInitializer>();
    manager->AddComponent<MultiplayerGameController>();
    // The components point at one another, so they are all added first and linked afterwards.
    tandem->uiManager = ui;
    tandem->gameInitializer = init;
    ui->tandemManager = tandem;

    // The waiting room: four slots by level, the own panel beneath.
    GameObject* base = Make(e, "WaitRoom", waitArea, {0, 0.6f, -1});
    // The room starts hidden, and its parent WaitArea is switched off by BuildTableScreen as well,
    // so both have to be active before it shows.
    base->SetActive(false);
    auto* room = base->AddComponent<WaitRoom>();
    room->go_BaseUI = base;
    for (int i = 0; i < 4; ++i) {
        Vec3 pos{-6.3f + 4.2f * static_cast<float>(i), 1.6f, -1};
        room->waitPosition[static_cast<std::size_t>(i)] = pos;
        // The handler copies the room pointer and the index, since both the loop variable and this
        // function's locals are gone by the time of a click.
        room->waitslot[static_cast<std::size_t>(i)] =
            Slot(e, ("Slot" + std::to_string(i)).c_str(), base, pos, [room, i] { room->SlotClick(i); });
        // GetChild(i) is the slot just made, which holds only while nothing else is added to base
        // before or inside this loop; MyInfo follows as child 4 for that reason.
        Label(e, "Level", base->GetChild(i), {pos.x, pos.y + 1.35f, -1.1f}, 0.3f, TextLabel::Align::Center)->text =
            LevelName(i);
    }
    room->myinfo = Slot(e, "MyInfo", base, {-6.3f, -3.3f, -1}, {});

    // Hangs from the canvas itself, not from WaitArea, so hiding the waiting area does not hide
    // the connection texts and screens.
    GameObject* online = Make(e, "OnlineUI", canvas, {0, 0, -1.2f});
    ui->connectionStatus = Label(e, "ConnectionStatus", online, {0, -4.9f, -1.2f}, 0.3f, TextLabel::Align::Center);
    ui->StatButton = Label(e, "StatButton", online, {6.5f, -4.9f, -1.2f}, 0.3f, TextLabel::Align::Center);

    // Left active after building, unlike the team, game, mode and game-over screens below, which
    // start inactive.
    GameObject* connect = Make(e, "ConnectScreen", online, {0, -1.6f, -1.2f});
    GameObject* levels = Make(e, "LevelSelection", connect, {-1.4f, -1.6f, -1.2f});
    ui->gameLevelSelection = levels->AddComponent<Dropdown>();
    ui->gameLevelSelection->size = {2.4f, 0.5f};
    ui->ConnectButton = TextButton(e, "ConnectButton", connect, {1.4f, -1.6f, -1.2f}, "Connect", {2.0f, 0.5f},
                                   [ui] { ui->OnConnect(); })
                            ->GetComponent<Button>();

    GameObject* team = Make(e, "TeamSelectionScreen", online, {0, 0, -1.3f});
    team->SetActive(false);
    GameObject* teamArea = Make(e, "TeamArea", team, {0, 0, -1.3f});
    // The side is the room's (its master takes side 1); a button only hurries the choice once the
    // room is full.
    auto pick = [ui, tandem](int side) {
        // The room is checked at the click, not when the button is built, so a press before the
        // room is full does nothing. The pointers are captured by value because pick itself ends
        // with this function.
        return [ui, tandem, side] {
            if (tandem->IsRoomFull()) ui->SelectTeam(side);
        };
    };
    ui->whiteTeamButtonButton = TextButton(e, "WhiteTeam", teamArea, {-1.0f, -0.6f, -1.3f}, "White", {1.6f, 0.5f},
                                           pick(static_cast<int>(TeamColor::White)))
                                    ->GetComponent<Button>();
    ui->blackTeamButtonButton = TextButton(e, "BlackTeam", teamArea, {1.0f, -0.6f, -1.3f}, "Black", {1.6f, 0.5f},
                                           pick(static_cast<int>(TeamColor::Black)))
                                    ->GetComponent<Button>();
    // A text label, not a button, although it shares its name with its object; it starts with the
    // waiting message.
    ui->TeamButton = Label(e, "TeamButton", teamArea, {0, 0.2f, -1.3f}, 0.32f, TextLabel::Align::Center);
    ui->TeamButton->text = "Player Waiting";
    // Each of the two screens has its own Cancel button, so cancelling is possible from whichever
    // is showing; both lead to the same handler.
    TextButton(e, "Cancel", team, {0, -2.6f, -1.3f}, "Cancel", {1.6f, 0.5f}, [ui] { ui->OnConnectCancel(); });
    TextButton(e, "Cancel", connect, {0, -2.4f, -1.2f}, "Cancel", {1.6f, 0.5f}, [ui] { ui->OnConnectCancel(); });

    ui->GameScreen = Make(e, "GameScreen", online, {0, 0, -1.2f});
    ui->GameScreen->SetActive(false);
    ui->GameModeSelectionScreen = Make(e, "GameModeSelectionScreen", online, {0, 0, -1.2f});
    ui->GameModeSelectionScreen->SetActive(false);
    GameObject* over = Make(e, "GameOverScreen", online, {0, 0, -1.4f});
    over->SetActive(false);
    ui->finishText = Label(e, "FinishText", over, {0, 0, -1.4f}, 0.5f, TextLabel::Align::Center);
    ui->ConnectScreen = connect;
    ui->TeamSelectionScreen = team;
    ui->GameOverScreen = over;
}

}  // namespace

void BuildTableScreen(Engine& e) {
    GameObject* bg = Make(e, "BackGround", nullptr, {0, 0, 1});
    auto* bgPic = bg->AddComponent<SpriteRenderer>();
    bgPic->sprite = kPicBackground;
    bgPic->order = -1;
    bgPic->layer = "Back";
    bgPic->size = {19.2f, 10.8f};

    // The floor: two rows, the first slots in the middle columns so the opening floor sits centred.
    GameObject* badak = Make(e, "Badak", nullptr, {0, 0, 0});
    // Column for each pair of slots: an even slot lies in the upper row and the next odd one
    // beneath it. Slots 0 and 1 take column 3 at x -0.75, slots 2 and 3 column 4 at x 0.75, and
    // slots 14 and 15 column 7 at x 5.25. With eight entries the table serves at most 16 slots, so
    // a larger kFloorSlots needs more columns here.
    const int colOrder[8] = {3, 4, 2, 5, 1, 6, 0, 7};
    for (int s = 0; s < kFloorSlots; ++s) {
        int col = colOrder[s / 2];
        float x = -5.25f + 1.5f * static_cast<float>(col);
        float y = s % 2 == 0 ? 0.95f : -0.85f;
        Make(e, std::to_string(s).c_str(), badak, {x, y, 0});
    }

    GameObject* myCard = Make(e, "MyCard", nullptr, {0, -4.3f, 0});
    GameObject* yourCard = Make(e, "YourCard", nullptr, {0, 4.6f, 0});
    // Set before the slots are added, so that their world positions are not scaled a second time.
    yourCard->SetLocalScale({0.62f, 0.62f, 1});
    for (int i = 0; i < 10; ++i) {
        float x = -5.4f + 1.2f * static_cast<float>(i);
        Make(e, std::to_string(i).c_str(), myCard, {x, -4.3f, 0});
        // Multiplied by the hand's own scale because positions are in world space: the first slot
        // lies at -3.348 instead of -5.4, and the spacing shrinks from 1.2 to 0.744 to suit the
        // smaller cards.
        Make(e, std::to_string(i).c_str(), yourCard, {x * 0.62f, 4.6f, 0});
    }
    myCard->AddComponent<Player>();
    yourCard->AddComponent<Other>();

    GameObject* hint = Make(e, "MyHint", nullptr, {0, -5.17f, -0.2f});
    for (int i = 0; i < 10; ++i) {
        // Uses the same x formula as the MyCard slots, so marker i sits under hand slot i; change
        // both together.
        GameObject* m = Make(e, std::to_string(i).c_str(), hint, {-5.4f + 1.2f * static_cast<float>(i), -5.17f, -0.2f});
        auto* pic = m->AddComponent<SpriteRenderer>();
        pic->sprite = kPicHintNone;
        pic->size = {0.8f, 0.16f};
        pic->layer = "Hint";
        if (g_decorations) m->AddComponent<CSpriteFadeEffect>()->duration = 0.8f;
    }

    GameObject* myArea = Pile(e, "MyArea", -2.45f, 0.6f);
    GameObject* yourArea = Pile(e, "YourArea", 2.45f, 0.6f);
    // An empty marker: PutEnemyCard reads its position as the point the opponent's card flies to
    // before it is matched against the floor.
    GameObject* enemyMove = Make(e, "EnemyMove", nullptr, {0, 2.3f, -0.5f});

    // Screen widgets and dialogs.
    GameObject* canvas = Make(e, "Canvas", nullptr, {0, 0, -1});
    GameObject* gameArea = Make(e, "GameArea", canvas, {0, 0, -1});
    GameObject* waitArea = Make(e, "WaitArea", canvas, {0, 0, -1});
    // The screen opens on the table, with the waiting area hidden.
    waitArea->SetActive(false);
    GameObject* upName = Plate(e, "UpName", gameArea, {7.9f, 4.75f, -1}, true);
    GameObject* upPoint = Plate(e, "UpPoint", gameArea, {7.9f, 4.25f, -1}, false);
    GameObject* upInfo = Plate(e, "UpInfo", gameArea, {7.9f, 3.75f, -1}, false);
    GameObject* dnName = Plate(e, "DnName", gameArea, {7.9f, -3.55f, -1}, true);
    GameObject* dnPoint = Plate(e, "DnPoint", gameArea, {7.9f, -4.05f, -1}, false);
    GameObject* dnInfo = Plate(e, "DnInfo", gameArea, {7.9f, -4.55f, -1}, false);
    GameObject* menu = Make(e, "BT_GameMenu", gameArea, {-8.7f, 4.95f, -1});
    GameObject* exitButton = Make(e, "BT_GameExit", gameArea, {-7.5f, 4.95f, -1});
    GameObject* chat = Make(e, "Chat", gameArea, {7.4f, 1.2f, -1});
    auto* chatText = chat->AddComponent<TextLabel>();
    chatText->size = 0.22f;
    chatText->align = TextLabel::Align::Left;
    GameObject* command = Make(e, "Command", gameArea, {7.4f, -1.4f, -1});
    command->AddComponent<InputField>()->size = {3.4f, 0.45f};
    command->SetActive(false);  // the chat input belongs to online games
    BuildOnline(e, canvas, waitArea);
    GameObject* waitMenu = Make(e, "BT_WaitMenu", waitArea, {-8.7f, 4.95f, -1});
    GameObject* waitExit = Make(e, "BT_WaitExit", waitArea, {-7.5f, 4.95f, -1});
    // Must run before the card pictures are looked up under "DialogSelect/Window" further down.
    BuildDialogWindows(e, canvas,
                       {DialogType::Go, DialogType::Select, DialogType::Kukjin, DialogType::Info, DialogType::Confirm});

    // The table controller: its own object is the deck.
    GameObject* deck = Make(e, "GameManager", nullptr, {-8.3f, 0.05f, 0});
    deck->AddComponent<AudioSource>();
    deck->AddComponent<TextToSpeech>();
    deck->AddComponent<NetworkView>();  // the table's view: its remote calls come in here
    auto* gm = deck->AddComponent<GameManager>();
    for (int i = 0; i < kDealtCards; ++i) {
        // Every card starts face down at the deck's position as a child of the deck, and is named
        // by its number.
        GameObject* c = Make(e, ("Card" + std::to_string(i)).c_str(), deck, deck->Position());
        c->AddComponent<Card>();  // first: the table looks cards up all the time
        auto* pic = c->AddComponent<SpriteRenderer>();
        pic->sprite = kCardBack;
        pic->size = {kCardWidth, kCardHeight};
        pic->layer = "Card";
        c->AddComponent<BoxCollider>()->size = {kCardWidth, kCardHeight};
        c->AddComponent<AudioSource>();
        if (g_decorations) c->AddComponent<CardShadow>();
    }
    // GameManager was added before these pointers are set, so nothing it does while being added
    // may depend on them.
    gm->Badak = badak;
    gm->PlayCard = myCard;
    gm->EnemyCard = yourCard;
    gm->EnemyMove = enemyMove;
    gm->PlayerArea = myArea;
    gm->EnemyArea = yourArea;
    gm->UpName = upName;
    gm->UpPoint = upPoint;
    gm->UpInfo = upInfo;
    gm->DnName = dnName;
    gm->DnPoint = dnPoint;
    gm->DnInfo = dnInfo;
    gm->ChatObject = chat;
    gm->Command = command;
    // The entered text is not passed on; the event merely triggers OnCommand.
    command->GetComponent<InputField>()->onEndEdit = [gm](const std::string&) { gm->OnCommand(); };
    if (GameObject* sel = canvas->Find("DialogSelect/Window")) {
        // Ask(CardChoice) puts the card that OK takes into SelectCard1 and the one Cancel takes
        // into SelectCard2. Swapping the two here would show each picture in the other's place and
        // mislead the player. If a picture is not found, Ask skips it and still asks the question.
        if (GameObject* c1 = sel->Find("Card1")) gm->SelectCard1 = c1->GetComponent<SpriteRenderer>();
        if (GameObject* c2 = sel->Find("Card2")) gm->SelectCard2 = c2->GetComponent<SpriteRenderer>();
    }
    // Adds a new Button, so it suits the bare menu and exit objects; the name plates already have
    // one and get their handlers separately below.
    auto button = [gm](GameObject* o, const char* caption, void (GameManager::*fn)()) {
        auto* b = o->AddComponent<Button>();
        b->caption = caption;
        b->size = {1.1f, 0.5f};
        b->onClick = [gm, fn] { (gm->*fn)(); };
    };
    button(menu, "Menu", &GameManager::BT_GameMenu);
    button(exitButton, "Exit", &GameManager::BT_GameExit);
    button(waitMenu, "Menu", &GameManager::BT_WaitMenu);
    button(waitExit, "Exit", &GameManager::BT_WaitExit);
    // Attached here rather than in Plate, because GameManager did not exist yet when the plates
    // were made.
    upName->GetComponent<Button>()->onClick = [gm] { gm->BT_UpName(); };
    upName->AddComponent<IgnoreUiRaycastWhenInactive>();
    dnName->AddComponent<IgnoreUiRaycastWhenInactive>();
    dnName->GetComponent<Button>()->onClick = [gm] { gm->BT_DnName(); };
}

// Call it before the table screen is built; it switches the fading of the hint markers and the
// card shadows together.
void SetTableDecorations(bool on) { g_decorations = on; }

// Hands over the builder functions themselves instead of calling them, and covers the login screen
// as well as the table.
void RegisterTableScreen(Engine& engine) {
    engine.RegisterScreen("Login", BuildLoginScreen);
    engine.RegisterScreen("Pelmora", BuildTableScreen);
}

}  // namespace pelmora
