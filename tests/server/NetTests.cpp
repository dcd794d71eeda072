// The room server on real sockets (127.0.0.1, port 0) with our own test client.
#include <gtest/gtest.h>

#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <functional>
#include <thread>

#include "server/RoomServer.h"
#include "tests/server/support/TestClient.h"

namespace pelmora::server {
namespace {

using namespace protocol;
using namespace std::chrono_literals;
using testing::kWait;
using testing::TestClient;

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Waits for a condition the server reaches on its own thread; false when it did not in time.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = kWait) {
    // The deadline is fixed once, on the steady clock, so a change of the system time can neither
    // cut the wait short nor stretch it.
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        // The time is looked at only after a failed try, so the condition runs at least once, and
        // one that holds at the start returns true without a sleep.
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One blocking request on a connection of its own, which ends when the stream leaves scope. The
// io_context is not run because every call here is synchronous. A failed connect, write or read
// throws and so fails the calling test.
HttpAnswer Get(std::uint16_t port, const std::string& target) {
    net::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // Beast writes HTTP/1.1 as 11, and that version of HTTP requires the Host field set below.
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return HttpAnswer{static_cast<int>(response.result_int()), response.body()};
}

// Each test gets a fresh server on a port the system picked. The options are read when StartServer
// builds the server, so a derived fixture must change them before it calls Net::SetUp.
class Net : public ::testing::Test {
protected:
    ServerOptions options;
    std::unique_ptr<RoomServer> server;
    std::uint16_t port = 0;

    void StartServer() {
        server = std::make_unique<RoomServer>(options);
        port = server->Start("127.0.0.1", 0);
        // A fatal failure here leaves only this helper, but as it happens during SetUp, gtest then
        // skips the test body.
        ASSERT_NE(port, 0);
    }
    void SetUp() override { StartServer(); }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the server may not exist. The clients a test
        // body made are gone by now, while those NetHeld keeps as members are still there.
        if (server) server->Stop();
    }

    // A client that said hello and is in a room: the creator of one, or a joiner of it.
    std::unique_ptr<TestClient> Creator(const std::string& nickname, int maxPlayers = 2) {
        // Waiting for Joined means the room exists on the server when this returns. A Joiner asks
        // for level 0 and 2 players, so it finds this room only with the default maxPlayers: a
        // room made for 3 would not match.
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(CreateRoom{maxPlayers, {{"level", 0}}, {"level"}});
        EXPECT_TRUE(c->Await<Joined>());
        return c;
    }
    std::unique_ptr<TestClient> Joiner(const std::string& nickname) {
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(JoinRandom{{{"level", 0}}, 2});
        auto joined = c->Await<Joined>();
        // EXPECT and not ASSERT, because gtest's fatal checks can't be used in a function that
        // returns a value.
        EXPECT_TRUE(joined) << nickname << " did not get in";
        return c;
    }
};

TEST_F(Net, TwoClientsMeetAndRelayCallsInOrderWithTheServersStamp) {
    auto a = Creator("Hana");
    auto b = Joiner("Joon");
    // Calls sent before the second player is seated would have no one to go to, so the test waits
    // until the server has announced it.
    ASSERT_TRUE(a->Await<PlayerEntered>());
    // Short calls and long ones (up to 3,000 bytes: the server reads them a piece at a time), back
    // to back, each arrives whole.
    auto args = [](int i) {
        // The leading number marks the call and the three texts differ in length and letter, so a
        // lost, mixed or cut call shows up in the comparison. Call 0 carries 0, an empty text, 37
        // times 'b' and 74 times 'c'.
        std::vector<RpcArg> out{i};
        for (int k = 0; k < 3; ++k)
            out.emplace_back(std::string(static_cast<std::size_t>((i + k) * 37 % kMaxArgText),
                                         static_cast<char>('a' + (i + k) % 26)));
        return out;
    };
    for (int i = 0; i < 80; ++i) a->Send(RpcRequest{1, "PutXyRPC", RpcTarget::Others, args(i)});
    for (int i = 0; i < 80; ++i) {
        auto call = b->Await<RpcRelay>();
        ASSERT_TRUE(call) << i;
        // The last 1 is the sender's actor number. The request doesn't carry it; the server adds
        // it.
        EXPECT_EQ(*call, (RpcRelay{1, "PutXyRPC", args(i), 1}));
    }
    // A sender of "all" gets its own copy back through the server, in order with the rest.
    b->Send(EventRequest{7, RpcTarget::All, {1}});
    b->Send(RpcRequest{1, "After", RpcTarget::All, {}});
    // Both clients must see the same two messages stamped with 2, the joiner's actor number, the
    // event before the call as they were sent.
    for (TestClient* c : {a.get(), b.get()}) {
        EXPECT_EQ(c->Await<EventRelay>(), (EventRelay{7, {1}, 2}));
        EXPECT_EQ(c->Await<RpcRelay>(), (RpcRelay{1, "After", {}, 2}));
    }
    // 80 calls to the others, one event and one call to all make 82: a message counts once,
    // however many players receive it.
    EXPECT_TRUE(Eventually([&] { return server->Stats().relayed.load() == 82; }));
}

TEST_F(Net, TwoSimultaneousJoinersOfOneSeatNeverBothGetItAndNoRoomIsLeftBehind) {
    // Which joiner wins depends on timing, so the race is run many times. Each round needs an
    // empty server to start from, or its counts would be off.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto host = Creator("Host");
        TestClient b(port), c(port);
        // Both hellos are finished first, so that only the two join requests race.
        b.Start("B");
        c.Start("C");
        b.Send(JoinRandom{{{"level", 0}}, 2});
        c.Send(JoinRandom{{{"level", 0}}, 2});
        int joined = 0, failed = 0;
        for (TestClient* x : {&b, &c}) {
            // Next takes the very next frame, whatever it is, so a surprise message fails the test
            // where Await could pass over it.
            auto frame = x->Next();
            ASSERT_TRUE(frame);
            if (std::holds_alternative<Joined>(frame->message)) {
                ++joined;
                EXPECT_EQ(std::get<Joined>(frame->message).room.players.size(), 2u);
            } else if (std::holds_alternative<JoinRandomFailed>(frame->message)) {
                ++failed;
                // The loser does what a client without a match does and opens its own room, which
                // makes the two rooms counted below.
                x->Send(CreateRoom{2, {{"level", 0}}, {"level"}});
                ASSERT_TRUE(x->Await<Joined>());
            } else {
                ADD_FAILURE() << "unexpected " << OpName(frame->message);
            }
        }
        EXPECT_EQ(joined, 1);
        EXPECT_EQ(failed, 1);
        EXPECT_TRUE(Eventually([&] { return server->Stats().rooms.load() == 2; }));
        host->Close();
        b.Close();
        c.Close();
        // A room or session left over from this round could answer or be counted in the next one,
        // so the test ends at the first that stays.
        ASSERT_TRUE(Eventually([&] { return server->Stats().rooms.load() == 0 && server->Stats().sessions.load() == 0; }))
            << "an empty room stayed";
    }
}

