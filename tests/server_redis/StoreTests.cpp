// The Redis open-room store on a real redis-server: join-or-create from two nodes at once, the
// same matching as in memory, and a Redis that goes away and comes back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "platform/rooms/Protocol.h"
#include "server/MemoryOpenRoomStore.h"
#include "server/RedisOpenRoomStore.h"
#include "tests/server_redis/RedisProcess.h"

namespace pelmora::server {
namespace {

using testing::RedisPeek;
using testing::RedisProcess;
using testing::WaitFor;

// Each test gets an empty redis-server of its own. The nodes are stores local to the test body, so
// they are destroyed while that server object still exists.
class RedisStore : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so nothing touches the null redis
        // and peek.
        if (testing::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        redis = std::make_unique<RedisProcess>();
        peek = std::make_unique<RedisPeek>(redis->Port());
    }

    // A node here is a store in this process, not a server. Its own heartbeat is 10 seconds apart,
    // so a test that needs a beat at a certain point calls BeatNow. Nothing connects to the
    // advertised address; it is only compared.
    std::unique_ptr<RedisOpenRoomStore> Node(const std::string& id, bool shareSeats = true,
                                             std::chrono::milliseconds ticketLife = std::chrono::seconds(20)) {
        RedisOptions o;
        o.ticketLife = ticketLife;
        o.port = redis->Port();
        o.nodeId = id;
        o.advertise = "127.0.0.1:1";
        o.heartbeat = std::chrono::seconds(10);
        o.shareSeats = shareSeats;
        auto store = std::make_unique<RedisOpenRoomStore>(o);
        EXPECT_TRUE(store->Available());
        return store;
    }

    // One player is the creator, who is seated already, so a default room has 1 of 2 seats taken
    // and exactly one free.
    static OpenRoom Room(const std::string& name, int players = 1, int maxPlayers = 2, Properties props = {{"level", 0}}) {
        return OpenRoom{name, "30", players, maxPlayers, std::move(props), {"level"}};
    }

    struct Seen {
        long long players = 0;  // over every room
        int rooms = 0;
        int open = 0;  // rooms with a free seat
        std::vector<std::string> problems;
    };
    // Every room of every node as Redis holds it, and whatever does not add up.
    Seen Look(const std::string& version = "30") {
        // Compares three records: the open list of one version, each node's set of rooms, and each
        // room's hash. They are read by separate commands, so call this when no node is changing
        // its rooms. The sets hold rooms of every version but the list only one, so a free room of
        // another version would be reported as not listed.
        Seen seen;
        std::set<std::string> listed;
        for (const auto& name : peek->Strings({"ZRANGE", "pelmora:open:" + version, "0", "-1"})) listed.insert(name);
        std::set<std::string> held;
        for (const auto& node : peek->Strings({"SMEMBERS", "pelmora:nodes"}))
            for (const auto& name : peek->Strings({"SMEMBERS", "pelmora:rooms:" + node})) {
                held.insert(name);
                if (peek->String({"HGET", "pelmora:room:" + name, "node"}) != node)
                    seen.problems.push_back(name + " is in the set of " + node + " but not its room");
            }
        for (const auto& name : held) {
            const std::string players = peek->String({"HGET", "pelmora:room:" + name, "players"});
            const std::string max = peek->String({"HGET", "pelmora:room:" + name, "max"});
            // A missing field reads as "", which std::stoi would throw on, so the room is reported
            // and left out of the totals.
            if (players.empty() || max.empty()) {
                seen.problems.push_back(name + " has no room behind it");
                continue;
            }
            const int p = std::stoi(players), m = std::stoi(max);
            ++seen.rooms;
            seen.players += p;
            if (p > m) seen.problems.push_back(name + " is over-full: " + players + "/" + max);
            if (p < 1) seen.problems.push_back(name + " is empty");
            const bool free = p < m;
            if (free) ++seen.open;
            // Being listed and having a free seat must go together: a room at 1/2 has to be in the
            // list, and one at 2/2 must not be.
            if (free != (listed.count(name) == 1))
                seen.problems.push_back(name + (free ? " has a free seat but is not listed" : " is full but listed"));
        }
        // The check the other way round: a listed name in no node's set would be offered to
        // joiners though nobody runs the room.
        for (const auto& name : listed)
            if (!held.count(name)) seen.problems.push_back(name + " is listed but no node holds it (an orphan)");
        return seen;
    }

