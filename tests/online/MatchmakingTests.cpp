// Matchmaking on the table screen: connecting with the game version, the random join by level or
// a new room, the log lines of every callback, the side by master client, the disconnect.
#include "tests/online/OnlineFixture.h"

#include "front/LoginRoom.h"

using namespace pelmora;
using namespace pelmora::testing;

namespace {

// Runs the client's matchmaking against a scripted service that records each request, so the
// checks can compare what was asked as well as what the screen shows. A chosen slot becomes a
// level, which is published, then used as the filter of a random join and, if that fails, as the
// property of a new room. Once two players are in, the side follows from who is master and one
// board is made for it. The later tests cover the way back after a disconnect and the game state
// event. The last test builds an engine of its own, without this fixture.
struct MatchmakingTest : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        EnterOnline();
        // With 12000 all four slots are open, which the tests that choose slots 1 and 2 rely on.
        CloudLoaded(12000);
    }
};

}  // namespace

TEST_F(MatchmakingTest, ASlotConnectsWithTheVersionThenCreatesARoomOfItsLevelWhenNoneIsFree) {
    ChooseSlot(2);
    const std::string version = std::to_string(LoginRoom::GetVersionCode());
    // The version is handed to the service twice although there is only one connect.
    EXPECT_EQ(room.versions, (std::vector<std::string>{version, version}));
    EXPECT_EQ(room.connects, 1);
    EXPECT_EQ(std::get<int>(room.localProps.at("level")), 2) << "the level goes out before connecting";
    ASSERT_TRUE(RunUntil([&] { return room.InRoom(); }, 5_s));
    EXPECT_TRUE(log.Has("Connected to server. Looking for random room with level Pro"));
    // The size is asserted before the first element is read, so a missing request fails the test
    // instead of reading past the end.
    ASSERT_EQ(room.joinRandoms.size(), 1u);
    EXPECT_EQ(room.joinRandoms[0].first, (Properties{{"level", 2}}));
    EXPECT_EQ(room.joinRandoms[0].second, 2);
    // The random join finds nothing because no peer has made a room; that failure is what leads to
    // the creation checked below.
    EXPECT_TRUE(log.Has("Joining random room failed becuse of No match found. Creating new one with player level Pro"));
    ASSERT_EQ(room.created.size(), 1u);
    EXPECT_EQ(room.created[0].maxPlayers, 2);
    EXPECT_EQ(room.created[0].props, (Properties{{"level", 2}}));
    // The level is listed for the lobby under the same key by which the random join filters, so
    // the room made here matches what another client of this level asks for.
    EXPECT_EQ(room.created[0].lobby, (std::vector<std::string>{"level"}));
    ASSERT_TRUE(RunUntil([&] { return log.Has("Player 1 joined a room with level: Pro"); }, 2_s));
    EXPECT_TRUE(ShownOnScreen(Ui().TeamSelectionScreen));
    EXPECT_FALSE(ShownOnScreen(Ui().ConnectScreen));
    EXPECT_FALSE(TandemManager::GetI()->IsRoomFull()) << "a room of 1 of 2 is not full";
}

TEST_F(MatchmakingTest, ASlotChosenWhileConnectedJoinsAtOnce) {
    JoinAsMaster(1);
    ASSERT_EQ(room.connects, 1);
    // Still connected, the player chooses again (after a cancel that the service has not yet
    // carried out): no second connect, a random join at the new level.
    TandemManager::GetI()->SetPlayerLevel(Level::Sharper);
    TandemManager::GetI()->Connect();
    EXPECT_EQ(room.connects, 1);
    // No frame is run after Connect, so the second random join has to go out within that call.
    ASSERT_EQ(room.joinRandoms.size(), 2u);
    EXPECT_EQ(room.joinRandoms[1].first, (Properties{{"level", 3}}));
}

TEST_F(MatchmakingTest, TheRoomIsFullOnlyWithTwoOfTwo) {
    EXPECT_FALSE(TandemManager::GetI()->IsRoomFull()) << "outside a room";
    JoinAsMaster();
    EXPECT_FALSE(TandemManager::GetI()->IsRoomFull());
    room.PeerJoins();
    // The peer's arrival reaches the client only as frames run, so the test waits for its log line
    // before asking again.
    ASSERT_TRUE(RunUntil([&] { return log.Has("Player 2 entered a room"); }, 2_s));
    EXPECT_TRUE(TandemManager::GetI()->IsRoomFull());
}

