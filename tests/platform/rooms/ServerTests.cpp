// The room client against our room server, in-process on 127.0.0.1: matchmaking, the room's
// players and master, properties, the lobby, calls and events with the server's sender stamp,
// buffered calls and objects for later joiners, leaving, and a connection that drops under a
// running session (cut in a TCP proxy between client and server) and comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/rooms/NetRoomService.h"
#include "tests/platform/rooms/ClientHarness.h"
#include "tests/platform/rooms/CutProxy.h"
#include "tests/platform/rooms/LiveServer.h"
#include "tests/platform/rooms/LogLines.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::CutProxy;
using testing::LiveServer;

// A wait returns as soon as its condition holds, so only a failing test spends this long.
constexpr auto kDeadline = 30s;

// Names the cases of a parameterized suite by their own name field instead of an index. It is a
// template so that Mismatch and Refused can share it; GoogleTest needs the names to be unique
// within a suite and made of letters, digits and underscores.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
        return tested.param.name;
    }
};

// Frames every client until `done` holds (false after a generous deadline).
bool UntilAll(std::initializer_list<ClientHarness*> clients, const std::function<bool()>& done,
              std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Each client gets its frame before the condition is asked, and the condition comes before
        // the clock, so a result that arrives in the last round still counts.
        for (ClientHarness* c : clients) c->Frame();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// Gives each test a room server of its own and clients to connect to it. Client() hands back a
// connected harness, and Meet() puts two of them in one room, which is the starting point of most
// tests here.
class RoomsTest : public ::testing::Test {
protected:
    // The options are needed this early because LiveServer starts listening in its constructor; a
    // derived fixture cannot change them afterwards.
    explicit RoomsTest(server::ServerOptions options = {}) : server_(options) {}

    // What the client and the server logged, to read a failure by.
    void TearDown() override {
        if (!HasFailure()) return;
        for (const auto& line : log_.All()) std::cerr << "  log: " << line << "\n";
    }

    std::unique_ptr<ClientHarness> Client(const std::string& nickname, const std::string& version = "30",
                                          rooms::SocketOptions options = {}, std::string address = {}) {
        // An empty address means straight to the server; the drop tests pass the proxy's address
        // to put a line they can cut in between.
        auto c = std::make_unique<ClientHarness>(address.empty() ? server_.Address() : address, nickname, version,
                                                 options);
        // Registered before connecting, so that calls on this view find a receiver from the first
        // one on.
        c->Receive(kTableView);
        // An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function
        // that returns void.
        EXPECT_TRUE(c->ConnectAndWait()) << nickname << " did not connect";
        return c;
    }

    // `host` creates a two-player room with level 0 (shown in the lobby); `guest` joins it.
    void Meet(ClientHarness& host, ClientHarness& guest, int maxPlayers = 2) {
        // Only "level" is named as a lobby property; "secret" is a property of the room that its
        // members see and the lobby does not.
        host->CreateRoom(maxPlayers, {{"level", 0}, {"secret", std::string("s")}}, {"level"});
        ASSERT_TRUE(host.UntilLine("joined 1"));
        // The join asks for the same level and the same size as the room has; MismatchTest shows
        // that a difference in either finds no room.
        guest->JoinRandomRoom({{"level", 0}}, maxPlayers);
        ASSERT_TRUE(guest.UntilLine("joined"));
        // The guest's own join does not tell whether the host has heard of it yet. Waiting for
        // this line too means that on return both sides know each other, and a test may check
        // either list at once.
        ASSERT_TRUE(host.UntilLine("entered " + std::to_string(guest->LocalActor())));
    }

    // Declared before the server, so it is built first and destroyed last and also catches what
    // the server logs while it starts and stops.
    testing::LogLines log_;
    LiveServer server_;
};

// ---- matchmaking and the room

TEST_F(RoomsTest, TwoClientsMeetByProperties) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);

    // The whole list is compared, so an extra callback fails the test as well: the host gets no
    // "entered" for itself, and the guest gets none for the player who was there before.
    EXPECT_EQ(hana->AllLines(), (std::vector<std::string>{"connected", "created", "joined 1", "entered 2 Joon"}));
    EXPECT_EQ(joon->AllLines(), (std::vector<std::string>{"connected", "joined 2"}));
    EXPECT_EQ((*hana)->State(), ClientState::Joined);
    EXPECT_EQ((*joon)->State(), ClientState::Joined);
    ASSERT_TRUE((*hana)->CurrentRoom() && (*joon)->CurrentRoom());
    EXPECT_EQ((*hana)->CurrentRoom()->name, (*joon)->CurrentRoom()->name);
    EXPECT_EQ((*joon)->CurrentRoom()->playerCount, 2);
    EXPECT_EQ((*joon)->CurrentRoom()->maxPlayers, 2);
    EXPECT_EQ((*joon)->CurrentRoom()->props, (Properties{{"level", 0}, {"secret", std::string("s")}}));
    EXPECT_TRUE((*hana)->IsMasterClient());
    EXPECT_FALSE((*joon)->IsMasterClient());

    // Both clients must hold the same list in the same order; only isLocal differs, being true for
    // actor 1 at Hana and for actor 2 at Joon.
    for (ClientHarness* c : {hana.get(), joon.get()}) {
        std::vector<RoomPlayer> players = (*c)->Players();
        ASSERT_EQ(players.size(), 2u);
        EXPECT_EQ(players[0].actor, 1);
        EXPECT_EQ(players[0].nickname, "Hana");
        EXPECT_TRUE(players[0].isMaster);
        EXPECT_EQ(players[1].actor, 2);
        EXPECT_EQ(players[1].nickname, "Joon");
        EXPECT_FALSE(players[1].isMaster);
        EXPECT_EQ(players[0].isLocal, c == hana.get());
        EXPECT_EQ(players[1].isLocal, c == joon.get());
    }
    EXPECT_EQ((*joon)->PlayerByActor(1)->nickname, "Hana");
    EXPECT_FALSE((*joon)->PlayerByActor(3).has_value());
}