    // Redis's clock in ms, the one tickets lapse by.
    long long RedisNow() {
        // TIME answers with two strings, seconds and microseconds: "5" and "250000" give 5250.
        // at() throws if the reply was not the expected array.
        const auto t = peek->Strings({"TIME"});
        return std::stoll(t.at(0)) * 1000 + std::stoll(t.at(1)) / 1000;
    }
    // -1 means that the room has no hash, which keeps a removed room apart from any real count.
    long long Players(const std::string& room) {
        const std::string n = peek->String({"HGET", "pelmora:room:" + room, "players"});
        return n.empty() ? -1 : std::stoll(n);
    }
    // ZSCORE is nil for a name that is not in the set, and String turns that into "". Only version
    // 30 is looked at.
    bool Listed(const std::string& room) {
        return !peek->String({"ZSCORE", "pelmora:open:30", room}).empty();
    }

    // peek is declared after redis so that it is destroyed first, closing its connection before
    // the server is stopped.
    std::unique_ptr<RedisProcess> redis;
    std::unique_ptr<RedisPeek> peek;
};

// Even threads join through a and odd ones through b, all with the same query, so both nodes
// compete for the same seats.
TEST_F(RedisStore, AJoinStormOverTwoNodesSeatsEveryJoinerWithNoRoomOverFullOrOrphaned) {
    auto a = Node("a");
    auto b = Node("b");
    constexpr int kThreads = 16;
    constexpr int kJoinersEach = 250;  // 4000 joiners
    std::atomic<int> seated{0}, created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RedisOpenRoomStore& store = t % 2 ? *b : *a;
            for (int i = 0; i < kJoinersEach; ++i) {
                if (store.TakeSeat(SeatQuery{"30", {{"level", 0}}, 2})) {
                    ++seated;
                } else {
                    // The joiner that found no seat creates a room with itself in it, so both
                    // branches seat exactly one player. Thread and loop numbers keep the names
                    // unique.
                    store.Add(Room(store.RoomPrefix() + std::to_string(t) + "-" + std::to_string(i)));
                    ++created;
                    ++seated;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(seated.load(), kThreads * kJoinersEach);
    const Seen seen = Look();
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.size() << " problems, the first: " << seen.problems.front();
    EXPECT_EQ(seen.players, kThreads * kJoinersEach) << "every joiner has exactly one seat";
    // Fewer rooms in Redis than were created would mean that one was lost or overwritten by
    // another.
    EXPECT_EQ(seen.rooms, created.load());
    // A joiner creates only when no room had a free seat; its own next join fills or finds one.
    // So no more rooms wait at the end than joiners ran at once: a "no room" that was not true
    // would leave more.
    EXPECT_LE(seen.open, kThreads);
    // A room holds two players, so 4000 joiners need at least 2000 rooms.
    EXPECT_GE(seen.rooms, kThreads * kJoinersEach / 2);
}

TEST_F(RedisStore, EveryFreeSeatGoesToOneOfManySimultaneousJoinersAndThenThereIsNone) {
    auto a = Node("a");
    auto b = Node("b");
    constexpr int kRooms = 300;
    for (int i = 0; i < kRooms; ++i) a->Add(Room(a->RoomPrefix() + std::to_string(i)));
    // The shared counter hands out exactly 300 attempts among the 16 threads, as many as there are
    // free seats. A single refusal therefore means that a joiner was told there was no seat while
    // one was left.
    std::atomic<int> attempts{0}, taken{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
        threads.emplace_back([&, t] {
            RedisOpenRoomStore& store = t % 2 ? *b : *a;
            while (attempts.fetch_add(1) < kRooms) (store.TakeSeat(SeatQuery{"30", {}, 0}) ? taken : refused)++;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(taken.load(), kRooms);
    EXPECT_EQ(refused.load(), 0) << "a free seat was there for every one of them";
    // Attempt 301 comes when every room is at 2/2.
    EXPECT_FALSE(b->TakeSeat(SeatQuery{"30", {}, 0}));
    const Seen seen = Look();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    // 300 creators and 300 joiners make 600.
    EXPECT_EQ(seen.players, 2 * kRooms);
    EXPECT_EQ(seen.open, 0);
}

// With shareSeats off, TakeSeat looks only at the node's own rooms, while List still shows those
// of every node.
TEST_F(RedisStore, ANodeThatSharesNoSeatsSeatsOnlyInItsOwnRoomsButListsEveryNodes) {
    auto a = Node("a", false);
    auto b = Node("b", false);
    a->Add(Room("a-r1"));
    EXPECT_FALSE(b->TakeSeat(SeatQuery{"30", {}, 0}));
    ASSERT_EQ(b->List("30", 10).size(), 1u);
    // The room still has one player, so b's refused attempt took nothing.
    EXPECT_EQ(b->List("30", 10)[0], Room("a-r1"));
    EXPECT_EQ(a->TakeSeat(SeatQuery{"30", {}, 0}), "a-r1");
}

TEST_F(RedisStore, SeatsGoBackAndRoomsLeaveAndTheListIsOldestFirst) {
    auto a = Node("a");
    a->Add(Room("a-r1"));
    a->Add(Room("a-r2", 1, 3));
    a->Update("a-r2", {{"level", 4}});
    // Both rooms match, and the older one is chosen. That fills a-r1 at 2/2, so it leaves the
    // list.
    EXPECT_EQ(a->TakeSeat(SeatQuery{"30", {}, 0}), "a-r1");
    EXPECT_EQ(a->List("30", 10), (std::vector<OpenRoom>{Room("a-r2", 1, 3, {{"level", 4}})}));
    a->ReleaseSeat("a-r1");
    // With its seat back, a-r1 is first again: it returns to its place by age and is not added at
    // the end as if it were new.
    EXPECT_EQ(a->List("30", 10), (std::vector<OpenRoom>{Room("a-r1"), Room("a-r2", 1, 3, {{"level", 4}})}));
    EXPECT_EQ(a->List("30", 1).size(), 1u);
    a->Remove("a-r1");
    a->Remove("a-r2");
    EXPECT_TRUE(a->List("30", 10).empty());
    EXPECT_EQ(Look().rooms, 0);
}

// Destroying a store is how a node leaves in an orderly way. Its rooms must be gone as soon as
// reset() returns, without waiting for another node to sweep them.
TEST_F(RedisStore, ANodeThatGoesTakesItsRoomsOutAndLeavesTheOthers) {
    auto a = Node("a");
    auto b = Node("b");
    a->Add(Room("a-r1"));
    b->Add(Room("b-r1"));
    b.reset();
    EXPECT_EQ(a->List("30", 10), (std::vector<OpenRoom>{Room("a-r1")}));
    EXPECT_TRUE(Look().problems.empty());
}

TEST_F(RedisStore, RedisAwayMatchmakingSaysSoAndWhenBackTheNodesRoomsAreAsItHoldsThem) {
    auto a = Node("a");
    a->Add(Room("a-r1"));
    a->Add(Room("a-r2"));
    redis->Stop();
    // The first call after the loss finds it, or the heartbeat does first.
    EXPECT_TRUE(WaitFor([&] {
        try {
            // No room has level 9, so the repeated calls take no seat however many are made before
            // the loss is noticed.
            a->TakeSeat(SeatQuery{"30", {{"level", 9}}, 0});
            return false;
        } catch (const StoreUnavailable&) {
            return true;
        }
    }));
    EXPECT_FALSE(a->Available());
    EXPECT_THROW(a->List("30", 10), StoreUnavailable);
    EXPECT_THROW(a->TakeSeat(SeatQuery{"30", {}, 0}), StoreUnavailable);
    // Rooms change while it is away: a room goes, one comes.
    a->Remove("a-r1");
    // Unlike List and TakeSeat, Remove and Add do not throw while Redis is away. The node keeps
    // its own record of its rooms, and that record is what must appear once Redis is back.
    a->Add(Room("a-r3"));
    redis->Start();  // empty: nothing was saved
    EXPECT_TRUE(WaitFor([&] { return a->Available(); }));
    // The rooms are waited for separately, so the test does not depend on their being written by
    // the moment Available() turns true.
    EXPECT_TRUE(WaitFor([&] { return a->List("30", 10).size() == 2; }));
    std::set<std::string> names;
    for (const OpenRoom& r : a->List("30", 10)) names.insert(r.name);
    // a-r2 has to be written anew into the empty Redis, a-r3 arrives for the first time, and a-r1
    // must not come back.
    EXPECT_EQ(names, (std::set<std::string>{"a-r2", "a-r3"}));
    EXPECT_TRUE(a->TakeSeat(SeatQuery{"30", {}, 0}));
    EXPECT_NE(a->MetricsText().find("pelmora_store_up 1"), std::string::npos);
    // The first connection is not counted as a reconnect, so one loss gives 1.
    EXPECT_NE(a->MetricsText().find("pelmora_store_reconnects_total 1"), std::string::npos);
}

// A plain TEST without the fixture, so it also runs where redis-server is not installed. FreePort
// has closed its socket, so a connection to that port is refused at once.
TEST(RedisStoreDown, AStoreStartedWithoutRedisIsUnavailableAndDoesNotWait) {
    RedisOptions o;
    o.port = testing::FreePort();  // nothing listens there
    o.nodeId = "lonely";
    RedisOpenRoomStore store(o);
    EXPECT_FALSE(store.Available());
    EXPECT_THROW(store.TakeSeat(SeatQuery{"30", {}, 0}), StoreUnavailable);
    store.Add(OpenRoom{"lonely-r1", "30", 1, 2, {}, {}});  // kept for when it is back
    EXPECT_NE(store.MetricsText().find("pelmora_store_up 0"), std::string::npos);
}

// ---- the same matching as in memory
struct MatchCase {
    const char* name;
    Properties roomProps;
    int roomMax;
    std::string roomVersion;
    SeatQuery query;
};
// Shown by its name in the test list and in failures.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }


// Inherits the fixture, so each case starts a fresh redis-server. The tests written for RedisStore
// are not repeated for the cases.
class RedisMatching : public RedisStore, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(RedisMatching, TakesASeatExactlyWhenTheMemoryStoreWould) {
    const MatchCase& c = GetParam();
    // One player in a room for at least two: there is a free seat in every case, so a refusal can
    // only come from the matching.
    const OpenRoom room{"a-r1", c.roomVersion, 1, c.roomMax, c.roomProps, {}};
    MemoryOpenRoomStore memory;
    memory.Add(room);
    auto a = Node("a");
    a->Add(room);
    // The table has no expected results. Matches decides, and both stores have to agree with it,
    // so a change to the matching rule must reach the Redis store as well as Matches.
    const bool expected = Matches(room, c.query);
    EXPECT_EQ(memory.TakeSeat(c.query).has_value(), expected);
    EXPECT_EQ(a->TakeSeat(c.query).has_value(), expected);
}

// The cases vary one condition at a time: properties, maximum and version. A query maximum of 0
// accepts any room size, while 2 does not accept a room for 3. The text "i:3" looks like a number
// as the store writes it in Redis (Ghost below writes level 0 as "i:0"), so it checks that text
// and numbers stay apart. Case names become part of the test names, so they must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedisMatching,
    ::testing::Values(
        MatchCase{"AnyRoom", {{"level", 0}}, 2, "30", SeatQuery{"30", {}, 0}},
        MatchCase{"SameLevel", {{"level", 3}, {"mode", std::string("go")}}, 2, "30", SeatQuery{"30", {{"level", 3}}, 2}},
        MatchCase{"OtherLevel", {{"level", 3}}, 2, "30", SeatQuery{"30", {{"level", 4}}, 0}},
        MatchCase{"NumberIsNotText", {{"level", 3}}, 2, "30", SeatQuery{"30", {{"level", std::string("3")}}, 0}},
        MatchCase{"TextMatchesText", {{"mode", std::string("i:3")}}, 2, "30", SeatQuery{"30", {{"mode", std::string("i:3")}}, 0}},
        MatchCase{"MissingKey", {}, 2, "30", SeatQuery{"30", {{"level", 0}}, 0}},
        MatchCase{"OtherMaximum", {{"level", 0}}, 3, "30", SeatQuery{"30", {}, 2}},
        MatchCase{"OtherVersion", {{"level", 0}}, 2, "29", SeatQuery{"30", {}, 0}},
        MatchCase{"AllOfSeveral", {{"a", 1}, {"b", 2}, {"c", 3}}, 4, "30", SeatQuery{"30", {{"a", 1}, {"c", 3}}, 4}},
        MatchCase{"OneOfSeveralWrong", {{"a", 1}, {"b", 2}}, 4, "30", SeatQuery{"30", {{"a", 1}, {"b", 3}}, 4}}),
    [](const ::testing::TestParamInfo<MatchCase>& param) { return std::string(param.param.name); });

// ---- tickets: a seat in another node's room, promised to a joiner sent there
TEST_F(RedisStore, ASeatInAnotherNodesRoomComesWithATicketThatOnlyThatNodeRedeemsAndOnlyOnce) {
    auto a = Node("a");
    auto b = Node("b");
    a->Add(Room("a-r1"));
    // The only room belongs to a, so b can offer a seat there only by sending the joiner to a with
    // a ticket.
    auto seat = b->TakeSeatAnywhere(SeatQuery{"30", {{"level", 0}}, 2});
    ASSERT_TRUE(seat);
    EXPECT_EQ(seat->room, "a-r1");
    EXPECT_EQ(seat->address, "127.0.0.1:1") << "the holding node's advertised address";
    EXPECT_TRUE(protocol::IsWellFormedToken(seat->ticket));
    EXPECT_EQ(Players("a-r1"), 2) << "the ticket's seat is taken meanwhile";
    EXPECT_FALSE(b->TakeSeatAnywhere(SeatQuery{"30", {}, 0})) << "nobody else gets it";

    // The refused attempts come before the good one on purpose: if a wrong node or version used
    // the ticket up, the redemption by a would fail.
    EXPECT_EQ(b->RedeemTicket(seat->ticket, "30"), std::nullopt) << "not b's room";
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "29"), std::nullopt) << "another version";
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "30"), "a-r1") << "those two left it as it was";
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "30"), std::nullopt) << "a ticket seats once";
    // The seat was counted when the ticket was issued, so redeeming it adds nobody: the creator
    // and the joiner make 2.
    EXPECT_EQ(Players("a-r1"), 2);
    const Seen seen = Look();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
    // Redeeming removes both records of the ticket, its hash and its entry in the holding node's
    // set.
    EXPECT_EQ(peek->Integer({"EXISTS", "pelmora:ticket:" + seat->ticket}), 0);
    EXPECT_EQ(peek->Integer({"ZCARD", "pelmora:tickets:a"}), 0);
    // Each node counts what it did itself: b issued the ticket and a redeemed it.
    EXPECT_NE(b->MetricsText().find("pelmora_store_tickets_issued_total 1"), std::string::npos);
    EXPECT_NE(a->MetricsText().find("pelmora_store_tickets_redeemed_total 1"), std::string::npos);
}