namespace {

// One way to a side: who the player is, which button is tried, and the team number and board that
// must result.
struct SideCase {
    const char* name;
    bool master;
    bool pressWhite;  // the button the player presses once the room is full
    int team;
    const char* board;
};

void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }

const SideCase kSides[] = {
    {"master pressing White", true, true, 1, "Player1"},
    {"master pressing Black", true, false, 1, "Player1"},
    {"joiner pressing White", false, true, 0, "Player2"},
    {"joiner pressing Black", false, false, 0, "Player2"},
};

struct SideTest : MatchmakingTest, ::testing::WithParamInterface<SideCase> {};

}  // namespace

TEST_P(SideTest, TheMasterTakesSideOneAndTheJoinerSideZeroWhateverIsPressed) {
    const SideCase& c = GetParam();
    if (c.master) {
        JoinAsMaster();
        room.PeerJoins();
        // The master starts alone and has to see the peer arrive first; the joiner comes into a
        // room that already has its first player.
        ASSERT_TRUE(RunUntil([&] { return TandemManager::GetI()->IsRoomFull(); }, 2_s));
    } else {
        JoinAsJoiner();
    }
    Button* b = c.pressWhite ? Ui().whiteTeamButtonButton : Ui().blackTeamButtonButton;
    // The button of a side already taken cannot be pressed, as for the joiner with White. The
    // press is then left out, and the side must still be settled without it.
    if (b->interactable) b->Press();
    ASSERT_TRUE(RunUntil([&] { return !room.instantiated.empty(); }, 3_s));
    // Runs on after the first board, so that a second one, made by both the press and the full
    // room, would appear in the list.
    engine->RunFor(2_s);
    EXPECT_EQ(room.instantiated, (std::vector<std::string>{c.board})) << "one board, of the room's side";
    EXPECT_EQ(std::get<int>(room.localProps.at("team")), c.team);
    EXPECT_TRUE(log.Has("SetPlayerTeam " + std::to_string(c.team)));
    EXPECT_TRUE(log.Has("CreateMultiplayer " + std::to_string(c.team) + " True"));
    EXPECT_TRUE(ShownOnScreen(Ui().GameScreen));
    EXPECT_FALSE(ShownOnScreen(Ui().TeamSelectionScreen));
    EXPECT_FALSE(ShownOnScreen(Ui().connectionStatus->gameObject()));
}

INSTANTIATE_TEST_SUITE_P(Sides, SideTest, ::testing::ValuesIn(kSides), ByCaseName());

TEST_F(MatchmakingTest, TheSideTakenByTheRoomsFirstPlayerCannotBePressed) {
    JoinAsJoiner();  // the peer, actor 1, has published team 1
    // White belongs to team 1, which the peer holds, so only Black is left to the joiner.
    EXPECT_FALSE(Ui().whiteTeamButtonButton->interactable);
    EXPECT_TRUE(Ui().blackTeamButtonButton->interactable);
}

TEST_F(MatchmakingTest, TheStatusTextFollowsTheClientsState) {
    // Starts with the text shown before connecting, so that the first change has something to
    // differ from.
    std::vector<std::string> shown{Ui().connectionStatus->text};
    ChooseSlot(0);
    ASSERT_TRUE(RunUntil(
        [&] {
            // Each check adds the text only if it differs from the last one kept, so the list
            // holds the sequence of states without repeats. Adding comes before the end condition,
            // so the final text is recorded too.
            if (shown.back() != Ui().connectionStatus->text) shown.push_back(Ui().connectionStatus->text);
            return room.InRoom() && shown.back() == "Joined";
        },
        5_s));
    room.Disconnect();
    ASSERT_TRUE(RunUntil(
        [&] {
            if (shown.back() != Ui().connectionStatus->text) shown.push_back(Ui().connectionStatus->text);
            return shown.back() == "Disconnected";
        },
        2_s));
    EXPECT_EQ(shown, (std::vector<std::string>{"PeerCreated", "Joining", "Joined", "Disconnected"}));
}