TEST_F(Net, ACloseReachesThePeerAsPlayerLeft) {
    auto a = Creator("Hana");
    auto b = Joiner("Joon");
    ASSERT_TRUE(a->Await<PlayerEntered>());
    const auto before = std::chrono::steady_clock::now();
    // A proper close gives the seat up, unlike the Drop of the NetHeld tests, after which the seat
    // is held.
    b->Close();
    auto left = a->Await<PlayerLeft>();
    const auto took = std::chrono::steady_clock::now() - before;
    ASSERT_TRUE(left);
    // Hana created the room and is actor 1, so the joiner is actor 2.
    EXPECT_EQ(left->actor, 2);
    // How long it took is a measurement, not a pass mark (the machine may be loaded).
    RecordProperty("player_left_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_EQ(b->CloseCode(), kCloseNormal) << "the server answers the client's close with its own";
}

TEST_F(Net, ByeLeavesAndTheServerClosesNormally) {
    auto a = Creator("Hana");
    auto b = Joiner("Joon");
    // The client only says goodbye here; closing the connection is left to the server, which is
    // why the test waits for it before it reads the code.
    b->Send(Bye{});
    EXPECT_EQ(a->Await<PlayerLeft>(), (PlayerLeft{2}));
    ASSERT_TRUE(b->WaitClosed());
    EXPECT_EQ(b->CloseCode(), kCloseNormal);
}

// Starts every test with Hana as actor 1 and Joon as actor 2 in one room, and keeps what Joon
// needs to come back after a lost connection.
class NetHeld : public Net {
protected:
    std::unique_ptr<TestClient> a, b;
    // Comes with the answer to the first hello; ResumeB shows it, or a spoiled one, to claim the
    // seat.
    std::string tokenB;

    void SetUp() override {
        Net::SetUp();
        a = Creator("Hana");
        b = std::make_unique<TestClient>(port);
        tokenB = b->Start("Joon").token;
        b->Send(JoinRandom{{}, 2});
        ASSERT_TRUE(b->Await<Joined>());
        // Taking this frame now leaves the creator's queue empty, so a later Next on it sees only
        // what the test itself caused.
        ASSERT_TRUE(a->Await<PlayerEntered>());
    }
    // Says hello on a new connection, with the token and the number of the last frame that was
    // handled. The answer goes into last, be it Resumed or Error, and the test decides which one
    // is right.
    std::unique_ptr<TestClient> ResumeB(std::int64_t seq, const std::string& token) {
        auto b2 = std::make_unique<TestClient>(port);
        auto answer = b2->Hello("Joon", "30", Resume{token, seq});
        EXPECT_TRUE(answer);
        if (answer) last = *answer;
        return b2;
    }
    ServerFrame last;
};

TEST_F(NetHeld, ADroppedConnectionKeepsItsSeatAndAResumeGetsEverythingMissedOnceInOrder) {
    // Must be read before the drop: it tells the server on resume where the missed frames begin.
    const std::int64_t handled = b->LastSeq();
    b->Drop();
    // The calls below must be sent while the seat is held, so the server has to notice the lost
    // connection first.
    ASSERT_TRUE(Eventually([&] { return server->Stats().heldSessions.load() == 1; }));
    for (int i = 0; i < 5; ++i) a->Send(RpcRequest{1, "Move", RpcTarget::Others, {i}});
    // The room's answer to a request that comes after the calls: they are all handled by then.
    a->Send(CountsRequest{});
    ASSERT_TRUE(a->Await<Counts>());

    auto b2 = ResumeB(handled, tokenB);
    ASSERT_TRUE(std::holds_alternative<Resumed>(last.message));
    EXPECT_EQ(std::get<Resumed>(last.message).actor, 2);
    for (int i = 0; i < 5; ++i) {
        auto frame = b2->Next();
        ASSERT_TRUE(frame) << i;
        // Numbering goes on without a gap across the two connections: if 4 was the last frame
        // handled, the five calls arrive as 5 to 9.
        EXPECT_EQ(frame->seq, handled + 1 + i);
        EXPECT_EQ(frame->message, (ServerMessage{RpcRelay{1, "Move", {i}, 1}}));
    }
    // Nothing more than that, and the peer never saw the player leave.
    b2->Send(RpcRequest{1, "Back", RpcTarget::All, {}});
    // Its own call comes back right behind the fifth missed one, so a frame sent twice would turn
    // up here instead.
    auto mine = b2->Next();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->message, (ServerMessage{RpcRelay{1, "Back", {}, 2}})) << "a message was given twice";
    auto seen = a->Next();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->message, (ServerMessage{RpcRelay{1, "Back", {}, 2}}));
    // Skipped holds the frames passed over while waiting for Counts; with the Next above, that
    // covers the whole time of the absence.
    for (const auto& f : a->Skipped()) EXPECT_FALSE(std::holds_alternative<PlayerLeft>(f.message));
    EXPECT_TRUE(Eventually([&] { return server->Stats().resumedSessions.load() == 1; }));
}

