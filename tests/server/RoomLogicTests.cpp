// The rooms without sockets: matchmaking, seats, the master, properties, objects, buffered calls,
// the sender's stamp, counts, and the errors of room requests.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "server/MemoryOpenRoomStore.h"
#include "server/RoomLogic.h"

namespace pelmora::server {
namespace {

using namespace protocol;

// One call of Outbox::Send, kept with the request id it answers, if it had one.
struct Sent {
    SessionId to;
    ServerMessage message;
    std::optional<std::int64_t> rid;
};

// Takes the place of the network: it keeps what RoomLogic sends in one list, in the order of
// sending across all sessions, so tests can check both who got a message and what came first.
class Recorder final : public Outbox {
public:
    void Send(SessionId to, const ServerMessage& message, std::optional<std::int64_t> rid) override {
        sent.push_back(Sent{to, message, rid});
    }
    // What one session got, in order; taking it forgets it.
    std::vector<ServerMessage> Take(SessionId who) {
        // The list is split in two, and the messages of the other sessions go back in their old
        // order.
        std::vector<ServerMessage> out;
        std::vector<Sent> rest;
        for (auto& s : sent) {
            if (s.to == who) out.push_back(s.message);
            else rest.push_back(s);
        }
        sent = std::move(rest);
        return out;
    }
    // Takes everything the session got and returns only the messages of type T; the rest are
    // dropped. A second TakeAll for the same session, with another type, therefore finds nothing
    // unless more was sent in between.
    template <class T>
    std::vector<T> TakeAll(SessionId who) {
        std::vector<T> out;
        for (auto& m : Take(who))
            if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
        return out;
    }
    std::vector<Sent> sent;
};

// One server's rooms with a store and a recorder of their own. Sessions are plain numbers here,
// and a test must Enter one before it makes requests.
class Rooms : public ::testing::Test {
protected:
    MemoryOpenRoomStore store;
    Recorder out;
    // Declared last so that it is destroyed first: RoomLogic takes its rooms out of the store when
    // it goes, and the store must still exist then.
    RoomLogic rooms{store, out};