// One request to join that must not find Hana's room, which has version "30", level 0 and two
// places.
struct Mismatch {
    const char* name;
    std::string version;
    Properties expected;
    int maxPlayers;
};
// Shown by its name in the test list and in failures.
void PrintTo(const Mismatch& c, std::ostream* os) { *os << c.name; }


class MismatchTest : public RoomsTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(MismatchTest, ClientsDoNotMeet) {
    const Mismatch& m = GetParam();
    auto hana = Client("Hana");
    (*hana)->CreateRoom(2, {{"level", 0}}, {"level"});
    ASSERT_TRUE(hana->UntilLine("joined 1"));
    auto joon = Client("Joon", m.version);
    (*joon)->JoinRandomRoom(m.expected, m.maxPlayers);
    ASSERT_TRUE(joon->UntilLine("joinRandomFailed"));
    EXPECT_EQ(joon->Lines("joinRandomFailed"), std::vector<std::string>{"joinRandomFailed 32760 no match found"});
    EXPECT_FALSE((*joon)->InRoom());
    EXPECT_EQ((*joon)->State(), ClientState::ConnectedToMaster);
    // One more frame lets the host handle what may have come in, so that the check below does not
    // pass merely because nothing was read.
    hana->Frame();
    EXPECT_FALSE(hana->HasLine("entered"));
}

// Each row differs from the room in one thing only, so a failure points at the rule that broke.
// LevelAsText, for one, asks for the text "0" where the room holds the number 0: values of
// different types do not match. The first row runs as
// Matchmaking/MismatchTest.ClientsDoNotMeet/OtherVersion.
INSTANTIATE_TEST_SUITE_P(Matchmaking, MismatchTest,
                         ::testing::Values(Mismatch{"OtherVersion", "31", {{"level", 0}}, 2},
                                           Mismatch{"OtherLevel", "30", {{"level", 1}}, 2},
                                           Mismatch{"LevelAsText", "30", {{"level", std::string("0")}}, 2},
                                           Mismatch{"KeyTheRoomLacks", "30", {{"level", 0}, {"mode", 1}}, 2},
                                           Mismatch{"OtherMaxPlayers", "30", {{"level", 0}}, 3}),
                         ByName());

TEST_F(RoomsTest, FullRoomTakesNoOneMore) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    // Her request is the very one that let Joon in, so the only reason left to refuse it is that
    // both places are taken.
    auto mina = Client("Mina");
    (*mina)->JoinRandomRoom({{"level", 0}}, 2);
    ASSERT_TRUE(mina->UntilLine("joinRandomFailed"));
    EXPECT_FALSE((*mina)->InRoom());
}