// Two ways to a seat without a ticket: TakeSeatAnywhere finding a room of the node's own, and
// TakeSeat, which can seat in another node's room but never issues one.
TEST_F(RedisStore, ASeatInTheNodesOwnRoomNeedsNoTicketAndAPlainTakeMakesNone) {
    auto a = Node("a");
    auto b = Node("b");
    a->Add(Room("a-r1"));
    a->Add(Room("a-r2"));
    auto own = a->TakeSeatAnywhere(SeatQuery{"30", {}, 0});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->room, "a-r1");
    EXPECT_TRUE(own->ticket.empty());
    EXPECT_EQ(b->TakeSeat(SeatQuery{"30", {}, 0}), "a-r2");
    // The pattern has a colon after "ticket", so it finds ticket hashes but not the nodes'
    // "pelmora:tickets:" sets.
    EXPECT_EQ(peek->Strings({"KEYS", "pelmora:ticket:*"}), std::vector<std::string>{});
}

TEST_F(RedisStore, AJoinerThatCannotFollowIsSeatedOnlyInItsOwnNodesRooms) {
    auto a = Node("a");
    auto b = Node("b");
    a->Add(Room("a-r1"));
    // The true in the query limits this one joiner to b's own rooms, although b shares seats. a-r1
    // has a free seat and is still refused.
    EXPECT_FALSE(b->TakeSeat(SeatQuery{"30", {}, 0, true}));
    EXPECT_EQ(Players("a-r1"), 1);
    b->Add(Room("b-r1"));
    EXPECT_EQ(b->TakeSeat(SeatQuery{"30", {}, 0, true}), "b-r1");
}