TEST_F(MatchmakingTest, ADisconnectOnTheTableEmptiesAndReopensTheSlots) {
    JoinAsMaster(1);
    EXPECT_EQ(Room().waitslot[1].check, 1);
    // While one slot is taken, none can be clicked, the player's own included.
    EXPECT_EQ(Clickable(), (std::vector<bool>{false, false, false, false}));
    room.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return log.Has("### Disconnected from server for reason DisconnectByClient : Pelmora"); },
                         2_s));
    EXPECT_EQ(Room().waitslot[1].check, 0);
    // -1 means that no slot is held; it has to be reset along with the mark on slot 1, or the room
    // would still count the player as waiting there.
    EXPECT_EQ(Room().myCheck, -1);
    EXPECT_EQ(Clickable(), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(ShownOnScreen(Ui().ConnectScreen));
    EXPECT_TRUE(log.Has("Slotgold 12000"));
}

TEST_F(MatchmakingTest, LeavingTheLobbyAndTheRoomAreOnlyLogged) {
    TandemManager::GetI()->OnLeftLobby();
    TandemManager::GetI()->OnLeftRoom();
    EXPECT_TRUE(log.Has("OnLeftLobby "));
    EXPECT_TRUE(log.Has("OnLeftRoom "));
}

TEST_F(MatchmakingTest, QuittingDisconnects) {
    JoinAsMaster();
    // The connection must be closed by the time the call returns, as no frame is run before the
    // check.
    TandemManager::GetI()->OnApplicationQuit();
    EXPECT_TRUE(log.Has("OnApplicationQuit True"));
    EXPECT_FALSE(room.IsConnected());
}

TEST_F(MatchmakingTest, TheGameStateEventKeepsTheStateAndIgnoresOtherCodes) {
    auto* c = engine->FindObjectOfType<MultiplayerGameController>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->SET_GAME_STATE_EVENT_CODE, 1);
    JoinAsMaster();
    c->SetNetworkManager(TandemManager::GetI());
    c->TryToStartThisGame();
    // TryToStartThisGame sends nothing until the room is full, so the same call has no effect here
    // and raises one event below.
    EXPECT_TRUE(room.events.empty()) << "a room of one does not start";
    room.PeerJoins();
    ASSERT_TRUE(RunUntil([&] { return TandemManager::GetI()->IsRoomFull(); }, 2_s));
    c->TryToStartThisGame();
    ASSERT_EQ(room.events.size(), 1u);
    EXPECT_EQ(room.events[0].code, 1);
    EXPECT_EQ(room.events[0].data, (std::vector<RpcArg>{1}));
    // The sender changes its state when the event comes back to it, so the test waits here. The
    // data 1 stands for Play and the 2 used below for Finished.
    ASSERT_TRUE(RunUntil([&] { return c->state == GameState::Play; }, 2_s));
    // Two events that must change nothing: one has another code with data that would mean
    // Finished, the other has the right code with a text in place of the number.
    room.PeerEvent(2, {2});
    room.PeerEvent(1, {std::string("x")});
    engine->RunFor(0.5_s);
    EXPECT_EQ(c->state, GameState::Play);
    room.PeerEvent(1, {2});
    ASSERT_TRUE(RunUntil([&] { return c->state == GameState::Finished; }, 2_s));
}

TEST(OnlineInstances, WithoutTheTableScreenTheLookUpsLogTheirNullLines) {
    // The log is declared before the engine, so it is there for the look-ups and, as locals are
    // destroyed in reverse order, outlives the engine.
    LogLines log;
    Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), 1);
    EXPECT_EQ(TandemManager::GetI(), nullptr);
    EXPECT_EQ(UIManager::GetI(), nullptr);
    EXPECT_EQ(WaitRoom::GetI(), nullptr);
    EXPECT_TRUE(log.Has("TandemManager Null Val : "));
    EXPECT_TRUE(log.Has("UIManager  Null Val : "));
    EXPECT_TRUE(log.Has("WaitRoom Null Val : "));
}