TEST_F(RoomsTest, PropertiesAreMergedAndShared) {
    auto hana = Client("Hana");
    (*hana)->SetLocalPlayerProperties({{"team", 1}});  // outside a room: kept, taken into it
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    ASSERT_EQ((*joon)->PlayerByActor(1)->props, (Properties{{"team", 1}}));

    (*hana)->SetLocalPlayerProperties({{"score", 120}});
    ASSERT_TRUE(joon->UntilLine("playerProps 1"));
    // The callback carries only the key that changed, while the player's stored properties,
    // checked next, hold the merged set with "team" still in it.
    EXPECT_EQ(joon->Lines("playerProps"), std::vector<std::string>{"playerProps 1 {score=120}"});
    EXPECT_EQ((*joon)->PlayerByActor(1)->props, (Properties{{"score", 120}, {"team", 1}}));
    EXPECT_EQ((*joon)->PlayerByActor(1)->Score(), 120);
    // The player who sets a property gets the callback too, so her own copy is checked only after
    // it has come.
    ASSERT_TRUE(hana->UntilLine("playerProps 1"));
    EXPECT_EQ((*hana)->LocalPlayerProperties(), (Properties{{"score", 120}, {"team", 1}}));

    (*joon)->SetRoomProperties({{"round", std::string("two")}});
    ASSERT_TRUE(hana->UntilLine("roomProps"));
    ASSERT_TRUE(joon->UntilLine("roomProps"));
    EXPECT_EQ(hana->Lines("roomProps"), std::vector<std::string>{"roomProps {round=\"two\"}"});
    // Setting "round" adds to the properties the room was created with; "level" and "secret" have
    // to survive it.
    EXPECT_EQ((*hana)->CurrentRoom()->props,
              (Properties{{"level", 0}, {"round", std::string("two")}, {"secret", std::string("s")}}));
    EXPECT_EQ((*joon)->CurrentRoom()->props, (*hana)->CurrentRoom()->props);
}

TEST_F(RoomsTest, LobbyListsOpenRoomsWithTheirLobbyPropertiesAndCounts) {
    auto hana = Client("Hana");
    (*hana)->CreateRoom(2, {{"level", 3}, {"secret", std::string("s")}}, {"level"});
    ASSERT_TRUE(hana->UntilLine("joined 1"));
    auto mina = Client("Mina");
    // A client of another version, to show further down that Hana's room is not listed for it.
    auto other = Client("Old", "29");
    (*mina)->RefreshLobby();
    (*mina)->RefreshCounts();
    (*other)->RefreshLobby();
    // The lobby and the counts are asked for separately, so the wait covers both answers.
    ASSERT_TRUE(mina->Until([&] { return !(*mina)->LobbyRooms().empty() && (*mina)->CountOfRooms() == 1; }));
    std::vector<RoomInfo> rooms = (*mina)->LobbyRooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].name, (*hana)->CurrentRoom()->name);
    EXPECT_EQ(rooms[0].playerCount, 1);
    EXPECT_EQ(rooms[0].maxPlayers, 2);
    // "secret" is missing here because the room was created with "level" as its only lobby
    // property.
    EXPECT_EQ(rooms[0].props, (Properties{{"level", 3}}));
    // Hana and Mina at least; the bound leaves open whether the client of version 29 is counted
    // with them.
    EXPECT_GE((*mina)->CountOfPlayers(), 2);
    // Another version's lobby is its own; the answer to it comes after the counts asked with it.
    (*other)->RefreshCounts();
    ASSERT_TRUE(other->Until([&] { return (*other)->CountOfPlayers() >= 1; }));
    EXPECT_TRUE((*other)->LobbyRooms().empty());
}

