// Nodes on one redis-server: two RoomServers in the test, and a pelmora-server process killed
// with SIGKILL. Real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>

#include "platform/engine/Log.h"

#include "server/RedisOpenRoomStore.h"
#include "server/RoomServer.h"
#include "tests/server/support/TestClient.h"
#include "tests/server_redis/Program.h"
#include "tests/server_redis/RedisProcess.h"

namespace pelmora::server {
namespace {

using namespace protocol;
using testing::RedisPeek;
using testing::Program;
using testing::RedisProcess;
using testing::TestClient;
using testing::WaitFor;

// The server works through a raw pointer to the store, so the store is declared first: members are
// destroyed in reverse order, and the server goes before it.
struct Node {
    std::unique_ptr<RedisOpenRoomStore> store;
    std::unique_ptr<RoomServer> server;
    std::uint16_t port = 0;
};

// Gives each test its own redis-server and up to two nodes on it. Tests start the nodes they need
// with StartNode, act through clients, and compare what the clients were told with what Redis
// holds, read through peek.
class Nodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        redis = std::make_unique<RedisProcess>();
        peek = std::make_unique<RedisPeek>(redis->Port());
    }
    // Runs after a skipped SetUp too, when neither node was started, hence the null check.
    // Stopping both servers here comes before the members are destroyed.
    void TearDown() override {
        for (Node* n : {&a, &b})
            if (n->server) n->server->Stop();
    }

    // The order matters: the server needs the store at construction, and port 0 lets the system
    // choose, so the address that other nodes send joiners to is known only after Start.
    void StartNode(Node& n, const std::string& id, std::chrono::milliseconds heartbeat = std::chrono::seconds(2),
                   std::chrono::milliseconds ticketLife = std::chrono::seconds(20)) {
        RedisOptions o;
        o.ticketLife = ticketLife;
        o.port = redis->Port();
        o.nodeId = id;
        o.heartbeat = heartbeat;
        n.store = std::make_unique<RedisOpenRoomStore>(o);
        n.server = std::make_unique<RoomServer>(ServerOptions{}, n.store.get());
        n.port = n.server->Start("127.0.0.1", 0);
        n.store->SetAdvertise("127.0.0.1:" + std::to_string(n.port));
    }

    // Opens a room for two and waits to be seated, leaving one seat free. The "secret" property is
    // left out of the lobby-visible list, so a lobby that showed it would fail the comparison in
    // the list test. Different levels keep rooms in one test from matching the wrong joiner.
    static std::unique_ptr<TestClient> Creator(std::uint16_t port, const std::string& nickname, int level = 0) {
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(CreateRoom{2, {{"level", level}, {"secret", std::string("s")}}, {"level"}});
        EXPECT_TRUE(c->Await<Joined>()) << nickname;
        return c;
    }
    // Joins without the flag that says the client follows redirects, so a room on the same node is
    // what it can get.
    static std::unique_ptr<TestClient> Joiner(std::uint16_t port, const std::string& nickname, int level = 0) {
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(JoinRandom{{{"level", level}}, 2});
        EXPECT_TRUE(c->Await<Joined>()) << nickname << " did not get in";
        return c;
    }
    // An RPC from one to the other gets through, stamped with its sender.
    static void Relays(TestClient& from, TestClient& to, int actor, int n) {
        // The number n travels as the argument, so a late or repeated call from an earlier round
        // would not compare equal. Actor is the sender's place in the room: 1 for the creator, 2
        // for the first to join.
        from.Send(RpcRequest{1, "PutXyRPC", RpcTarget::Others, {n}});
        auto call = to.Await<RpcRelay>();
        ASSERT_TRUE(call);
        EXPECT_EQ(*call, (RpcRelay{1, "PutXyRPC", {n}, actor}));
    }