    void Enter(SessionId s, const std::string& version = "30") { rooms.Enter(s, version, "p" + std::to_string(s)); }
    // An error is returned to the caller and not sent through the outbox, so nullopt means that
    // the request was accepted.
    std::optional<Error> Do(SessionId s, const ClientMessage& m, std::optional<std::int64_t> rid = std::nullopt) {
        return rooms.Handle(s, m, rid);
    }
    // Makes a room and returns the name the server gave it, or an empty string if none was made.
    // It uses up all messages of the session, its Joined too.
    std::string Create(SessionId s, int maxPlayers = 2, Properties props = {}, std::vector<std::string> lobby = {}) {
        EXPECT_EQ(Do(s, CreateRoom{maxPlayers, std::move(props), std::move(lobby)}), std::nullopt);
        auto created = out.TakeAll<Created>(s);
        EXPECT_EQ(created.size(), 1u);
        return created.empty() ? "" : created[0].name;
    }
    // Finding no room is an answer and not an error, so Handle must return nullopt either way. A
    // maxPlayers of 0 accepts any size. The session's other messages, such as buffered calls, are
    // used up as well.
    bool JoinRandomly(SessionId s, Properties expected = {}, int maxPlayers = 0) {
        EXPECT_EQ(Do(s, JoinRandom{std::move(expected), maxPlayers}), std::nullopt);
        auto msgs = out.Take(s);
        EXPECT_FALSE(msgs.empty());
        // A session that was in another room may get messages about leaving it first, so the loop
        // goes on to the first verdict.
        for (auto& m : msgs) {
            if (std::holds_alternative<Joined>(m)) return true;
            if (std::holds_alternative<JoinRandomFailed>(m)) return false;
        }
        ADD_FAILURE() << "neither joined nor joinRandomFailed";
        return false;
    }
};

// ---- matchmaking by properties, max players and versions
struct MatchCase {
    const char* name;
    Properties roomProps;
    int roomMax;
    std::string roomVersion;
    Properties expected;
    // 0 asks for no particular size.
    int expectedMax;
    std::string joinerVersion;
    bool matches;
};
// Test names and messages show a case by its name.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

// Joins the fixture with gtest's parameters, so each row runs with a fresh store and fresh rooms.
class Matchmaking : public Rooms, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(Matchmaking, JoinsOnlyARoomThatAnswersTheQuery) {
    const MatchCase& c = GetParam();
    Enter(1, c.roomVersion);
    Enter(2, c.joinerVersion);
    const std::string name = Create(1, c.roomMax, c.roomProps);
    out.Take(1);
    EXPECT_EQ(JoinRandomly(2, c.expected, c.expectedMax), c.matches);
    // Checks the room itself as well as the answer: a refused joiner must leave it with its
    // creator alone.
    EXPECT_EQ(rooms.Room(name)->players.size(), c.matches ? 2u : 1u);
    EXPECT_EQ(rooms.RoomOf(2).has_value(), c.matches);
}

// A match needs the same version, the same maximum unless 0 is asked, and each expected property
// present with the same type and value. A room {level 0, mode 1} answers {mode 1}, but a room
// {level 0} doesn't answer {level 0, mode 1}, and the text "0" is not the number 0. The last
// argument names the tests, so the row names must be unique and fit for an identifier.
INSTANTIATE_TEST_SUITE_P(
    Rooms, Matchmaking,
    ::testing::Values(
        MatchCase{"NothingExpected", {{"level", 0}}, 2, "30", {}, 0, "30", true},
        MatchCase{"SameLevel", {{"level", 0}}, 2, "30", {{"level", 0}}, 2, "30", true},
        MatchCase{"OtherLevel", {{"level", 0}}, 2, "30", {{"level", 1}}, 2, "30", false},
        MatchCase{"TextForNumber", {{"level", 0}}, 2, "30", {{"level", std::string("0")}}, 0, "30", false},
        MatchCase{"KeyTheRoomLacks", {{"level", 0}}, 2, "30", {{"level", 0}, {"mode", 1}}, 0, "30", false},
        MatchCase{"SubsetOfTheRoomsKeys", {{"level", 0}, {"mode", 1}}, 2, "30", {{"mode", 1}}, 0, "30", true},
        MatchCase{"OtherMaxPlayers", {}, 3, "30", {}, 2, "30", false},
        MatchCase{"AnyMaxPlayers", {}, 3, "30", {}, 0, "30", true},
        MatchCase{"OtherVersion", {}, 2, "30", {}, 0, "31", false},
        MatchCase{"OtherVersionSameProps", {{"level", 0}}, 2, "1.0.30", {{"level", 0}}, 2, "1.0.31", false},
        MatchCase{"SoloRoomIsFull", {}, 1, "30", {}, 0, "30", false}),
    [](const ::testing::TestParamInfo<MatchCase>& p) { return std::string(p.param.name); });

TEST_F(Rooms, ARoomNeverTakesMoreThanItsMaximum) {
    for (SessionId s = 1; s <= 5; ++s) Enter(s);
    const std::string name = Create(1, 3);
    EXPECT_TRUE(JoinRandomly(2));
    EXPECT_TRUE(JoinRandomly(3));
    // The creator and two joiners fill the three seats, so the fourth session is turned away.
    EXPECT_FALSE(JoinRandomly(4));
    EXPECT_EQ(rooms.Room(name)->players.size(), 3u);
    EXPECT_TRUE(store.List("30", 10).empty()) << "a full room is not listed";
    // A seat freed is a seat again.
    EXPECT_EQ(Do(3, LeaveRoom{}), std::nullopt);
    // Session 5 takes the seat that session 3 gave up, and the room is full again at three.
    EXPECT_TRUE(JoinRandomly(5));
    EXPECT_EQ(rooms.Room(name)->players.size(), 3u);
}

TEST_F(Rooms, TheOldestMatchingRoomIsJoinedFirst) {
    for (SessionId s = 1; s <= 4; ++s) Enter(s);
    const std::string first = Create(1);
    const std::string second = Create(2);
    EXPECT_TRUE(JoinRandomly(3));
    // Both rooms have a free seat here, so only their age decides. This join fills the first,
    // which sends session 4 to the second.
    EXPECT_EQ(rooms.RoomOf(3)->name, first);
    EXPECT_TRUE(JoinRandomly(4));
    EXPECT_EQ(rooms.RoomOf(4)->name, second);
}

TEST_F(Rooms, ActorsCountUpAndAreNeverReusedInARoom) {
    for (SessionId s = 1; s <= 4; ++s) Enter(s);
    Create(1, 3);
    JoinRandomly(2);
    EXPECT_EQ(rooms.ActorOf(1), 1);
    EXPECT_EQ(rooms.ActorOf(2), 2);
    Do(2, LeaveRoom{});
    JoinRandomly(3);
    // Actor 2 has left, yet the next player becomes 3. A number thus means one player for as long
    // as the room lives.
    EXPECT_EQ(rooms.ActorOf(3), 3);
    JoinRandomly(4);
    EXPECT_EQ(rooms.ActorOf(4), 4);
}

TEST_F(Rooms, JoinedShowsTheRoomAndTheOthersHearOfTheNewcomer) {
    Enter(1);
    Enter(2);
    // Set before the player is in a room, to show that the properties come along into the room's
    // state and into the news for the others.
    Do(2, SetPlayerProps{{{"score", 10}}});
    Create(1, 2, {{"level", 0}});
    out.Take(1);
    ASSERT_EQ(Do(2, JoinRandom{{}, 0}, 5), std::nullopt);
    // A copy, because the TakeAll at the end changes the recorder's list.
    auto got = out.sent;
    ASSERT_FALSE(got.empty());
    // The newcomer's Joined must be the first message of all, and it carries the id of the request
    // it answers. Another type here would make std::get throw.
    const auto& joined = std::get<Joined>(got[0].message);
    EXPECT_EQ(got[0].rid, 5);
    EXPECT_EQ(joined.actor, 2);
    EXPECT_EQ(joined.room.master, 1);
    EXPECT_EQ(joined.room.props, (Properties{{"level", 0}}));
    // The newcomer is already in the list it is shown, behind the creator.
    ASSERT_EQ(joined.room.players.size(), 2u);
    EXPECT_EQ(joined.room.players[1], (PlayerState{2, "p2", {{"score", 10}}}));
    EXPECT_EQ(out.TakeAll<PlayerEntered>(1), (std::vector<PlayerEntered>{{{2, "p2", {{"score", 10}}}}}));
}

// ---- the master client
TEST_F(Rooms, WhenTheMasterLeavesTheLowestActorLeftTakesOver) {
    for (SessionId s = 1; s <= 3; ++s) Enter(s);
    const std::string name = Create(1, 3);
    JoinRandomly(2);
    JoinRandomly(3);
    // Forgets the messages of the joins, so that the counts below are only about the leaving.
    out.sent.clear();
    Do(1, LeaveRoom{});
    EXPECT_EQ(rooms.Room(name)->master, 2);
    for (SessionId s : {SessionId{2}, SessionId{3}}) {
        auto got = out.Take(s);
        // Exactly two messages in this order: who left, then who is master now. Of actors 2 and 3
        // the lower one takes over.
        ASSERT_EQ(got.size(), 2u) << s;
        EXPECT_EQ(std::get<PlayerLeft>(got[0]).actor, 1);
        EXPECT_EQ(std::get<MasterChanged>(got[1]).actor, 2);
    }
    // The leaver gets its own answer and no news of the room it is no longer in.
    EXPECT_EQ(out.TakeAll<Left>(1).size(), 1u);
    // A player that is not the master leaving changes nothing of the master.
    Do(3, LeaveRoom{});
    EXPECT_TRUE(out.TakeAll<MasterChanged>(2).empty());
    EXPECT_EQ(rooms.Room(name)->master, 2);
}

TEST_F(Rooms, ExitingTheServerLeavesTheRoomAsLeavingDoes) {
    Enter(1);
    Enter(2);
    Create(1);
    JoinRandomly(2);
    out.sent.clear();
    // The session ends without a LeaveRoom, and the player who stays must hear the same two
    // messages as after one.
    rooms.Exit(1);
    auto got = out.Take(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::get<PlayerLeft>(got[0]).actor, 1);
    EXPECT_EQ(std::get<MasterChanged>(got[1]).actor, 2);
    EXPECT_FALSE(rooms.Entered(1));
}

// ---- an empty room goes, from the store too
TEST_F(Rooms, AnEmptyRoomIsRemovedFromTheServerAndTheStore) {
    Enter(1);
    Enter(2);
    const std::string name = Create(1);
    JoinRandomly(2);
    Do(2, LeaveRoom{});
    ASSERT_TRUE(store.Find(name));
    // The store's seat count follows each leaving; the room is still findable while one player
    // remains.
    EXPECT_EQ(store.Find(name)->players, 1);
    Do(1, LeaveRoom{});
    EXPECT_FALSE(rooms.Room(name));
    // The room must go from both places: one left only in the store would still be offered to
    // joiners that nobody can seat.
    EXPECT_FALSE(store.Find(name));
    EXPECT_EQ(rooms.RoomCount(), 0u);
    EXPECT_EQ(rooms.CountsFor("30").rooms, 0);
}

TEST_F(Rooms, JoiningOrCreatingAnotherRoomLeavesTheFirst) {
    for (SessionId s = 1; s <= 3; ++s) Enter(s);
    const std::string first = Create(1, 3);
    JoinRandomly(2);
    out.sent.clear();
    // Session 2 is still in the first room, and creating another takes it out of there, as the
    // creator of the first hears.
    const std::string second = Create(2);
    EXPECT_NE(first, second);
    EXPECT_EQ(out.TakeAll<PlayerLeft>(1), (std::vector<PlayerLeft>{{2}}));
    EXPECT_EQ(rooms.Room(first)->players.size(), 1u);
    EXPECT_EQ(rooms.RoomOf(2)->name, second);
    // joinRandom from inside a room leaves it first and may not land in it again.
    Do(1, LeaveRoom{});
    // Session 1 was the last one in the first room, so only the second is left for session 3 to
    // find.
    EXPECT_FALSE(rooms.Room(first));
    EXPECT_TRUE(JoinRandomly(3));
    EXPECT_EQ(rooms.RoomOf(3)->name, second);
}

// ---- properties
TEST_F(Rooms, PlayerPropertiesMergeAndOnlyTheChangesAreSent) {
    Enter(1);
    Enter(2);
    Create(1);
    JoinRandomly(2);
    out.sent.clear();
    Do(1, SetPlayerProps{{{"team", 1}, {"score", 0}}});
    // Only score goes from 0 to 5; team already is 1 and absent was not there to remove, so the
    // news holds score alone. The next request removes team and leaves {score 5}.
    Do(1, SetPlayerProps{{{"team", 1}, {"score", 5}, {"absent", std::nullopt}}});
    Do(1, SetPlayerProps{{{"team", std::nullopt}}});
    const auto seen = out.TakeAll<PlayerProps>(2);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (PlayerProps{1, {{"team", 1}, {"score", 0}}}));
    EXPECT_EQ(seen[1], (PlayerProps{1, {{"score", 5}}})) << "unchanged and absent keys are not news";
    EXPECT_EQ(seen[2], (PlayerProps{1, {{"team", std::nullopt}}}));
    EXPECT_EQ(out.TakeAll<PlayerProps>(1).size(), 3u) << "the sender hears its own changes";
    EXPECT_EQ(rooms.RoomOf(2)->players[0].props, (Properties{{"score", 5}}));
}

TEST_F(Rooms, PropertiesSetOutsideARoomGoWithThePlayerIntoTheNext) {
    Enter(1);
    Enter(2);
    EXPECT_EQ(Do(2, SetPlayerProps{{{"score", 120}}}), std::nullopt);
    // Outside a room there is no one to tell, not even the sender.
    EXPECT_TRUE(out.Take(2).empty());
    Create(1);
    JoinRandomly(2);
    EXPECT_EQ(rooms.RoomOf(1)->players[1].props, (Properties{{"score", 120}}));
}

TEST_F(Rooms, RoomPropertiesMergeReachEveryoneAndMatchmakingSeesThem) {
    for (SessionId s = 1; s <= 3; ++s) Enter(s);
    const std::string name = Create(1, 3, {{"level", 0}});
    JoinRandomly(2);
    out.sent.clear();
    // Sent by the second player: changing the room's properties is not reserved for the master.
    EXPECT_EQ(Do(2, SetRoomProps{{{"level", 2}, {"x", std::string("y")}}}), std::nullopt);
    EXPECT_EQ(out.TakeAll<RoomProps>(1), (std::vector<RoomProps>{{{{"level", 2}, {"x", std::string("y")}}}}));
    EXPECT_EQ(out.TakeAll<RoomProps>(2).size(), 1u);
    EXPECT_EQ(rooms.Room(name)->props, (Properties{{"level", 2}, {"x", std::string("y")}}));
    // The new level has reached the store, so a query for the old value finds nothing and one for
    // the new value gets the last seat.
    EXPECT_FALSE(JoinRandomly(3, {{"level", 0}}));
    EXPECT_TRUE(JoinRandomly(3, {{"level", 2}}));
}

TEST_F(Rooms, PropertiesPastTheirLimitAreRefusedAndNothingChanges) {
    Enter(1);
    Create(1);
    PropertyChanges many;
    // Fills the properties exactly to the limit, which is still allowed; one new key more is
    // refused.
    for (std::size_t i = 0; i < kMaxProperties; ++i) many["k" + std::to_string(i)] = RpcArg{1};
    EXPECT_EQ(Do(1, SetPlayerProps{many}), std::nullopt);
    auto error = Do(1, SetPlayerProps{{{"one-more", 1}}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::BadField);
    EXPECT_EQ(rooms.RoomOf(1)->players[0].props.size(), kMaxProperties);
    // Big texts: each fits, together they are too much for one frame of the room.
    PropertyChanges big;
    for (int i = 0; i < 10; ++i) big["t" + std::to_string(i)] = RpcArg{std::string(kMaxTextValue, 'v')};
    auto tooBig = Do(1, SetRoomProps{big});
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->code, ErrorCode::BadField);
    // A refused change is dropped as a whole: none of the ten texts was kept, though each alone
    // would fit.
    EXPECT_TRUE(rooms.RoomOf(1)->props.empty());
}

TEST_F(Rooms, TheLobbyListsOpenRoomsOfTheVersionWithOnlyTheirLobbyProperties) {
    Enter(1);
    Enter(2);
    Enter(3, "31");
    Enter(4);
    // Only level is named for the lobby, so secret must not show up in the list.
    Create(1, 2, {{"level", 0}, {"secret", 7}}, {"level"});
    Create(3, 2, {{"level", 0}}, {"level"});
    Create(4, 1);  // full at once: not listed
    Do(2, ListRooms{}, 8);
    auto got = out.sent;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rid, 8);
    // One player of two seats. The room of version 31 and the full one are missing from the list.
    EXPECT_EQ(std::get<RoomList>(got[0].message).rooms, (std::vector<LobbyRoom>{{"r1", 1, 2, {{"level", 0}}}}));
}