TEST_F(RoomsTest, CreatingAnotherRoomLeavesTheFirst) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    const float at[3] = {0, 0, 0};
    (*hana)->Instantiate("Player1", at, at);
    ASSERT_TRUE(hana->UntilLine("instantiated 1000"));
    const std::string first = (*hana)->CurrentRoom()->name;
    (*hana)->CreateRoom(2, {{"level", 5}}, {"level"});
    // Counted, because the "joined 1" of the first room is already among the lines and waiting for
    // "joined" would return at once.
    ASSERT_TRUE(hana->Until([&] { return hana->CountLines("joined") == 2; }));
    // The first room is left without a call to LeaveRoom: creating the second one brings exactly
    // one "leftRoom", and the objects of the old room are destroyed with it.
    EXPECT_EQ(hana->Lines("leftRoom"), std::vector<std::string>{"leftRoom"});
    EXPECT_EQ(hana->Lines("destroyed"), std::vector<std::string>{"destroyed 1000"});
    EXPECT_NE((*hana)->CurrentRoom()->name, first);
    EXPECT_EQ((*hana)->CurrentRoom()->props, (Properties{{"level", 5}}));
    EXPECT_EQ((*hana)->Players().size(), 1u);
    EXPECT_TRUE((*hana)->IsMasterClient());
    // Joon stays behind in the first room, where he sees an ordinary departure: Hana leaves, he
    // becomes master as actor 2, and her object goes.
    ASSERT_TRUE(joon->UntilLine("master 2"));
    EXPECT_EQ(joon->Lines("playerLeft"), std::vector<std::string>{"playerLeft 1 Hana"});
    ASSERT_TRUE(joon->UntilLine("destroyed 1000"));
}

// A request with a number of players the server does not take, and which of the two calls makes
// it.
struct Refused {
    const char* name;
    bool create;  // CreateRoom, else JoinRandomRoom
    int maxPlayers;
};
// Shown by its name in the test list and in failures.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }


class RefusedTest : public RoomsTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedTest, RequestTheServerRefusesCallsItsFailure) {
    auto hana = Client("Hana");
    if (GetParam().create) (*hana)->CreateRoom(GetParam().maxPlayers, {}, {});
    else (*hana)->JoinRandomRoom({}, GetParam().maxPlayers);
    // Read before any frame is run, so the state has to change in the call itself and not when the
    // answer comes.
    EXPECT_EQ((*hana)->State(), ClientState::Joining);
    const std::string failed = GetParam().create ? "createFailed" : "joinRandomFailed";
    ASSERT_TRUE(hana->UntilLine(failed));
    // rfind with position 0 matches only at the start of the line, which makes this a prefix
    // check: the code and "bad-field" are fixed, and the wording after them is free to change.
    EXPECT_EQ(hana->Lines(failed).front().rfind(failed + " -1 bad-field", 0), 0u) << hana->Lines(failed).front();
    EXPECT_EQ((*hana)->State(), ClientState::ConnectedToMaster);
    EXPECT_TRUE((*hana)->IsConnected()) << "a refused request does not cost the connection";
    // The session goes on.
    (*hana)->CreateRoom(2, {}, {});
    // The same client can still create a room on the same connection, so the refusal has left no
    // request pending.
    ASSERT_TRUE(hana->UntilLine("joined 1"));
}

// Too few and too many players for creating, and too many for joining. The failure callback is
// chosen by the flag: the first two rows wait for "createFailed", the last for "joinRandomFailed".
INSTANTIATE_TEST_SUITE_P(Matchmaking, RefusedTest,
                         ::testing::Values(Refused{"CreateForNoOne", true, 0}, Refused{"CreateForSeventeen", true, 17},
                                           Refused{"JoinForSeventeen", false, 17}),
                         ByName());

// ---- calls and events

TEST_F(RoomsTest, CallsAreRelayedInOrderWithTheServersSender) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    std::vector<std::string> want;
    // Every call carries its own number and a text made from it, such as 3 and "c3", so a lost,
    // doubled or swapped call shows up when the lists are compared.
    for (int i = 0; i < 40; ++i) {
        std::vector<RpcArg> args{i, std::string("c") + std::to_string(i)};
        (*hana)->Rpc("PutXyRPC", RpcTarget::Others, args);
        want.push_back("rpc 1 PutXyRPC(" + testing::ArgsText(args) + ") from 1");
    }
    (*hana)->Rpc("TurnRPC", RpcTarget::All, {7});
    // Sent last, so once it is here the forty calls before it have been handled, and the list can
    // be compared as a whole.
    ASSERT_TRUE(joon->UntilLine("rpc 1 TurnRPC"));
    want.push_back("rpc 1 TurnRPC(7) from 1");
    EXPECT_EQ(joon->Lines("rpc"), want);
    ASSERT_TRUE(hana->UntilLine("rpc 1 TurnRPC"));
    EXPECT_EQ(hana->Lines("rpc"), std::vector<std::string>{"rpc 1 TurnRPC(7) from 1"})
        << "others-calls do not come back; an all-call comes back once";

    (*joon)->RaiseEvent(200, {1, std::string("x")}, RpcTarget::All);
    (*joon)->RaiseEvent(3, {}, RpcTarget::Others);
    // Event 3 was raised after event 200, so waiting for it at Hana covers both.
    ASSERT_TRUE(hana->UntilLine("event 3"));
    ASSERT_TRUE(joon->UntilLine("event 200"));
    EXPECT_EQ(hana->Lines("event"), (std::vector<std::string>{"event 200 [1,\"x\"] from 2", "event 3 [] from 2"}));
    // An extra frame gives event 3 the chance to show up here by mistake; it was raised for the
    // others, and its sender must not get it.
    joon->Frame();
    EXPECT_EQ(joon->Lines("event"), std::vector<std::string>{"event 200 [1,\"x\"] from 2"});
}