TEST_F(NetHeld, AWrongOrMissingTokenNeverDisturbsTheHeldSeat) {
    const std::int64_t handled = b->LastSeq();
    b->Drop();
    ASSERT_TRUE(Eventually([&] { return server->Stats().heldSessions.load() == 1; }));
    std::string wrong = tokenB;
    // Changes the first character to one that surely differs: an 'a' becomes 'b', anything else
    // becomes 'a'.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // A token of the right length with one wrong character, an empty one, and the right one cut to
    // 31 characters: all get the same error.
    for (const std::string& token : {wrong, std::string(), tokenB.substr(0, 31)}) {
        auto intruder = ResumeB(handled, token);
        ASSERT_TRUE(std::holds_alternative<Error>(last.message)) << OpName(last.message);
        EXPECT_EQ(std::get<Error>(last.message).code, ErrorCode::Resume);
    }
    // The right token still works after three refusals, so a failed try neither uses up the held
    // seat nor frees it.
    auto b2 = ResumeB(handled, tokenB);
    ASSERT_TRUE(std::holds_alternative<Resumed>(last.message));
    EXPECT_EQ(std::get<Resumed>(last.message).actor, 2);
    b2->Send(RpcRequest{1, "Back", RpcTarget::Others, {}});
    auto seen = a->Next();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->message, (ServerMessage{RpcRelay{1, "Back", {}, 2}}));
}