TEST_F(Rooms, CountsArePerVersion) {
    Enter(1);
    Enter(2);
    Enter(3, "31");
    Create(1);
    JoinRandomly(2);
    Create(3);
    // Rooms come first, then players: one room with two players. A version nobody uses gives
    // zeros.
    EXPECT_EQ(rooms.CountsFor("30"), (Counts{1, 2}));
    EXPECT_EQ(rooms.CountsFor("31"), (Counts{1, 1}));
    EXPECT_EQ(rooms.CountsFor("29"), (Counts{0, 0}));
    out.sent.clear();
    Do(3, CountsRequest{});
    EXPECT_EQ(out.TakeAll<Counts>(3), (std::vector<Counts>{{1, 1}}));
    rooms.Exit(3);
    // The player and the room it was alone in both leave the count.
    EXPECT_EQ(rooms.CountsFor("31"), (Counts{0, 0}));
}

// ---- calls, events and the stamp
TEST_F(Rooms, CallsAndEventsCarryTheServersStampAndReachTheirTargets) {
    for (SessionId s = 1; s <= 3; ++s) Enter(s);
    Create(1, 3);
    JoinRandomly(2);
    JoinRandomly(3);
    out.sent.clear();
    Do(2, RpcRequest{1, "PutXyRPC", RpcTarget::Others, {17, 0}});
    Do(3, RpcRequest{1, "Go", RpcTarget::All, {}});
    Do(2, EventRequest{200, RpcTarget::Others, {1}});
    Do(3, EventRequest{0, RpcTarget::All, {std::string("x")}});
    // Session 1 sent nothing, so it gets all four messages in the order they were handled, each
    // stamped with its sender's actor number.
    EXPECT_EQ(out.Take(1), (std::vector<ServerMessage>{RpcRelay{1, "PutXyRPC", {17, 0}, 2}, RpcRelay{1, "Go", {}, 3},
                                                       EventRelay{200, {1}, 2}, EventRelay{0, {std::string("x")}, 3}}));
    // Session 2 sent its call and event to the others, so it gets neither of them back, only what
    // session 3 sent to all.
    EXPECT_EQ(out.Take(2), (std::vector<ServerMessage>{RpcRelay{1, "Go", {}, 3}, EventRelay{0, {std::string("x")}, 3}}));
    // Session 3 gets all four as well, since its own were sent to all.
    EXPECT_EQ(out.Take(3), (std::vector<ServerMessage>{RpcRelay{1, "PutXyRPC", {17, 0}, 2}, RpcRelay{1, "Go", {}, 3},
                                                       EventRelay{200, {1}, 2}, EventRelay{0, {std::string("x")}, 3}}));
    // Counted per request: the four of them made ten deliveries, 4, 2 and 4.
    EXPECT_EQ(rooms.Relayed(), 4u);
}