    // An empty answer becomes -1, which keeps a room that is gone apart from one that counts 0
    // players.
    long long Players(const std::string& room) {
        const std::string n = peek->String({"HGET", "pelmora:room:" + room, "players"});
        return n.empty() ? -1 : std::stoll(n);
    }
    // A joiner that follows, on `port`: the redirect it is answered with.
    static std::optional<Redirect> Redirected(TestClient& c, int level = 0, int maxPlayers = 2) {
        // The third field says that this client follows redirects. The rid of 7 is checked on the
        // answer, to tie the redirect to this request.
        c.Send(JoinRandom{{{"level", level}}, maxPlayers, true}, 7);
        for (;;) {
            auto frame = c.Next();
            if (!frame) return std::nullopt;
            if (auto* r = std::get_if<Redirect>(&frame->message)) {
                EXPECT_EQ(frame->rid, 7) << "the redirect answers the join";
                return *r;
            }
            // Any of these settles the join in another way, so the helper fails right away instead
            // of waiting out the timeout. Other frames are passed over.
            if (std::holds_alternative<Joined>(frame->message) || std::holds_alternative<JoinRandomFailed>(frame->message) ||
                std::holds_alternative<Error>(frame->message)) {
                ADD_FAILURE() << "answered " << OpName(frame->message) << " rather than redirected";
                return std::nullopt;
            }
        }
    }

    // The key ends in 30, the version TestClient sends by default. A full room drops out of this
    // list, so the tests use it to see which rooms still take joiners.
    std::set<std::string> Open() {
        auto names = peek->Strings({"ZRANGE", "pelmora:open:30", "0", "-1"});
        return {names.begin(), names.end()};
    }

    std::unique_ptr<RedisProcess> redis;
    std::unique_ptr<RedisPeek> peek;
    // Declared after redis and peek, so the nodes are destroyed while their redis-server object
    // still exists.
    Node a, b;
};

TEST_F(Nodes, ALobbyAndTheCountsOnOneNodeShowTheRoomsAndPlayersOfBoth) {
    StartNode(a, "a");
    StartNode(b, "b");
    auto hana = Creator(a.port, "Hana", 3);
    auto joon = Creator(b.port, "Joon", 5);
    TestClient mina(b.port);
    mina.Start("Mina");
    mina.Send(ListRooms{});
    auto list = mina.Await<RoomList>();
    ASSERT_TRUE(list);
    // The order is part of the check: a's room was created first. Each shows 1 player of 2, and
    // "secret" is absent.
    EXPECT_EQ(list->rooms, (std::vector<LobbyRoom>{LobbyRoom{"a-r1", 1, 2, {{"level", 3}}},
                                                   LobbyRoom{"b-r1", 1, 2, {{"level", 5}}}}))
        << "oldest first, the lobby-visible properties only, names that say their node";
    // The other node's counts arrive with its heartbeat.
    EXPECT_TRUE(WaitFor([&] {
        // Asked anew on each try, since an answer reflects what the node knows at that moment. The
        // goal is 2 rooms and 3 players: Hana, Joon, and Mina, who is connected but in no room.
        mina.Send(CountsRequest{});
        auto counts = mina.Await<Counts>();
        return counts && *counts == Counts{2, 3};
    }));
    // A table on each node still meets its joiner there.
    auto sora = Joiner(a.port, "Sora", 3);
    // Nothing was skipped, so Joined was the first frame after the welcome.
    EXPECT_EQ(sora->Skipped().size(), 0u);
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    Relays(*hana, *sora, 1, 7);
}