TEST_F(RoomsTest, CallsForAViewWithNoReceiverAreDropped) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    (*joon)->SetViewHandler(kTableView, {});
    (*hana)->Rpc("LostRPC", RpcTarget::Others, {});
    (*hana)->Rpc(1000, "LostRPC", RpcTarget::Others, {});
    (*hana)->RaiseEvent(9, {}, RpcTarget::Others);  // comes after them: they have been handled by then
    ASSERT_TRUE(joon->UntilLine("event 9"));
    // The receiver is back before FoundRPC is sent. The list below then has to hold FoundRPC
    // alone, which shows that the earlier calls were dropped and not kept for a receiver that
    // comes later.
    joon->Receive(kTableView);
    (*hana)->Rpc("FoundRPC", RpcTarget::Others, {});
    ASSERT_TRUE(joon->UntilLine("rpc 1 FoundRPC"));
    EXPECT_EQ(joon->Lines("rpc"), std::vector<std::string>{"rpc 1 FoundRPC() from 1"});
}

TEST_F(RoomsTest, BufferedCallsAndObjectsReachALaterJoiner) {
    auto hana = Client("Hana");
    (*hana)->CreateRoom(3, {{"level", 0}}, {"level"});
    ASSERT_TRUE(hana->UntilLine("joined 1"));
    const float pos[3] = {-5, 0.5f, 0};
    const float rot[3] = {0, 180, 180};
    (*hana)->Instantiate("Player1", pos, rot);
    (*hana)->Rpc("SetupRPC", RpcTarget::AllBuffered, {1});
    (*hana)->Rpc("PassingRPC", RpcTarget::Others, {9});
    (*hana)->Rpc("SetupRPC", RpcTarget::AllBuffered, {2});
    // Hana gets her own buffered call back from the server, so once the second is here the server
    // has handled everything sent before it, and Joon's join cannot overtake any of it.
    ASSERT_TRUE(hana->UntilLine("rpc 1 SetupRPC(2)"));
    EXPECT_EQ(hana->Lines("instantiated"), std::vector<std::string>{"instantiated 1000 Player1 by 1"});

    auto joon = Client("Joon");
    (*joon)->JoinRandomRoom({{"level", 0}}, 3);
    ASSERT_TRUE(joon->UntilLine("rpc 1 SetupRPC(2)"));
    // A late joiner gets the object and both SetupRPC calls in the order they were made, after his
    // own "joined". PassingRPC is absent, because it was sent to the others of that moment and not
    // buffered.
    EXPECT_EQ(joon->AllLines(), (std::vector<std::string>{"connected", "joined 2", "instantiated 1000 Player1 by 1",
                                                          "rpc 1 SetupRPC(1) from 1", "rpc 1 SetupRPC(2) from 1"}));
}

TEST_F(RoomsTest, ObjectsGoWithTheirOwner) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    const float pos[3] = {1, 2, 3};
    const float rot[3] = {0, 0, 0};
    (*joon)->Instantiate("Player2", pos, rot);
    ASSERT_TRUE(hana->UntilLine("instantiated"));
    // The object gets id 1000 although its owner is actor 2; in the tests where actor 1 creates
    // the first object the id is the same, so it does not depend on who creates it.
    EXPECT_EQ(hana->Lines("instantiated"), std::vector<std::string>{"instantiated 1000 Player2 by 2"});
    (*joon)->LeaveRoom();
    ASSERT_TRUE(joon->UntilLine("leftRoom"));
    EXPECT_EQ(joon->Lines("destroyed"), std::vector<std::string>{"destroyed 1000"}) << "leaving takes the room's objects";
    // For the peer the departure and the removal are separate callbacks, so each one is waited
    // for.
    ASSERT_TRUE(hana->UntilLine("playerLeft 2"));
    ASSERT_TRUE(hana->UntilLine("destroyed 1000"));
}