TEST_F(Rooms, BufferedCallsReachLaterJoinersInOrderAndGoWithTheirSender) {
    for (SessionId s = 1; s <= 4; ++s) Enter(s);
    const std::string name = Create(1, 4);
    JoinRandomly(2);
    Do(1, RpcRequest{1, "A", RpcTarget::AllBuffered, {1}});
    Do(2, RpcRequest{1, "B", RpcTarget::AllBuffered, {2}});
    Do(1, RpcRequest{1, "NotKept", RpcTarget::All, {}});
    Do(1, RpcRequest{1, "C", RpcTarget::AllBuffered, {3}});
    out.sent.clear();
    JoinRandomly(3);
    Do(2, LeaveRoom{});  // B goes with its sender
    // A and C remain. B left with its sender, and the call sent to plain All was not kept at all.
    EXPECT_EQ(rooms.BufferedCallsOf(name), 2u);
    out.sent.clear();
    ASSERT_EQ(Do(4, JoinRandom{}), std::nullopt);
    auto got = out.Take(4);
    // The late joiner gets its Joined and then the two kept calls in their old order, closed up
    // over the gap that B left.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Joined>(got[0]));
    EXPECT_EQ(got[1], (ServerMessage{RpcRelay{1, "A", {1}, 1}}));
    EXPECT_EQ(got[2], (ServerMessage{RpcRelay{1, "C", {3}, 1}}));
}