class NetShortGrace : public NetHeld {
protected:
    void SetUp() override {
        // Has to be set before NetHeld::SetUp, which starts the server with these options. It is
        // short so that the grace runs out within the test's wait.
        options.hub.grace = 300ms;
        NetHeld::SetUp();
    }
};

TEST_F(NetShortGrace, AfterTheGraceThePeerGetsPlayerLeft) {
    b->Drop();
    EXPECT_EQ(a->Await<PlayerLeft>(), (PlayerLeft{2}));
    // Only Hana is left: the session whose grace ran out is removed, not just unseated.
    EXPECT_TRUE(Eventually([&] { return server->Stats().sessions.load() == 1; }));
    // And a resume now finds nothing.
    auto b2 = ResumeB(0, tokenB);
    ASSERT_TRUE(std::holds_alternative<Error>(last.message));
    EXPECT_EQ(std::get<Error>(last.message).code, ErrorCode::Resume);
}

class NetPings : public Net {
protected:
    void SetUp() override {
        // A short interval lets missed pongs add up quickly, and the longer grace keeps the drop
        // and the loss of the seat apart in time.
        options.pingInterval = 100ms;
        options.hub.grace = 500ms;
        Net::SetUp();
    }
};

TEST_F(NetPings, APeerThatAnswersNoPingsIsDroppedAndHeldThenGivenUp) {
    auto a = Creator("Hana");
    // A client that reads nothing after its seat: it answers no ping.
    net::io_context io;
    // Beast answers pings only while a read is in progress, so a bare stream that is not read from
    // stays mute without any further trick.
    beast::websocket::stream<net::ip::tcp::socket> silent(io);
    silent.next_layer().connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    silent.handshake("127.0.0.1", "/rooms");
    silent.write(net::buffer(EncodeClient(protocol::Hello{1, "30", "Mute", std::nullopt})));
    silent.write(net::buffer(EncodeClient(JoinRandom{})));
    // The silent client can't read its own Joined, so the creator's news is how the test learns
    // that it is seated.
    ASSERT_TRUE(a->Await<PlayerEntered>());
    // Dropped (its seat held for the grace), not closed: the peer hears of it only after the grace.
    ASSERT_TRUE(Eventually([&] { return server->Stats().droppedSessions.load() == 1; }));
    EXPECT_EQ(a->Await<PlayerLeft>(), (PlayerLeft{2}));
    for (const auto& f : a->Skipped()) EXPECT_FALSE(std::holds_alternative<PlayerLeft>(f.message));
    EXPECT_TRUE(Eventually([&] { return server->Stats().sessions.load() == 1; }))
        << "the client that answers its pings is still there";
    a->Send(CountsRequest{});
    // One room with one player: the creator kept its seat all along and still gets answers.
    EXPECT_EQ(a->Await<Counts>(), (Counts{1, 1}));
}

TEST_F(NetPings, APeerThatKeepsTalkingNeedsNoPongsAndIsDroppedOnceItFallsSilent) {
    auto a = Creator("Hana");
    // A client that never reads, so it answers no ping, but sends a message every 30 ms.
    net::io_context io;
    beast::websocket::stream<net::ip::tcp::socket> talker(io);
    talker.next_layer().connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    talker.handshake("127.0.0.1", "/rooms");
    talker.write(net::buffer(EncodeClient(protocol::Hello{1, "30", "Talker", std::nullopt})));
    talker.write(net::buffer(EncodeClient(JoinRandom{})));
    ASSERT_TRUE(a->Await<PlayerEntered>());
    // Ten ping intervals: three pongs missed in a row would have dropped it three times over.
    for (int i = 0; i < 34; ++i) {
        // Sent to the others only, so no relayed calls pile up on the connection this client
        // doesn't read.
        talker.write(net::buffer(EncodeClient(RpcRequest{1, "Move", RpcTarget::Others, {i}})));
        std::this_thread::sleep_for(30ms);
    }
    // The last message is only about 30 ms old here, well within one ping interval.
    EXPECT_EQ(server->Stats().droppedSessions.load(), 0) << "dropped while it was talking";
    // Silent from now on: pinged, no pong, dropped.
    EXPECT_TRUE(Eventually([&] { return server->Stats().droppedSessions.load() == 1; }));
}

class NetHelloDeadline : public Net {
protected:
    void SetUp() override {
        // Six ping intervals fit into the hello deadline, so the connection lives through several
        // pings before it is closed for its missing hello.
        options.pingInterval = 50ms;
        options.helloTimeout = 300ms;
        Net::SetUp();
    }
};