// ---- leaving

TEST_F(RoomsTest, MasterSwitchesWhenTheMasterLeaves) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    (*hana)->LeaveRoom();
    // Leaving takes effect in two steps: the state changes within the call, and "leftRoom" with
    // the return to ConnectedToMaster comes in a later frame.
    EXPECT_EQ((*hana)->State(), ClientState::Leaving);
    ASSERT_TRUE(hana->UntilLine("leftRoom"));
    EXPECT_EQ((*hana)->State(), ClientState::ConnectedToMaster);
    EXPECT_FALSE((*hana)->InRoom());
    EXPECT_FALSE((*hana)->IsMasterClient());
    ASSERT_TRUE(joon->UntilLine("master"));
    EXPECT_EQ(joon->Lines("playerLeft"), std::vector<std::string>{"playerLeft 1 Hana"});
    EXPECT_EQ(joon->Lines("master"), std::vector<std::string>{"master 2"});
    EXPECT_TRUE((*joon)->IsMasterClient());
    ASSERT_EQ((*joon)->Players().size(), 1u);
    EXPECT_TRUE((*joon)->Players()[0].isMaster);
}

TEST_F(RoomsTest, DisconnectReachesThePeerAsPlayerLeft) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    (*hana)->Disconnect();
    // Both hold at once, before a frame has run: the client no longer counts as connected although
    // "disconnected" has not been reported yet.
    EXPECT_EQ((*hana)->State(), ClientState::Disconnecting);
    EXPECT_FALSE((*hana)->IsConnected());
    // The default grace is 20 s; this has to come from the close, within the deadline's margin.
    ASSERT_TRUE(joon->UntilLine("playerLeft 1", 10s));
    ASSERT_TRUE(joon->UntilLine("master 2"));
    ASSERT_TRUE(hana->UntilLine("disconnected"));
    EXPECT_EQ(hana->Lines("disconnected"), std::vector<std::string>{"disconnected DisconnectByClient"});
    EXPECT_EQ((*hana)->State(), ClientState::Disconnected);
    EXPECT_FALSE((*hana)->InRoom());
    EXPECT_TRUE((*joon)->IsMasterClient());
    // And it can connect again, as a new session.
    ASSERT_TRUE(hana->ConnectAndWait());
    // The harness keeps its lines across sessions, so the second connection makes it two.
    EXPECT_EQ(hana->CountLines("connected"), 2);
}

TEST_F(RoomsTest, DestroyingTheServiceLeavesAtOnce) {
    auto hana = Client("Hana");
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    // Destroys the client without LeaveRoom or Disconnect. The shorter limit on the next line
    // stays well below the default grace, so the peer must learn of it from the connection closing
    // and not from the seat lapsing.
    hana.reset();
    ASSERT_TRUE(joon->UntilLine("playerLeft 1", 10s));
}

// ---- drops and coming back

class DropTest : public RoomsTest {
protected:
    // Static, because it is called to build the argument of the base class, before this object
    // exists.
    static server::ServerOptions Options() {
        server::ServerOptions o;
        o.hub.grace = 60s;  // far past the test: a lapse would show as a failure, not pass unnoticed
        o.ratePerSecond = 0;
        return o;
    }
    // The base class is complete by now, so the server is already listening and its port is known.
    // The proxy is destroyed before the server it leads to.
    DropTest() : RoomsTest(Options()), proxy_(server_.Port()) {}
    CutProxy proxy_;
};

// The lines a receiver must show for calls numbered from `from` to `to`, both included.
// Numbered("MoveRPC", 1, 2, 2) gives "rpc 1 MoveRPC(1) from 2" and "rpc 1 MoveRPC(2) from 2".
std::vector<std::string> Numbered(const std::string& method, int from, int to, int sender) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back("rpc 1 " + method + "(" + std::to_string(i) + ") from " + std::to_string(sender));
    return out;
}