TEST_F(Rooms, ALaterJoinerGetsTheBufferedCallsRightAfterJoined) {
    Enter(1);
    Enter(2);
    Create(1);
    Do(1, RpcRequest{1, "A", RpcTarget::AllBuffered, {1}});
    Do(1, RpcRequest{1, "B", RpcTarget::AllBuffered, {2}});
    out.sent.clear();
    Do(2, JoinRandom{});
    auto got = out.Take(2);
    // Nothing stands between Joined and the kept calls, so the joiner knows the room before it
    // handles a call in it.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Joined>(got[0]));
    EXPECT_EQ(got[1], (ServerMessage{RpcRelay{1, "A", {1}, 1}}));
    EXPECT_EQ(got[2], (ServerMessage{RpcRelay{1, "B", {2}, 1}}));
}

TEST_F(Rooms, ObjectsAreKeptForLaterJoinersAndDestroyedWhenTheirOwnerLeaves) {
    for (SessionId s = 1; s <= 3; ++s) Enter(s);
    const std::string name = Create(1, 3);
    JoinRandomly(2);
    out.sent.clear();
    // The values must come back as they were sent: 990 is not wrapped into one turn of 360.
    Do(1, Instantiate{"Player1", {-5, 0.5f, 0}, {990, 180, 180}});
    Do(2, Instantiate{"Player2", {5, 0.5f, 0}, {0, 0, 0}});
    // The server gives out the numbers, counting up from 1000 across the room, and stamps the
    // owner's actor number.
    const ObjectState first{1000, 1, "Player1", {-5, 0.5f, 0}, {990, 180, 180}};
    const ObjectState second{1001, 2, "Player2", {5, 0.5f, 0}, {0, 0, 0}};
    EXPECT_EQ(out.TakeAll<Instantiated>(1), (std::vector<Instantiated>{{first}, {second}}));
    EXPECT_EQ(out.TakeAll<Instantiated>(2).size(), 2u);
    Do(3, JoinRandom{});
    // Objects come inside Joined and not as separate messages, so a late joiner has them all at
    // once.
    EXPECT_EQ(out.TakeAll<Joined>(3).at(0).objects, (std::vector<ObjectState>{first, second}));
    // A call to an object of the room reaches the others; to one that is not there, it does not.
    EXPECT_EQ(Do(3, RpcRequest{1001, "Move", RpcTarget::Others, {}}), std::nullopt);
    auto missing = Do(3, RpcRequest{1005, "Move", RpcTarget::Others, {}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ErrorCode::BadField);
    out.sent.clear();
    Do(2, LeaveRoom{});
    EXPECT_EQ(out.TakeAll<Destroyed>(1), (std::vector<Destroyed>{{1001}}));
    EXPECT_EQ(out.TakeAll<Destroyed>(3), (std::vector<Destroyed>{{1001}}));
    // Only the leaver's object is gone; the one of the player who stays keeps its number and
    // state.
    EXPECT_EQ(rooms.ObjectsOf(name), (std::vector<ObjectState>{first}));
}

TEST_F(Rooms, AFullRoomRefusesMoreObjects) {
    MemoryOpenRoomStore small;
    Recorder rec;
    // The first limit is the number of objects in a room, 2 here, so the third one below is
    // refused.
    RoomLogic limited(small, rec, RoomLimits{2, 4, 60000});
    limited.Enter(1, "30", "a");
    limited.Handle(1, CreateRoom{2, {}, {}}, std::nullopt);
    EXPECT_EQ(limited.Handle(1, Instantiate{"P", {}, {}}, std::nullopt), std::nullopt);
    EXPECT_EQ(limited.Handle(1, Instantiate{"P", {}, {}}, std::nullopt), std::nullopt);
    auto error = limited.Handle(1, Instantiate{"P", {}, {}}, std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::BadField);
    // The refused object was not added to the two that fit.
    EXPECT_EQ(limited.ObjectsOf("r1").size(), 2u);
}

// ---- every room request outside a room
struct OutsideCase {
    const char* name;
    ClientMessage message;
};
// Test names and messages show a case by its name.
void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.name; }