// Follows one node through an outage with two rooms in different states: a-r1 is full and must
// keep relaying, a-r2 has a free seat and must be offered again afterwards. The log listener is
// added before the stop, so its counts span the whole outage.
TEST_F(Nodes, RedisStoppedAndBackTablesPlayOnMatchmakingSaysSoThenResumesByItself) {
    StartNode(a, "a");
    auto hana = Creator(a.port, "Hana");
    auto joon = Joiner(a.port, "Joon");
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    auto mina = Creator(a.port, "Mina");  // waits for a partner, through Redis going away
    // Hana and Joon fill a-r1, so Mina's room is the only one listed.
    ASSERT_EQ(Open(), (std::set<std::string>{"a-r2"}));

    std::mutex logMutex;
    int lostLines = 0, backLines = 0;
    // The listener takes the mutex because lines may be logged from the server's threads while the
    // test thread is busy.
    const int listener = Log::AddListener([&](Log::Level, std::string_view line) {
        std::lock_guard lock(logMutex);
        if (line.find("matchmaking store lost") != std::string_view::npos) ++lostLines;
        if (line.find("matchmaking store back") != std::string_view::npos) ++backLines;
    });
    redis->Stop();
    // Relays run 0 to 19 from Hana before the loss is noticed, then 20 to 39 from Joon after it,
    // so both directions are shown to work without Redis.
    for (int i = 0; i < 20; ++i) Relays(*hana, *joon, 1, i);
    TestClient sora(a.port);
    sora.Start("Sora");
    // The node finds out at its next call or heartbeat; until then a join may still fail on it.
    ASSERT_TRUE(WaitFor([&] {
        sora.Send(JoinRandom{{{"level", 0}}, 2});
        auto frame = sora.Next();
        if (!frame) return false;
        // Only Unavailable ends the wait. A failed join or another error code leads to a new
        // attempt.
        if (auto* e = std::get_if<Error>(&frame->message)) return e->code == ErrorCode::Unavailable;
        return false;
    }));
    sora.Send(ListRooms{});
    auto error = sora.Await<Error>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::Unavailable);
    for (int i = 20; i < 40; ++i) Relays(*joon, *hana, 2, i);
    EXPECT_TRUE(WaitFor([&] { return a.store->MetricsText().find("pelmora_store_up 0") != std::string::npos; }));

    redis->Start();
    // Matchmaking comes back by itself, with Mina's room put back: Sora meets her.
    ASSERT_TRUE(WaitFor([&] {
        // Level 0 and two seats fit Mina's room, so being seated in a-r2 shows that the room
        // itself returned to matchmaking and not merely the connection. A refusal in between just
        // means another try.
        sora.Send(JoinRandom{{{"level", 0}}, 2});
        for (;;) {
            auto frame = sora.Next();
            if (!frame) return false;
            if (auto* joined = std::get_if<Joined>(&frame->message)) return joined->room.name == "a-r2";
            if (std::holds_alternative<Error>(frame->message) || std::holds_alternative<JoinRandomFailed>(frame->message))
                return false;
        }
    }));
    EXPECT_TRUE(mina->Await<PlayerEntered>());
    Relays(*mina, sora, 1, 99);
    Relays(*hana, *joon, 1, 100);
    // Sora took the last free seat, so both rooms are full and nothing is listed.
    EXPECT_TRUE(Open().empty());
    Log::RemoveListener(listener);
    std::lock_guard lock(logMutex);
    EXPECT_EQ(lostLines, 1) << "one line for the loss, however many calls and reconnects failed";
    EXPECT_EQ(backLines, 1);
}