TEST_F(RedisStore, WrongTicketsRedeemNothingAndTouchNoSeat) {
    auto a = Node("a");
    auto b = Node("b");
    // Three seats, so the room is at 2/3 with the ticket's seat taken and must stay listed
    // throughout.
    a->Add(Room("a-r1", 1, 3));
    auto seat = b->TakeSeatAnywhere(SeatQuery{"30", {}, 0});
    ASSERT_TRUE(seat && !seat->ticket.empty());
    std::string other = seat->ticket;
    // The first character is changed to one that is sure to differ, which leaves a token of the
    // right length that was never issued.
    other[0] = other[0] == 'a' ? 'b' : 'a';
    // Two well-formed tokens that nobody issued, then malformed ones: empty, a wildcard, a path in
    // front of the real ticket, and the real ticket with one character too many.
    for (const std::string& wrong : {other, std::string("0123456789abcdef0123456789abcdef"), std::string(""),
                                     std::string("*"), std::string("../") + seat->ticket, seat->ticket + "0"})
        EXPECT_EQ(a->RedeemTicket(wrong, "30"), std::nullopt) << wrong;
    EXPECT_EQ(Players("a-r1"), 2);
    EXPECT_TRUE(Listed("a-r1"));
    // The real ticket still works, so none of the wrong ones used it up.
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "30"), "a-r1");
}