class OutsideARoom : public Rooms, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideARoom, IsRefusedAsNotInRoomAndSendsNothing) {
    Enter(1);
    Enter(2);
    // There is a room on the server, so the refusal can only come from session 1 not being in one.
    Create(2);
    out.sent.clear();
    auto error = Do(1, GetParam().message);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NotInRoom);
    // The error is only returned, and the players of the other room hear nothing of it.
    EXPECT_TRUE(out.sent.empty());
}

// Only requests that need a room are listed. Setting player properties, listing rooms, counting,
// creating and joining also work outside one.
INSTANTIATE_TEST_SUITE_P(Rooms, OutsideARoom,
                         ::testing::Values(OutsideCase{"Rpc", RpcRequest{1, "M", RpcTarget::All, {}}},
                                           OutsideCase{"Event", EventRequest{1, RpcTarget::All, {}}},
                                           OutsideCase{"RoomProps", SetRoomProps{{{"k", 1}}}},
                                           OutsideCase{"Instantiate", Instantiate{"P", {}, {}}},
                                           OutsideCase{"Leave", LeaveRoom{}}),
                         [](const ::testing::TestParamInfo<OutsideCase>& p) { return std::string(p.param.name); });

TEST_F(Rooms, ASessionThatNeverSaidHelloIsRefused) {
    // Session 9 was not entered, and even a request that needs no room is refused before that.
    auto error = Do(9, CountsRequest{});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::NoHello);
}