// One node lives in a separate process so that it can be killed without tidying up after itself.
// It holds both a listed room and a full one, because the survivor has to clear away both kinds.
TEST_F(Nodes, ANodeKilledLeavesMatchmakingWhenItsKeyExpiresAndTheOtherNodesTablesPlayOn) {
    StartNode(a, "a", std::chrono::seconds(1));
    Program doomed({PELMORA_SERVER_BIN, "--listen", "127.0.0.1:0", "--redis", "127.0.0.1:" + std::to_string(redis->Port()),
                    "--node-id", "doomed", "--heartbeat", "1"});
    const std::string line = doomed.Line();
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    auto waiting = Creator(port, "Waits", 0);  // an open room on the doomed node
    // Level 1 keeps this pair out of the level 0 room. The creation order makes the names
    // predictable: doomed-r1 waits with one player, doomed-r2 is full.
    auto gone = Creator(port, "Gone", 1);
    auto goneToo = Joiner(port, "GoneToo", 1);  // a table on it
    auto hana = Creator(a.port, "Hana");
    // The doomed node has a level 0 room open as well, but Joon does not follow redirects and so
    // lands in Hana's room on a.
    auto joon = Joiner(a.port, "Joon");
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    auto mina = Creator(a.port, "Mina", 2);
    // The two full rooms, doomed-r2 and a-r1, are not listed.
    ASSERT_EQ(Open(), (std::set<std::string>{"doomed-r1", "a-r2"}));
    EXPECT_EQ(peek->String({"GET", "pelmora:node:doomed"}), "127.0.0.1:" + std::to_string(port));

    doomed.Kill();
    // Swept by node a once the key is gone (a second after the last beat).
    EXPECT_TRUE(WaitFor([&] { return Open() == std::set<std::string>{"a-r2"}; }));
    // This room was full and so absent from the open list; its removal can be seen only by its own
    // key.
    EXPECT_TRUE(WaitFor([&] { return peek->Integer({"EXISTS", "pelmora:room:doomed-r2"}) == 0; }));
    EXPECT_EQ(peek->Integer({"EXISTS", "pelmora:node:doomed"}), 0);
    EXPECT_EQ(peek->Strings({"SMEMBERS", "pelmora:nodes"}), std::vector<std::string>{"a"});
    for (int i = 0; i < 10; ++i) Relays(*hana, *joon, 1, i);
    // A joiner on a is not offered the dead node's room: it meets Mina.
    auto sora = Joiner(a.port, "Sora", 2);
    EXPECT_TRUE(mina->Await<PlayerEntered>());
    // The two swept rooms are doomed-r1 and doomed-r2.
    EXPECT_NE(a.store->MetricsText().find("pelmora_store_swept_rooms_total 2"), std::string::npos)
        << a.store->MetricsText();
}

// ---- a joiner sent to the node that holds its room
TEST_F(Nodes, AJoinerThatFollowsIsSentToTheRoomsNodeAndSeatedThereWithItsProperties) {
    StartNode(a, "a");
    StartNode(b, "b");
    auto hana = Creator(a.port, "Hana", 2);
    TestClient mina(b.port);
    mina.Start("Mina");
    // Set on b and again on a below, because the second connection is a new client to node a and
    // the properties have to be sent there as well.
    mina.Send(SetPlayerProps{{{"team", 2}}});
    auto redirect = Redirected(mina, 2);
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->address, "127.0.0.1:" + std::to_string(a.port));
    EXPECT_EQ(redirect->room, "a-r1");
    EXPECT_TRUE(IsWellFormedToken(redirect->ticket));
    // Redirecting already took the seat: the count went from 1 to 2 before she reached a, and the
    // full room left the open list. Nobody else can take her place on the way.
    EXPECT_EQ(Players("a-r1"), 2) << "the seat is hers meanwhile";
    EXPECT_TRUE(Open().empty());

    TestClient there(a.port);
    there.Start("Mina");
    there.Send(SetPlayerProps{{{"team", 2}}});
    there.Send(JoinTicket{redirect->ticket}, 8);
    auto joined = there.Await<Joined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->room.name, "a-r1");
    EXPECT_EQ(joined->actor, 2);
    ASSERT_EQ(joined->room.players.size(), 2u);
    EXPECT_EQ(joined->room.players[1], (PlayerState{2, "Mina", {{"team", 2}}}));
    // Sent once she is seated on a, so her first connection ends without touching the seat.
    mina.Send(Bye{});
    auto entered = hana->Await<PlayerEntered>();
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->player, (PlayerState{2, "Mina", {{"team", 2}}}));
    Relays(*hana, there, 1, 5);
    Relays(there, *hana, 2, 6);
    // Redeeming the ticket turned the held seat into hers. Counting it again would give 3.
    EXPECT_EQ(Players("a-r1"), 2) << "one seat for her, not two";
    // Counted on b, the node that sent her away.
    EXPECT_EQ(b.server->Stats().redirected.load(), 1u);
    EXPECT_EQ(peek->Strings({"KEYS", "pelmora:ticket:*"}), std::vector<std::string>{});
    // The seat goes back when she leaves, as any seat does.
    there.Send(LeaveRoom{});
    ASSERT_TRUE(hana->Await<PlayerLeft>());
    EXPECT_EQ(Players("a-r1"), 1);
    // With one seat free again the room is listed as before.
    EXPECT_EQ(Open(), (std::set<std::string>{"a-r1"}));
}