TEST_F(RedisStore, ATicketThatLapsesGivesItsSeatBackAtTheHoldingNodesBeat) {
    auto a = Node("a", true, std::chrono::milliseconds(200));
    auto b = Node("b", true, std::chrono::milliseconds(200));
    a->Add(Room("a-r1"));
    auto seat = b->TakeSeatAnywhere(SeatQuery{"30", {}, 0});
    ASSERT_TRUE(seat && !seat->ticket.empty());
    EXPECT_TRUE(WaitFor([&] {
        // A beat before the 200 ms are over changes nothing, so beats are repeated until the count
        // falls from 2 to 1.
        a->BeatNow();
        return Players("a-r1") == 1;
    }));
    EXPECT_TRUE(Listed("a-r1"));
    // The beat has already returned the seat. If this late attempt returned it again, the count
    // would drop to 0 with the creator still in the room.
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "30"), std::nullopt);
    EXPECT_EQ(Players("a-r1"), 1) << "a lapsed ticket gives its seat back once";
    EXPECT_NE(a->MetricsText().find("pelmora_store_tickets_lapsed_total 1"), std::string::npos);
    EXPECT_NE(b->MetricsText().find("pelmora_store_tickets_lapsed_total 0"), std::string::npos)
        << "the node that took the seat gives nothing back: the room is not its own";
    EXPECT_TRUE(Look().problems.empty());
}