TEST_F(Rooms, TheServerGoingAwayTakesItsRoomsOutOfTheStore) {
    MemoryOpenRoomStore shared;
    Recorder rec;
    {
        // Lives in its own scope so that it is destroyed while the store, which outlives it, can
        // still be looked at.
        RoomLogic gone(shared, rec);
        gone.Enter(1, "30", "a");
        gone.Handle(1, CreateRoom{2, {}, {}}, std::nullopt);
        EXPECT_EQ(shared.Size(), 1u);
    }
    EXPECT_EQ(shared.Size(), 0u);
}

TEST_F(Rooms, ARoomOfAnotherServerInASharedStoreIsLeftAsItIs) {
    Recorder otherOut;
    RoomLogic other(store, otherOut);  // a second server on the same store
    other.Enter(1, "30", "there");
    other.Handle(1, CreateRoom{2, {}, {}}, std::nullopt);
    Enter(2);
    // The store offers r1 and a seat is taken there, but this RoomLogic has no such room, so the
    // join has to end as a failure.
    EXPECT_FALSE(JoinRandomly(2)) << "this server cannot seat a player in a room it does not hold";
    ASSERT_TRUE(store.Find("r1"));
    // Without giving the seat back, the count would stay at 2 and the other server's room would
    // look full with one player in it.
    EXPECT_EQ(store.Find("r1")->players, 1) << "the seat taken was given back";
    other.Enter(3, "30", "also there");
    other.Handle(3, JoinRandom{}, std::nullopt);
    // The server that holds the room can still fill the seat.
    EXPECT_EQ(other.Room("r1")->players.size(), 2u);
}