TEST_F(DropTest, ConnectionCutAndBackGetsEveryMessageOnceAndInOrder) {
    // Only Hana goes through the proxy, so a cut drops her connection and leaves Joon's alone.
    auto hana = Client("Hana", "30", {}, proxy_.Address());
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    for (int i = 1; i <= 10; ++i) (*joon)->Rpc("MoveRPC", RpcTarget::Others, {i});
    ASSERT_TRUE(hana->UntilLine("rpc 1 MoveRPC(10)"));
    // Kept to check at the end that she comes back to the same seat and not to a new one.
    const int actor = (*hana)->LocalActor();

    proxy_.Cut();
    // Waiting until she has noticed the drop makes sure that the calls from 11 on are sent while
    // she is away.
    ASSERT_TRUE(hana->Until([&] { return (*hana)->State() == ClientState::Reconnecting; }));
    EXPECT_TRUE((*hana)->InRoom()) << "the room stays while coming back";
    for (int i = 11; i <= 30; ++i) (*joon)->Rpc("MoveRPC", RpcTarget::Others, {i});
    (*joon)->RaiseEvent(5, {1}, RpcTarget::Others);
    // Sent while the line is down: they go out once the session is back.
    (*hana)->Rpc("ReplyRPC", RpcTarget::Others, {1});
    (*hana)->Rpc("ReplyRPC", RpcTarget::Others, {2});
    // Let some retries be refused before the line comes back.
    ASSERT_TRUE(hana->Until([&] { return proxy_.Refused() >= 2; }));
    proxy_.Restore();

    // Both clients have to be framed together here: Hana must catch up on what she missed, and
    // Joon must take in the replies she made while the line was down.
    ASSERT_TRUE(UntilAll({hana.get(), joon.get()},
                         [&] { return hana->HasLine("event 5") && joon->HasLine("rpc 1 ReplyRPC(2)"); }));
    // Calls made after the return must follow on from those that were caught up, with no gap or
    // repeat at the seam between 30 and 31.
    for (int i = 31; i <= 40; ++i) (*joon)->Rpc("MoveRPC", RpcTarget::Others, {i});
    ASSERT_TRUE(hana->UntilLine("rpc 1 MoveRPC(40)"));

    // Covers three stretches in one list: 1 to 10 before the cut, 11 to 30 during it and 31 to 40
    // after it.
    EXPECT_EQ(hana->Lines("rpc"), Numbered("MoveRPC", 1, 40, 2));
    EXPECT_EQ(hana->Lines("event"), std::vector<std::string>{"event 5 [1] from 2"});
    EXPECT_EQ(joon->Lines("rpc"), Numbered("ReplyRPC", 1, 2, actor));
    EXPECT_EQ((*hana)->LocalActor(), actor);
    EXPECT_EQ((*hana)->State(), ClientState::Joined);
    EXPECT_EQ(hana->CountLines("joined"), 1);
    EXPECT_FALSE(hana->HasLine("disconnected"));
    EXPECT_FALSE(hana->HasLine("leftRoom"));
    EXPECT_FALSE(joon->HasLine("playerLeft")) << "the peer sees nothing of the drop";
    const auto& states = hana->StatesSeen();
    // The refused tries in between belong to the same drop and must not show as further ones.
    EXPECT_EQ(std::count(states.begin(), states.end(), ClientState::Reconnecting), 1);
}

TEST_F(DropTest, TwoDropsInARowResumeFromWhatWasHandled) {
    auto hana = Client("Hana", "30", {}, proxy_.Address());
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    int next = 1;
    for (int round = 0; round < 3; ++round) {
        // `next` runs on through all the rounds. The first sends 1 to 5 before the cut and 6 to 10
        // after it, the second starts at 11, and after three rounds `next` is 31, so the final
        // list must be 1 to 30.
        for (int k = 0; k < 5; ++k, ++next) (*joon)->Rpc("MoveRPC", RpcTarget::Others, {next});
        // `next` already stands one past the last call sent, hence the minus one.
        ASSERT_TRUE(hana->UntilLine("rpc 1 MoveRPC(" + std::to_string(next - 1) + ")"));
        proxy_.Cut();
        ASSERT_TRUE(hana->Until([&] { return (*hana)->State() == ClientState::Reconnecting; }));
        for (int k = 0; k < 5; ++k, ++next) (*joon)->Rpc("MoveRPC", RpcTarget::Others, {next});
        proxy_.Restore();
        ASSERT_TRUE(hana->UntilLine("rpc 1 MoveRPC(" + std::to_string(next - 1) + ")"));
        // The next round cuts again, and its wait for Reconnecting must see a new drop and not the
        // end of this one.
        ASSERT_TRUE(hana->Until([&] { return (*hana)->State() == ClientState::Joined; }));
    }
    EXPECT_EQ(hana->Lines("rpc"), Numbered("MoveRPC", 1, next - 1, 2));
    EXPECT_FALSE(joon->HasLine("playerLeft"));
}