TEST_F(Nodes, AJoinerThatDoesNotSayItFollowsIsNeverRedirected) {
    StartNode(a, "a");
    StartNode(b, "b");
    auto hana = Creator(a.port, "Hana");
    TestClient old(b.port);
    old.Start("Old");
    // The follow flag is left out. Hana's room on a fits this request, yet b has none of its own,
    // so the join fails.
    old.Send(JoinRandom{{{"level", 0}}, 2}, 3);
    auto frame = old.Next();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(std::holds_alternative<JoinRandomFailed>(frame->message)) << OpName(frame->message);
    // The count still being 1 shows that no seat was held for a client that could not use it.
    EXPECT_EQ(Players("a-r1"), 1);
    EXPECT_EQ(Open(), (std::set<std::string>{"a-r1"}));
}

// The ways a ticket can be unusable: not handed out by a node, already redeemed, past its life,
// shown by a client of a different version, or shown to a node that does not hold the room. The
// test expects the same error code for each.
enum class Spoiled { Wrong, Used, Lapsed, OtherVersion, OtherNode };
struct SpoiledCase {
    const char* name;
    Spoiled how;
};
void PrintTo(const SpoiledCase& c, std::ostream* os) { *os << c.name; }

// Nodes is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class RefusedTickets : public Nodes, public ::testing::WithParamInterface<SpoiledCase> {};