TEST_F(NetHelloDeadline, AConnectionThatSaysNoHelloIsClosedAndOneThatDidStays) {
    TestClient talker(port);
    talker.Start("Hana");
    // Connecting is all this client does; the time for its hello starts to run.
    TestClient mute(port);
    ASSERT_TRUE(mute.WaitClosed());
    EXPECT_EQ(mute.CloseCode(), kClosePolicy);
    talker.Send(CountsRequest{});
    // No rooms and one player: the closed connection isn't counted.
    EXPECT_EQ(talker.Await<Counts>(), (Counts{0, 1}));
}

TEST_F(Net, AFrameOverTheLimitIsRefusedWith1009AndOthersGoOn) {
    auto a = Creator("Hana");
    auto b = Joiner("Joon");
    TestClient big(port);
    big.Start("Big");
    // Exactly at the limit is a frame like any other.
    std::string atLimit = R"({"op":"counts","pad":")";
    // The opening is 22 characters and the ending 2, so kMaxClientFrame minus 24 fillers make the
    // frame exactly as long as the limit. The size is read before the text is appended.
    atLimit += std::string(kMaxClientFrame - atLimit.size() - 2, 'p') + "\"}";
    ASSERT_EQ(atLimit.size(), kMaxClientFrame);
    big.SendText(atLimit);
    EXPECT_TRUE(big.Await<Counts>());
    // One byte over is enough, and it is the length that decides, not the content.
    big.SendText(std::string(kMaxClientFrame + 1, ' '));
    ASSERT_TRUE(big.WaitClosed());
    EXPECT_EQ(big.CloseCode(), kCloseTooBig);
    // Refused and ended, not held for a comeback.
    EXPECT_TRUE(Eventually([&] {
        // The two sessions left are Hana and Joon.
        return server->Stats().refusedFrames.load() == 1 && server->Stats().sessions.load() == 2 &&
               server->Stats().heldSessions.load() == 0;
    }));
    a->Send(RpcRequest{1, "Still", RpcTarget::Others, {}});
    EXPECT_EQ(b->Await<RpcRelay>(), (RpcRelay{1, "Still", {}, 1}));
}

TEST_F(Net, HealthAndMetricsAnswerOnTheSamePort) {
    auto a = Creator("Hana");
    const HttpAnswer health = Get(port, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    const HttpAnswer metrics = Get(port, "/metrics");
    EXPECT_EQ(metrics.status, 200);
    // The newline closes each value, so that 1 can't match a 10. One connection is counted while
    // this very request is being answered, so plain HTTP requests are not in that number.
    for (const char* line : {"pelmora_sessions 1\n", "pelmora_rooms 1\n", "pelmora_connections 1\n",
                             "# TYPE pelmora_relayed_messages_total counter\n", "pelmora_refused_frames_total 0\n",
                             "pelmora_dropped_sessions_total 0\n", "pelmora_resumed_sessions_total 0\n"})
        EXPECT_NE(metrics.body.find(line), std::string::npos) << line << " not in\n" << metrics.body;
    EXPECT_EQ(Get(port, "/nothing").status, 404);
    // Rooms are served on one path; the handshake on another fails, which the client's constructor
    // reports by throwing.
    EXPECT_THROW(TestClient(port, "/elsewhere"), std::exception);
}

TEST_F(Net, StoppingClosesEveryClientWithACloseFrame) {
    auto a = Creator("Hana");
    auto b = Joiner("Joon");
    server->Stop();
    for (TestClient* c : {a.get(), b.get()}) {
        ASSERT_TRUE(c->WaitClosed());
        EXPECT_EQ(c->CloseCode(), kCloseGoingAway);
    }
    EXPECT_FALSE(server->Running());
    // It starts again, afresh.
    port = server->Start("127.0.0.1", 0);
    TestClient c(port);
    // The new client counts only itself, so no session of the first run was carried over.
    EXPECT_EQ(c.Start("Again").players, 1);
}

TEST(NetStart, APortInUseIsAnError) {
    RoomServer first, second;
    const std::uint16_t port = first.Start("127.0.0.1", 0);
    // The first server still holds the port, so the second fails to bind. Starting a server that
    // already runs is a different error, a misuse by the caller.
    EXPECT_THROW(second.Start("127.0.0.1", port), std::system_error);
    EXPECT_THROW(first.Start("127.0.0.1", 0), std::logic_error);
}

}  // namespace
}  // namespace pelmora::server