TEST_F(RedisStore, ATicketRedeemedAfterItLapsedBeforeAnyBeatIsRefusedAndItsSeatGoesBack) {
    // With a life of 1 ms the ticket lapses almost at once, and the next regular beat is 10
    // seconds away, so the redemption is what meets the lapsed ticket first.
    auto a = Node("a", true, std::chrono::milliseconds(1));
    auto b = Node("b", true, std::chrono::milliseconds(1));
    a->Add(Room("a-r1"));
    auto seat = b->TakeSeatAnywhere(SeatQuery{"30", {}, 0});
    ASSERT_TRUE(seat && !seat->ticket.empty());
    // Read from the ticket's hash, which therefore has to outlast the ticket itself; std::stoll
    // would throw on a missing one.
    const long long until = std::stoll(peek->String({"HGET", "pelmora:ticket:" + seat->ticket, "until"}));
    // Waits on Redis's clock instead of sleeping, and until it is strictly past the limit, so the
    // ticket has surely lapsed when it is redeemed.
    ASSERT_TRUE(WaitFor([&] { return RedisNow() > until; }));
    EXPECT_EQ(a->RedeemTicket(seat->ticket, "30"), std::nullopt);
    EXPECT_EQ(Players("a-r1"), 1);
    EXPECT_TRUE(Listed("a-r1"));
    a->BeatNow();
    EXPECT_EQ(Players("a-r1"), 1) << "and not a second time at the beat";
}