// Seats Hana and Joon in a room of three on a, spoils a ticket in the way the case asks, and has
// Sora try it. The third seat tells the cases apart afterwards: free again or untouched for Wrong,
// Used and Lapsed (2 players), still held for the wrong version or node (3).
TEST_P(RefusedTickets, GetAnErrorAndTheRoomPlaysOnUntouched) {
    const Spoiled how = GetParam().how;
    // Only the lapse case gets the short life of 300 ms. Elsewhere 20 seconds keeps a slow run
    // from letting the ticket expire and hiding what is being tested.
    const auto life = how == Spoiled::Lapsed ? std::chrono::milliseconds(300) : std::chrono::milliseconds(20000);
    StartNode(a, "a", std::chrono::seconds(2), life);
    StartNode(b, "b", std::chrono::seconds(2), life);
    // A room of three on a: Hana, and Joon, who came from b with his ticket when that ticket is
    // the one tried again (a ticket of a short life might lapse on his way on a loaded machine).
    auto hana = std::make_unique<TestClient>(a.port);
    hana->Start("Hana");
    hana->Send(CreateRoom{3, {{"level", 0}}, {"level"}});
    ASSERT_TRUE(hana->Await<Joined>());
    std::optional<Redirect> first;
    TestClient joon(a.port);
    joon.Start("Joon");
    if (how == Spoiled::Used) {
        TestClient joonOnB(b.port);
        joonOnB.Start("Joon");
        first = Redirected(joonOnB, 0, 3);
        ASSERT_TRUE(first);
        // Joon redeems his ticket here, which leaves it spent for Sora to try again later.
        joon.Send(JoinTicket{first->ticket}, 1);
        joonOnB.Send(Bye{});
    } else {
        joon.Send(JoinRandom{{{"level", 0}}, 3}, 1);
    }
    ASSERT_TRUE(joon.Await<Joined>());
    ASSERT_TRUE(hana->Await<PlayerEntered>());

    // The spoiled ticket, and where it is tried.
    std::string ticket = "0123456789abcdef0123456789abcdef";
    // These defaults, with the well-formed but unissued ticket above, make up the Wrong case; the
    // others change one of the three values.
    std::uint16_t port = a.port;
    std::string version = "30";
    std::unique_ptr<TestClient> soraOnB;
    if (how == Spoiled::Used) ticket = first->ticket;
    // These cases need a ticket that was issued and not redeemed, so Sora first gets one through
    // b. It holds the third seat: 2 seated and 1 held makes 3.
    if (how == Spoiled::Lapsed || how == Spoiled::OtherVersion || how == Spoiled::OtherNode) {
        soraOnB = std::make_unique<TestClient>(b.port);
        soraOnB->Start("Sora");
        auto second = Redirected(*soraOnB, 0, 3);
        ASSERT_TRUE(second);
        ticket = second->ticket;
        EXPECT_EQ(Players("a-r1"), 3);
    }
    if (how == Spoiled::Lapsed) {
        // Its seat comes back at a's beat after the lapse.
        ASSERT_TRUE(WaitFor([&] {
            // Forcing a beat on each pass avoids waiting for the regular one every 2 seconds.
            a.store->BeatNow();
            return Players("a-r1") == 2;
        }));
    }
    if (how == Spoiled::OtherVersion) version = "31";
    if (how == Spoiled::OtherNode) port = b.port;

    TestClient sora(port);
    sora.Start("Sora", version);
    sora.Send(JoinTicket{ticket}, 9);
    // Next rather than Await, so the refusal has to be the first frame after the welcome.
    auto frame = sora.Next();
    ASSERT_TRUE(frame);
    auto* error = std::get_if<Error>(&frame->message);
    ASSERT_TRUE(error) << OpName(frame->message);
    EXPECT_EQ(error->code, ErrorCode::Ticket);
    EXPECT_EQ(frame->rid, 9);
    // The table plays on, and nobody came or went.
    for (int i = 0; i < 5; ++i) {
        Relays(*hana, joon, 1, i);
        Relays(joon, *hana, 2, 10 + i);
    }
    // The relay rounds above read past whatever else reached Hana and kept it in Skipped, so a
    // stray arrival or departure before the last relay would show up here.
    for (const auto& seen : hana->Skipped()) {
        EXPECT_FALSE(std::holds_alternative<PlayerLeft>(seen.message));
        if (auto* entered = std::get_if<PlayerEntered>(&seen.message)) {
            EXPECT_EQ(entered->player.nickname, "Joon");
        }
    }
    // Leaving serves as a probe: a client with no seat is answered with NotInRoom.
    sora.Send(LeaveRoom{});
    auto notIn = sora.Await<Error>();
    ASSERT_TRUE(notIn);
    EXPECT_EQ(notIn->code, ErrorCode::NotInRoom) << "the refused joiner was seated nowhere";
    if (how == Spoiled::OtherVersion || how == Spoiled::OtherNode) {
        // A ticket tried in the wrong place is still good where it belongs.
        EXPECT_EQ(Players("a-r1"), 3);
        TestClient rightful(a.port);
        rightful.Start("Sora");
        rightful.Send(JoinTicket{ticket}, 2);
        auto joined = rightful.Await<Joined>();
        ASSERT_TRUE(joined);
        // Hana is 1 and Joon is 2, so the seat held all along becomes actor 3.
        EXPECT_EQ(joined->actor, 3);
    } else {
        EXPECT_EQ(Players("a-r1"), 2);
    }
    // Summed over both nodes, because the one that refuses is b in the AtAnotherNode case and a in
    // the rest.
    EXPECT_GE(a.server->Stats().refusedTickets.load() + b.server->Stats().refusedTickets.load(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Tickets, RefusedTickets,
                         ::testing::Values(SpoiledCase{"Wrong", Spoiled::Wrong}, SpoiledCase{"Used", Spoiled::Used},
                                           SpoiledCase{"Lapsed", Spoiled::Lapsed},
                                           SpoiledCase{"OfAnotherVersion", Spoiled::OtherVersion},
                                           SpoiledCase{"AtAnotherNode", Spoiled::OtherNode}),
                         [](const ::testing::TestParamInfo<SpoiledCase>& p) { return std::string(p.param.name); });

// Sixteen threads each seat twelve joiners in rooms for two, creating a room when none is open and
// following redirects across the nodes. Afterwards the places the joiners were given are compared
// with the counts in Redis, so a seat lost, doubled or left behind by a ticket shows as a
// difference.
TEST_F(Nodes, AJoinStormOfFollowingClientsOverBothNodesSeatsEveryoneWithNoRoomOverFullOrOrphaned) {
    StartNode(a, "a");
    StartNode(b, "b");
    const std::uint16_t ports[] = {a.port, b.port};
    constexpr int kWorkers = 16;
    constexpr int kJoinersEach = 12;  // 192 joiners, half of them on each node
    std::mutex mutex;
    std::vector<std::unique_ptr<TestClient>> kept;  // every client stays connected to the end
    std::map<std::string, std::set<int>> actors;    // by room, as the joiners were told
    std::atomic<int> seated{0}, redirects{0};
    std::vector<std::string> problems;
    // Takes the mutex itself, so it must not be called while the mutex is held. That is why the
    // duplicate-actor check below pushes to problems directly.
    auto problem = [&](std::string text) {
        std::lock_guard lock(mutex);
        problems.push_back(std::move(text));
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < kJoinersEach; ++i) {
                const std::string name = "J" + std::to_string(w) + "-" + std::to_string(i);
                auto c = std::make_unique<TestClient>(ports[w % 2]);
                c->Start(name);
                c->Send(JoinRandom{{{"level", 0}}, 2, true});
                std::optional<Joined> joined;
                // A seat can take several answers, such as failed, then created, or redirected,
                // then joined. Eight steps leave room for that and keep a client that is bounced
                // about from looping for ever.
                for (int step = 0; step < 8 && !joined; ++step) {
                    auto frame = c->Next();
                    if (!frame) break;
                    if (auto* j = std::get_if<Joined>(&frame->message)) {
                        joined = *j;
                    } else if (std::holds_alternative<JoinRandomFailed>(frame->message)) {
                        c->Send(CreateRoom{2, {{"level", 0}}, {"level"}});
                    } else if (auto* r = std::get_if<Redirect>(&frame->message)) {
                        ++redirects;
                        const auto port = static_cast<std::uint16_t>(std::stoi(r->address.substr(r->address.rfind(':') + 1)));
                        auto there = std::make_unique<TestClient>(port);
                        there->Start(name);
                        there->Send(JoinTicket{r->ticket});
                        // The ticket goes out on the new connection before the old one says
                        // goodbye. Replacing c then destroys the old client; r stays valid because
                        // it points into the local frame.
                        c->Send(Bye{});
                        c = std::move(there);
                    } else if (auto* e = std::get_if<Error>(&frame->message)) {
                        problem(name + ": error " + std::string(ToString(e->code)) + " " + e->message);
                        break;
                    }
                }
                if (!joined) {
                    problem(name + " was not seated");
                    continue;
                }
                ++seated;
                std::lock_guard lock(mutex);
                // A false from insert means that two joiners were told the same actor number in
                // the same room.
                if (!actors[joined->room.name].insert(joined->actor).second) problems.push_back(name + ": a second actor " + std::to_string(joined->actor));
                kept.push_back(std::move(c));
            }
        });
    // After the joins no other thread touches the shared containers, so the checks below read them
    // without the lock.
    for (auto& t : workers) t.join();
    ASSERT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front();
    EXPECT_EQ(seated.load(), kWorkers * kJoinersEach);
    EXPECT_GT(redirects.load(), 0) << "the storm crossed the nodes";
    long long players = 0;
    for (const auto& [room, seatedThere] : actors) {
        EXPECT_LE(seatedThere.size(), 2u) << room << " is over-full";
        const long long n = Players(room);
        // A seat still held by a ticket nobody redeemed would make Redis count more players than
        // were seated.
        EXPECT_EQ(n, static_cast<long long>(seatedThere.size())) << room << " counts its seats as they were given";
        players += n;
    }
    EXPECT_EQ(players, kWorkers * kJoinersEach) << "every joiner has one seat, and no ticket holds another";
    for (const std::string& name : Open())
        EXPECT_EQ(actors.count(name), 1u) << name << " is listed but nobody is in it (an orphan)";
    // At most sixteen joiners are in progress at once, so no more than that can miss each other
    // and each open a room.
    EXPECT_LE(Open().size(), static_cast<std::size_t>(kWorkers));
    EXPECT_EQ(peek->Strings({"KEYS", "pelmora:ticket:*"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace pelmora::server
