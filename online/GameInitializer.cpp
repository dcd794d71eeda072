/*
 * Turns what the room service reports into local board objects and runs the wait that comes before
 * the game start. CreateMultiplayer only asks the service for a board; the object itself appears
 * when the instantiate handler set in Awake calls MakeBoard. Boards are looked up again by tag or
 * by component each time, so no list of them is kept here. WaitForBoards polls until both tags
 * exist and then sends the start on this device's own board.
 */
#include "online/GameInitializer.h"

#include "online/MultiplayerBoard.h"
#include "online/NetworkView.h"
#include "online/OnlineTypes.h"
#include "online/UIManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace pelmora {

namespace {
const float kBoard1Position[3] = {-5, 0.5f, 0};
const float kBoard1Rotation[3] = {990, 180, 180};
const float kBoard0Position[3] = {5, 0.5f, 0};
const float kBoard0Rotation[3] = {990, 0, 180};
}  // namespace

void GameInitializer::Awake() {
    // Every board of the room is made here, on every device, when the service reports it.
    Rooms().SetInstantiateHandler([w = std::weak_ptr<int>(life_), this](const NetObject& object) {
        // The service holds this handler apart from the component; once life_ has gone with the
        // component, lock() yields null and `this` is not touched.
        if (w.lock()) MakeBoard(object);
    });
    Rooms().SetDestroyHandler([w = std::weak_ptr<int>(life_), this](int view) {
        if (w.lock()) RemoveBoard(view);
    });
}

void GameInitializer::OnDestroy() {
    Rooms().SetInstantiateHandler({});
    Rooms().SetDestroyHandler({});
}

void GameInitializer::FindBoard() {
    GameObject* o = GetEngine().FindWithTag(multiPlayer1);
    if (!o) o = GetEngine().FindWithTag(multiPlayer2);
    board = o ? o->GetComponent<MultiplayerBoard>() : nullptr;
}

void GameInitializer::CreateMultiplayer(int team) {
    Log::Info("CreateMultiplayer " + std::to_string(team));
    // Any team but 1 gets the side 0 template, yet only team 0 starts the wait below.
    if (team == 1)
        Rooms().Instantiate(multiPlayer1, kBoard1Position, kBoard1Rotation);
    else
        Rooms().Instantiate(multiPlayer2, kBoard0Position, kBoard0Rotation);
    bool full = false;
    if (std::optional<RoomInfo> room = Rooms().CurrentRoom())
        full = room->maxPlayers > 0 && room->playerCount == room->maxPlayers;
    Log::Info("CreateMultiplayer " + std::to_string(team) + " " + (full ? "True" : "False"));
    if (team == 0) {
        // A wait left from an earlier call is stopped first, or two of them could each send the
        // start.
        StopRoutine(waiting_);
        waiting_ = StartRoutine(WaitForBoards());
    }
}

bool GameInitializer::BothBoards() const {
    return GetEngine().FindWithTag(multiPlayer1) && GetEngine().FindWithTag(multiPlayer2);
}

MultiplayerBoard* GameInitializer::OwnBoard() const {
    // Matched by the actor who made the board, since the tag tells the side and not the device.
    for (MultiplayerBoard* b : GetEngine().FindObjectsOfType<MultiplayerBoard>())
        if (b->owner == Rooms().LocalActor()) return b;
    return nullptr;
}

// Side 0 starts the game once both boards are there.
Routine GameInitializer::WaitForBoards() {
    int counter = 0;
    UIManager* ui = UIManager::GetI();
    while (!BothBoards()) {
        co_await WaitSeconds(0.5_s);
        // Runs 1, 2, 3, 0 and round again, one step each half second.
        counter = (counter + 1) % 4;
        if (ui) ui->SetWaitingText(counter, '-');
        if (!Rooms().IsConnected()) {
            waiting_ = 0;
            if (ui) ui->ResetWaitingRoom();
            co_return;
        }
    }
    waiting_ = 0;
    MultiplayerBoard* own = OwnBoard();
    // With both boards there from the outset the loop body never runs, so the connection has to be
    // tested here too.
    if (!Rooms().IsConnected() || !own || !own->networkView) {
        if (!own && Rooms().IsConnected()) Log::Error("CreateMultiplayer: no board of this device");
        if (ui) ui->ResetWaitingRoom();
        co_return;
    }
    // Receivers take the start only from the board's owner, hence the own board's view.
    Rooms().Rpc(own->networkView->ViewID(), "RPC_GameStart", RpcTarget::All, {});
}

void GameInitializer::GameStart() {
    GameObject* o = GetEngine().FindWithTag(multiPlayer1);
    MultiplayerBoard* b = o ? o->GetComponent<MultiplayerBoard>() : nullptr;
    if (b && b->networkView) Rooms().Rpc(b->networkView->ViewID(), "RPC_GameStart", RpcTarget::All, {});
}

void GameInitializer::RPC_GameStart() { Log::Info("########Game Start"); }

void GameInitializer::MakeBoard(const NetObject& object) {
    if (object.templateName != multiPlayer1 && object.templateName != multiPlayer2) {
        Log::Warning("Instantiate of " + LogText(object.templateName, 64) + " by actor " + std::to_string(object.owner) +
                     " ignored: no such template");
        return;
    }
    for (MultiplayerBoard* b : GetEngine().FindObjectsOfType<MultiplayerBoard>())
        if (b->networkView && b->networkView->ViewID() == object.view) return;  // told twice
    GameObject* o = GetEngine().CreateObject(object.templateName, gameObject());
    o->SetTag(object.templateName);
    o->SetPosition({object.position[0], object.position[1], object.position[2]});
    auto* b = o->AddComponent<MultiplayerBoard>();
    // Set before Listen, because the start handler compares the sender with it.
    b->owner = object.owner;
    b->Listen(*o->AddComponent<NetworkView>(), object.view);
}

void GameInitializer::RemoveBoard(int view) {
    for (MultiplayerBoard* b : GetEngine().FindObjectsOfType<MultiplayerBoard>())
        if (b->networkView && b->networkView->ViewID() == view) GetEngine().Destroy(b->gameObject());
}

// The wait is stopped along with the boards, or it could go on into the next room; `board` is
// cleared because it may point at a destroyed one.
void GameInitializer::ClearBoards() {
    StopRoutine(waiting_);
    waiting_ = 0;
    for (MultiplayerBoard* b : GetEngine().FindObjectsOfType<MultiplayerBoard>()) GetEngine().Destroy(b->gameObject());
    board = nullptr;
}

}  // namespace pelmora