// A room of a node that has no key (it stopped beating, and nobody has swept it yet), written
// into Redis as a node writes its rooms, with a ticket for it when one is given: in one step, as
// the other node's heartbeat may sweep at any moment.
void Ghost(RedisPeek& peek, const std::string& room, const std::string& ticket = {}) {
    // EVAL runs the whole script as one step. The "0" says that no keys are passed, so the room
    // and ticket arrive as ARGV[1] and ARGV[2]. Key names, fields and scores follow the store's
    // own layout and have to change with it. The ticket's time limit is far in the future, so if
    // it goes, that is because its node is gone; its hash expires after 60 seconds.
    peek.Integer({"EVAL", R"lua(
redis.call('SADD', 'pelmora:nodes', 'ghost')
redis.call('SADD', 'pelmora:rooms:ghost', ARGV[1])
redis.call('HSET', 'pelmora:room:' .. ARGV[1], 'node', 'ghost', 'version', '30', 'players', '1', 'max', '2',
           'props', '{"level":"i:0"}', 'lobby', '[]', 'order', '1')
redis.call('ZADD', 'pelmora:open:30', 1, ARGV[1])
if ARGV[2] ~= '' then
  redis.call('HSET', 'pelmora:ticket:' .. ARGV[2], 'room', ARGV[1], 'version', '30', 'node', 'ghost', 'until', '99999999999999')
  redis.call('PEXPIRE', 'pelmora:ticket:' .. ARGV[2], 60000)
  redis.call('ZADD', 'pelmora:tickets:ghost', 99999999999999, ARGV[2])
end
return 1
)lua",
                  "0", room, ticket});
}