// ---- the store on its own: taking the last seat is one step
TEST(OpenRoomStoreTest, ManyThreadsForOneSeatGiveItToExactlyOne) {
    for (int round = 0; round < 50; ++round) {
        MemoryOpenRoomStore store;
        // One of two seats is taken, which leaves exactly one for the eight threads.
        store.Add(OpenRoom{"r1", "30", 1, 2, {}, {}});
        std::atomic<int> got{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                // Finding the room and counting up its players must be one step: if they were two,
                // several threads could see the same free seat before any had taken it.
                if (store.TakeSeat(SeatQuery{"30", {}, 0})) ++got;
            });
        // All threads must have ended before the counter is checked, and before the locals they
        // use by reference go out of scope.
        for (auto& t : threads) t.join();
        ASSERT_EQ(got.load(), 1) << "round " << round;
        // The seven that lost must not have changed the count.
        EXPECT_EQ(store.Find("r1")->players, 2);
    }
}

TEST(OpenRoomStoreTest, UpdateReleaseAndRemove) {
    MemoryOpenRoomStore store;
    // Starts full, 2 of 2, so the first try fails although version and properties match.
    store.Add(OpenRoom{"r1", "30", 2, 2, {{"level", 0}}, {"level"}});
    EXPECT_FALSE(store.TakeSeat(SeatQuery{"30", {}, 0}));
    store.ReleaseSeat("r1");
    store.Update("r1", {{"level", 3}});
    // A seat is free by now, so only the changed level can be the reason for this failure.
    EXPECT_FALSE(store.TakeSeat(SeatQuery{"30", {{"level", 0}}, 0}));
    // Success returns the name of the room, which is how the caller knows where the seat is.
    EXPECT_EQ(store.TakeSeat(SeatQuery{"30", {{"level", 3}}, 2}), "r1");
    store.Remove("r1");
    EXPECT_EQ(store.Size(), 0u);
    // A seat can be given back after its room has gone; this must not bring the room back.
    store.ReleaseSeat("r1");  // of a room that is gone: nothing
    EXPECT_EQ(store.Size(), 0u);
}

}  // namespace
}  // namespace pelmora::server