TEST_F(DropTest, FrozenConnectionIsFoundByMissedPongsAndComesBack) {
    rooms::SocketOptions quick;
    // A short interval, so that the missing pongs are noticed quickly.
    quick.pingInterval = 100ms;
    auto hana = Client("Hana", "30", quick, proxy_.Address());
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    proxy_.Freeze();  // the bytes stop, the connection stays open: only the pings can tell
    (*joon)->Rpc("MoveRPC", RpcTarget::Others, {1});
    // The call can only arrive over a new connection, which the proxy passes without a Restore, as
    // Freeze holds just the connections that were there.
    ASSERT_TRUE(hana->UntilLine("rpc 1 MoveRPC(1)"));
    // One for the first connection and one for the return; Joon connects to the server directly
    // and is not counted.
    EXPECT_EQ(proxy_.Accepted(), 2) << "it came back on a new connection";
    const auto& states = hana->StatesSeen();
    // Looked up in the states seen, because by now the client may have gone on from Reconnecting.
    EXPECT_NE(std::find(states.begin(), states.end(), ClientState::Reconnecting), states.end());
    EXPECT_FALSE(hana->HasLine("disconnected"));
    EXPECT_FALSE(joon->HasLine("playerLeft"));
}

class GraceTest : public RoomsTest {
protected:
    static server::ServerOptions Options() {
        server::ServerOptions o;
        // Short enough to lapse within the test, the opposite of what DropTest needs.
        o.hub.grace = 300ms;
        return o;
    }
    GraceTest() : RoomsTest(Options()), proxy_(server_.Port()) {}
    CutProxy proxy_;
};

TEST_F(GraceTest, BackAfterTheGraceIsServerTimeout) {
    auto hana = Client("Hana", "30", {}, proxy_.Address());
    auto joon = Client("Joon");
    Meet(*hana, *joon);
    proxy_.Cut();
    ASSERT_TRUE(hana->Until([&] { return (*hana)->State() == ClientState::Reconnecting; }));
    // The seat is given up: the peer sees the player leave.
    ASSERT_TRUE(joon->UntilLine("playerLeft 1"));
    // Restoring only after the peer has seen the seat given up makes sure that the grace is over;
    // restored sooner, Hana might still come back in time.
    ASSERT_TRUE(joon->UntilLine("master 2"));
    proxy_.Restore();
    ASSERT_TRUE(hana->UntilLine("disconnected"));
    EXPECT_EQ(hana->Lines("disconnected"), std::vector<std::string>{"disconnected ServerTimeout"});
    EXPECT_EQ((*hana)->State(), ClientState::Disconnected);
    EXPECT_FALSE((*hana)->InRoom());
    // The end of the session is reported by "disconnected" alone, although she was in a room when
    // the line was cut.
    EXPECT_FALSE(hana->HasLine("leftRoom"));
    EXPECT_TRUE((*joon)->IsMasterClient());
}

TEST_F(GraceTest, NoServerForTheWholeWhileIsServerTimeout) {
    rooms::SocketOptions shortWhile;
    // The client gives up half a second after the drop. The connect timeout of an hour is far
    // longer, so it cannot be what ends the tries.
    shortWhile.comeBackFor = 500ms;
    shortWhile.connectTimeout = std::chrono::hours(1);
    auto hana = Client("Hana", "30", shortWhile, proxy_.Address());
    // Never restored, so no try can succeed. This client is in no room, which shows that giving up
    // does not depend on holding a seat.
    proxy_.Cut();
    ASSERT_TRUE(hana->UntilLine("disconnected"));
    EXPECT_EQ(hana->Lines("disconnected"), std::vector<std::string>{"disconnected ServerTimeout"});
    // Going away does not wait on what the last try left behind (with this connect timeout,
    // a wait would outlast the test's own time limit).
    hana.reset();
}

}  // namespace
}  // namespace pelmora