TEST_F(RedisStore, ARoomOfANodeThatIsNotLiveIsNotOfferedToAJoinerThatWouldBeSentThere) {
    auto b = Node("b");
    Ghost(*peek, "ghost-r1");
    // Offered or not, the room may be swept meanwhile; never is a seat taken in it.
    EXPECT_FALSE(b->TakeSeatAnywhere(SeatQuery{"30", {}, 0}));
    // 1 (not swept yet) and -1 (already swept) are both right; 2 would mean that a seat was taken.
    EXPECT_NE(Players("ghost-r1"), 2);
    EXPECT_EQ(peek->Strings({"KEYS", "pelmora:ticket:*"}), std::vector<std::string>{});
}

TEST_F(RedisStore, TheTicketsForANodeThatStoppedBeatingGoWithItsRooms) {
    auto b = Node("b");
    const std::string ticket = "0123456789abcdef0123456789abcdef";
    Ghost(*peek, "ghost-r1", ticket);
    // Calling it directly makes the sweep certain to have happened before the checks, whoever did
    // it first.
    b->BeatNow();  // b sweeps what the node that stopped left (if its heartbeat has not already)
    EXPECT_EQ(peek->Integer({"EXISTS", "pelmora:tickets:ghost"}), 0);
    EXPECT_EQ(peek->Integer({"EXISTS", "pelmora:room:ghost-r1"}), 0);
    // PTTL is negative for a missing key or one without an expiry, so a positive value shows that
    // the sweep left the hash and that it will still expire.
    EXPECT_GT(peek->Integer({"PTTL", "pelmora:ticket:" + ticket}), 0) << "its hash expires by itself";
}

// The earlier storm, but with joiners who are sent to the node that holds their room. Each redeems
// its ticket at once, far inside the 20 seconds of its life, so no seat should lapse.
TEST_F(RedisStore, AJoinStormWithTicketsSeatsEveryJoinerOnceWithNoRoomOverFullOrOrphaned) {
    auto a = Node("a");
    auto b = Node("b");
    RedisOpenRoomStore* byNode[] = {a.get(), b.get()};
    constexpr int kThreads = 16;
    constexpr int kJoinersEach = 150;  // 2400 joiners
    std::atomic<int> seated{0}, created{0}, redirected{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            RedisOpenRoomStore& store = *byNode[t % 2];
            for (int i = 0; i < kJoinersEach; ++i) {
                auto seat = store.TakeSeatAnywhere(SeatQuery{"30", {{"level", 0}}, 2});
                if (!seat) {
                    // No seat at either node: the joiner opens a room at its own node and is
                    // seated as its creator.
                    store.Add(Room(store.RoomPrefix() + std::to_string(t) + "-" + std::to_string(i)));
                    ++created;
                    ++seated;
                } else if (seat->ticket.empty()) {
                    ++seated;
                } else {
                    ++redirected;
                    // Room names start with the node's id, so the prefix tells which store must
                    // redeem the ticket.
                    RedisOpenRoomStore& holder = seat->room.rfind("a-", 0) == 0 ? *a : *b;
                    // An empty optional never equals a room name, so a refused ticket and one for
                    // the wrong room both count as refused.
                    if (holder.RedeemTicket(seat->ticket, "30") == seat->room) ++seated;
                    else ++refused;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(seated.load(), kThreads * kJoinersEach);
    // Without this the test could pass with every joiner seated at its own node and no ticket ever
    // used.
    EXPECT_GT(redirected.load(), 0) << "the storm crossed the nodes";
    const Seen seen = Look();
    EXPECT_TRUE(seen.problems.empty()) << seen.problems.size() << " problems, the first: " << seen.problems.front();
    EXPECT_EQ(seen.players, kThreads * kJoinersEach) << "every joiner has exactly one seat";
    EXPECT_EQ(seen.rooms, created.load());
    // The same bound as in the storm without tickets: a room is created only when no seat was
    // free, so at most one per thread is left waiting.
    EXPECT_LE(seen.open, kThreads);
    EXPECT_EQ(peek->Strings({"KEYS", "pelmora:ticket:*"}), std::vector<std::string>{}) << "every ticket redeemed";
}

}  // namespace
}  // namespace pelmora::server
