// The room client against servers that misbehave: garbage and oversize frames, silence, a
// connection that drops in the middle of a session and a server that resends what the client had;
// and what the client acknowledges.
// Each server here is a bare WebSocket server the test scripts (RawWsServer), on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/rooms/NetRoomService.h"
#include "platform/rooms/Protocol.h"
#include "tests/platform/rooms/ClientHarness.h"
#include "tests/platform/rooms/LogLines.h"
#include "tests/platform/rooms/RawWsServer.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::LogLines;
using testing::RawWsConnection;
using testing::RawWsServer;

// The session token the scripted welcome hands out. The resume tests expect the same text back in
// the hello of the second connection. It has to stand above kGarbage, which copies it while the
// globals of this file are initialised in order.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// The frame is numbered 0, as are the resumed and error frames that answer a hello in the scripts
// below. The session's messages that follow count from 1.
std::string WelcomeFrame(const std::string& token = kToken) {
    return protocol::EncodeServer(protocol::Welcome{token, 0, 0}, 0);
}

// The room count serves as a marker: a test picks a number, then waits until CountOfRooms() shows
// it, which tells that this very frame was handled.
std::string CountsFrame(int rooms, std::int64_t seq) {
    return protocol::EncodeServer(protocol::Counts{rooms, 1}, seq);
}

// Player 2 is the sender that RpcFrame names, so the calls relayed in this room come from someone
// who is in it.
protocol::RoomState TwoPlayerRoom() {
    protocol::RoomState room;
    room.name = "r1";
    room.maxPlayers = 2;
    room.master = 1;
    room.players = {{1, "Hana", {}}, {2, "Joon", {}}};
    return room;
}

std::string JoinedFrame(std::int64_t seq) {
    return protocol::EncodeServer(protocol::Joined{TwoPlayerRoom(), 1, {}}, seq);
}

// The argument and the sequence number are separate, but callers pass the same value for both. A
// line such as "rpc 1 PutXyRPC(3) from 2" therefore identifies message 3.
std::string RpcFrame(int n, std::int64_t seq) {
    return protocol::EncodeServer(protocol::RpcRelay{kTableView, "PutXyRPC", {n}, 2}, seq);
}

// Test names from the cases' own names.
struct ByName {
    // A template, so that one functor names the rows of both Garbage and BadSetting. It needs only
    // a member `name` that is valid in a gtest name.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
        return tested.param.name;
    }
};

// Takes the hello and welcomes the client.
bool Welcome(RawWsConnection& c) {
    auto hello = c.Read();
    // The welcome is written only after a hello has been read. False means that the connection
    // ended, the first frame was something else or the write failed, and the scripts then return.
    return hello && hello->find("\"hello\"") != std::string::npos && c.Write(WelcomeFrame());
}

// ---- garbage: every frame the codec refuses, or that makes no sense where it comes, is dropped

struct Garbage {
    const char* name;
    std::string frame;
    // Chooses WriteBinary over Write, so that a frame can be wrong by its WebSocket type alone.
    bool binary = false;
};
// Shown by its name in the test list and in failures.
void PrintTo(const Garbage& c, std::ostream* os) { *os << c.name; }


// Nested(2) gives {"op":"counts","x":[[]]}. The brackets balance at any depth, so the text is deep
// but not cut short.
std::string Nested(int depth) { return "{\"op\":\"counts\",\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}"; }

// NulInside passes its length, 16 bytes, because a string built from the bare literal would end at
// the NUL after "co". BinaryFrame holds a counts message that would be good as text, so its 5
// rooms would show if the client took binary frames. The sequence numbers given here stay far
// below the 100 of the frame that the test sends afterwards.
const std::vector<Garbage> kGarbage = {
    {"NotJson", "{{{ not json"},
    {"Empty", ""},
    {"JsonArray", "[1,2,3]"},
    {"JsonNumber", "17"},
    {"NoOp", "{\"rooms\":3,\"seq\":1}"},
    {"UnknownOp", "{\"op\":\"teleport\",\"seq\":1}"},
    {"OpNotText", "{\"op\":7,\"seq\":1}"},
    {"FieldOfWrongType", "{\"op\":\"counts\",\"rooms\":\"many\",\"players\":1,\"seq\":1}"},
    {"SeqNotANumber", "{\"op\":\"counts\",\"rooms\":1,\"players\":1,\"seq\":\"one\"}"},
    {"NegativeSeq", "{\"op\":\"counts\",\"rooms\":1,\"players\":1,\"seq\":-4}"},
    {"DeeplyNested", Nested(5000)},
    {"TruncatedObject", "{\"op\":\"counts\",\"rooms\":1,"},
    {"NulInside", std::string("{\"op\":\"co\0unts\"}", 16)},
    {"BinaryFrame", "{\"op\":\"counts\",\"rooms\":5,\"players\":1,\"seq\":1}", true},
    // Well formed, but out of place: the client ignores them.
    {"SecondWelcome", protocol::EncodeServer(protocol::Welcome{kToken, 3, 3}, 1)},
    {"PlayerLeftOutsideRoom", protocol::EncodeServer(protocol::PlayerLeft{2}, 1)},
    {"RpcOutsideRoom", protocol::EncodeServer(protocol::RpcRelay{1, "PutXyRPC", {1}, 2}, 1)},
    {"DestroyedOutsideRoom", protocol::EncodeServer(protocol::Destroyed{1000}, 1)},
    {"ResumedUnasked", protocol::EncodeServer(protocol::Resumed{2, TwoPlayerRoom()}, 1)},
    {"MasterChangedOutsideRoom", protocol::EncodeServer(protocol::MasterChanged{5}, 1)},
};

class GarbageTest : public ::testing::TestWithParam<Garbage> {};

TEST_P(GarbageTest, IsDroppedAndTheSessionGoesOn) {
    const Garbage& g = GetParam();
    LogLines log;
    std::atomic<bool> sent{false};
    RawWsServer server([&](RawWsConnection& c, int) {
        if (!Welcome(c)) return;
        if (g.binary ? !c.WriteBinary(g.frame) : !c.Write(g.frame)) return;
        // No garbage row carries 7 rooms, so that count can come only from this frame. Its number,
        // 100, is above those in the garbage, so it can't be taken for a message the client
        // already had.
        c.Write(CountsFrame(7, 100));
        sent = true;
        // No frame the client sends holds this text, so the script stays here and keeps the
        // connection open until it ends. The other scripts wait in the same way.
        c.ReadUntil("never");  // until the test ends
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client.ConnectAndWait());
    // Frames arrive in the order they were sent, so once 7 shows, the client is done with the
    // garbage and the checks below see whatever it caused.
    ASSERT_TRUE(client.Until([&] { return client->CountOfRooms() == 7; })) << "the frame after the garbage never came; log: " << ::testing::PrintToString(log.All());
    EXPECT_TRUE(sent);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->State(), ClientState::ConnectedToMaster);
    EXPECT_FALSE(client->InRoom());
    EXPECT_FALSE(client.HasLine("disconnected"));
    // Compares the whole list, so a callback set off by the garbage, such as a "playerLeft" from
    // outside a room, would fail here.
    EXPECT_EQ(client.AllLines(), std::vector<std::string>{"connected"});
    EXPECT_EQ(server.Connections(), 1) << "garbage must not cost the connection";
    EXPECT_GE(log.Count("Room s"), 1) << "the dropped frame is logged";
}

INSTANTIATE_TEST_SUITE_P(FromServer, GarbageTest, ::testing::ValuesIn(kGarbage),
                         ByName());

TEST(BadServer, FrameLargerThanTheBoundClosesTheConnectionWithoutCrash) {
    RawWsServer server([&](RawWsConnection& c, int index) {
        if (index > 0) return;
        if (!Welcome(c)) return;
        // A valid frame padded past 64 KiB.
        std::string big = "{\"op\":\"counts\",\"rooms\":9,\"players\":1,\"seq\":1,\"pad\":\"" +
                          std::string(protocol::kMaxServerFrame + 10, 'x') + "\"}";
        // The padding alone is 10 bytes longer than the bound, so the frame exceeds it whatever
        // the rest adds. The JSON is otherwise well formed, which leaves size as the only ground
        // for refusing it.
        c.Write(big);
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.Lines("disconnected"), std::vector<std::string>{"disconnected DisconnectByServer"});
    // A count of 9 would mean that the oversize frame had been decoded after all.
    EXPECT_NE(client->CountOfRooms(), 9);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(client->State(), ClientState::Disconnected);
}

TEST(BadServer, TextFrameThatIsNotUtf8ClosesTheConnectionWithoutCrash) {
    RawWsServer server([&](RawWsConnection& c, int) {
        if (!Welcome(c)) return;
        // The bytes ff and fe occur nowhere in UTF-8, and WebSocket requires a text frame to be
        // valid UTF-8. This breaks the transport's own rule, so it costs the connection, unlike
        // the garbage above, which is dropped frame by frame.
        c.Write("{\"op\":\"counts\",\"rooms\":9,\"players\":1,\"seq\":1,\"x\":\"\xff\xfe\"}");
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.AllLines(), (std::vector<std::string>{"connected", "disconnected DisconnectByServer"}));
    EXPECT_EQ(server.Connections(), 1) << "a server that breaks the protocol is not tried again";
}

TEST(BadServer, FrameJustUnderTheBoundIsTaken) {
    RawWsServer server([&](RawWsConnection& c, int) {
        if (!Welcome(c)) return;
        std::string frame = "{\"op\":\"counts\",\"rooms\":9,\"players\":1,\"seq\":1,\"pad\":\"\"}";
        // The frame ends in "" and }, so size() - 2 lies between the two quotes of the empty pad.
        // Without padding it has 54 bytes: the filler goes in at index 52 and is kMaxServerFrame -
        // 54 long, which makes the whole exactly kMaxServerFrame bytes. The bound itself is thus
        // still accepted.
        frame.insert(frame.size() - 2, std::string(protocol::kMaxServerFrame - frame.size(), 'x'));
        c.Write(frame);
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.Until([&] { return client->CountOfRooms() == 9; }));
    EXPECT_TRUE(client->IsConnected());
}

TEST(BadServer, FloodPastWhatTheGameTakesClosesTheConnection) {
    LogLines log;
    // Flags shared by the server's script and the test: `go` releases the flood, and `ended`
    // reports that the client has closed the connection.
    std::atomic<bool> go{false};
    std::atomic<bool> ended{false};
    RawWsServer server([&](RawWsConnection& c, int index) {
        if (index > 0 || !Welcome(c)) return;
        // Once the welcome has been taken: nothing of the flood comes with it.
        for (int i = 0; i < 30000 && !go; ++i) std::this_thread::sleep_for(1ms);
        // The room count equals the sequence number, so the count the client ends up with tells
        // how many frames it took. A failed write means that the connection is already gone.
        for (int seq = 1; seq <= 50; ++seq)
            if (!c.Write(CountsFrame(seq, seq))) break;
        c.ReadUntil("never");  // until the client ends the connection
        ended = true;
    });
    rooms::SocketOptions options;
    // Far below the 50 frames of the flood, so the bound is reached while the game runs no frames.
    options.maxQueued = 10;
    ClientHarness client(server.Address(), "Hana", "30", options);
    ASSERT_TRUE(client.ConnectAndWait());
    // Set only after ConnectAndWait() has returned, when the welcome has left the queue. From here
    // to the wait for "disconnected" the test runs no frame, so nothing is taken out and the
    // counts pile up.
    go = true;
    // The game takes nothing while the server floods, until the client has ended the connection.
    for (int i = 0; i < 30000 && !ended; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(ended) << ::testing::PrintToString(log.All());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.AllLines(), (std::vector<std::string>{"connected", "disconnected DisconnectByServer"}));
    // Counts 1 to 10 fill the queue and the 11th breaks the bound. The queued ones are still
    // handled, so the last count seen is 10.
    EXPECT_EQ(client->CountOfRooms(), 10) << "what was taken before the bound is handled";
    EXPECT_EQ(server.Connections(), 1);
}

TEST(BadServer, NoServerAtTheAddressIsExceptionOnConnect) {
    boost::asio::io_context io;
    std::uint16_t port = 0;
    {
        // A port that was just free: nothing listens on it once the acceptor is gone.
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::address_v4::loopback(), 0});
        // Binding to port 0 lets the system pick a free port. It has to be read here, before the
        // acceptor closes at the end of the block.
        port = a.local_endpoint().port();
    }
    ClientHarness client("127.0.0.1:" + std::to_string(port));
    // True, because the address itself is well formed. The refusal shows only once the attempt has
    // been made, and it is reported from a later frame.
    ASSERT_TRUE(client->Connect());
    EXPECT_EQ(client->State(), ClientState::Connecting);
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.AllLines(), std::vector<std::string>{"disconnected ExceptionOnConnect"});
    EXPECT_EQ(client->State(), ClientState::Disconnected);
}

// Each row has one bad setting, the address or the version, and a good value for the other, so the
// outcome can be put down to that one.
struct BadSetting {
    const char* name;
    std::string address;
    std::string version;
};
// Shown by its name in the test list and in failures.
void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.name; }


class BadSettingTest : public ::testing::TestWithParam<BadSetting> {};

TEST_P(BadSettingTest, IsExceptionOnConnectOnTheNextFrame) {
    ClientHarness client(GetParam().address, "Hana", GetParam().version);
    // False tells the caller at once, yet the callback still comes, one frame later. Code that
    // listens only to OnDisconnected therefore learns of the failure too.
    EXPECT_FALSE(client->Connect());
    EXPECT_TRUE(client.AllLines().empty()) << "nothing is called from inside Connect()";
    // A single frame, not Until(): there is no network to wait for, so the very next Service()
    // must deliver the report.
    client.Frame();
    EXPECT_EQ(client.AllLines(), std::vector<std::string>{"disconnected ExceptionOnConnect"});
    EXPECT_EQ(client->State(), ClientState::Disconnected);
}

INSTANTIATE_TEST_SUITE_P(Settings, BadSettingTest,
                         ::testing::Values(BadSetting{"EmptyAddress", "", "30"},
                                           BadSetting{"PortPastRange", "127.0.0.1:70000", "30"},
                                           BadSetting{"PortZero", "127.0.0.1:0", "30"},
                                           BadSetting{"PathInAddress", "127.0.0.1:7350/rooms", "30"},
                                           BadSetting{"SchemeInAddress", "ws://127.0.0.1:7350", "30"},
                                           BadSetting{"EmptyVersion", "127.0.0.1:7350", ""},
                                           BadSetting{"VersionWithSpace", "127.0.0.1:7350", "3 0"}),
                         ByName());

TEST(BadServer, HelloNeverAnsweredIsExceptionOnConnect) {
    RawWsServer server([&](RawWsConnection& c, int) {
        c.Read();  // the hello, never answered
        // The connection is up and the hello has been read, so the missing welcome is all the
        // client still waits for.
        c.GoSilent();
    });
    rooms::SocketOptions options;
    // Short, so that the wait for the welcome ends long before the 30 seconds UntilLine() allows.
    options.connectTimeout = 300ms;
    ClientHarness client(server.Address(), "Hana", "30", options);
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    // There is no "connected" line, since that takes a welcome. Silence before the welcome is
    // ExceptionOnConnect; after it, as in the Liveness test, it is ServerTimeout.
    EXPECT_EQ(client.AllLines(), std::vector<std::string>{"disconnected ExceptionOnConnect"});
}

TEST(BadServer, CloseFrameFromTheServerIsDisconnectByServer) {
    RawWsServer server([&](RawWsConnection& c, int) {
        if (!Welcome(c)) return;
        // An orderly close, in contrast to the Reset() in the ComingBack test, after which the
        // client connects again and asks to resume.
        c.CloseFrame();
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.Lines("disconnected"), std::vector<std::string>{"disconnected DisconnectByServer"});
    EXPECT_EQ(server.Connections(), 1) << "a closed session is not taken up again";
}

TEST(BadServer, VersionRefusedIsVersionMismatch) {
    RawWsServer server([&](RawWsConnection& c, int) {
        c.Read();
        // Takes the place of the welcome, so the client goes to "disconnected" without ever having
        // been connected. The error's code decides the cause: Protocol becomes VersionMismatch.
        c.Write(protocol::EncodeServer(protocol::Error{protocol::ErrorCode::Protocol, "protocol 1 not spoken"}, 0));
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.AllLines(), std::vector<std::string>{"disconnected VersionMismatch"});
}

// ---- liveness and coming back

// What a second connection said first.
// Frames the server's script has read, for the test's thread.
struct Seen {
    // Guards the list, which the server's script appends to while the test reads it.
    std::mutex mutex;
    // Holds whatever frames the script passes in, not only hellos: the Acks test stores those that
    // follow its message 3.
    std::vector<std::string> hellos;
    void Add(std::string s) {
        std::lock_guard lock(mutex);
        hellos.push_back(std::move(s));
    }
    // Returns a copy made under the lock. A reference would be read after the lock was released,
    // while the script may still be appending.
    std::vector<std::string> Get() {
        std::lock_guard lock(mutex);
        return hellos;
    }
};

protocol::Hello DecodeHello(const std::string& text) {
    auto decoded = protocol::DecodeClient(text);
    auto* frame = std::get_if<protocol::ClientFrame>(&decoded);
    if (!frame || !std::holds_alternative<protocol::Hello>(frame->message)) {
        // ADD_FAILURE records the failure without leaving the function, and the fatal ASSERT
        // macros work only in functions returning void. Hence the default Hello for the caller to
        // go on with.
        ADD_FAILURE() << "not a hello: " << text;
        return {};
    }
    return std::get<protocol::Hello>(frame->message);
}

TEST(Liveness, ServerThatStopsAnsweringPingsIsDroppedAndAskedToResume) {
    Seen seen;
    RawWsServer server([&](RawWsConnection& c, int index) {
        if (index == 0) {
            if (!Welcome(c)) return;
            c.Write(CountsFrame(4, 1));
            c.Write(CountsFrame(5, 2));
            // The connection isn't closed, so only the unanswered pings can tell the client that
            // the server is gone.
            c.GoSilent();  // pings go unanswered from here
            return;
        }
        // The second connection, which the client opens by itself: the test calls Connect() only
        // once.
        auto hello = c.Read();
        if (!hello) return;
        seen.Add(*hello);
        // Refusing the resume ends the session for good. The client then reports why it lost the
        // first connection, ServerTimeout, and not this refusal.
        c.Write(protocol::EncodeServer(protocol::Error{protocol::ErrorCode::Resume, "no such session"}, 0));
        c.ReadUntil("never");
    });
    rooms::SocketOptions options;
    // Short, so that the silence is noticed quickly.
    options.pingInterval = 100ms;
    ClientHarness client(server.Address(), "Hana", "30", options);
    ASSERT_TRUE(client.ConnectAndWait());
    // Waits for the second count, so that message 2 has been handled before the client drops the
    // connection. The sequence number checked in the hello below depends on it.
    ASSERT_TRUE(client.Until([&] { return client->CountOfRooms() == 5; }));
    ASSERT_TRUE(client.UntilLine("disconnected"));
    EXPECT_EQ(client.AllLines(), (std::vector<std::string>{"connected", "disconnected ServerTimeout"}));
    // The script stores the hello before it writes the refusal, so by the time "disconnected"
    // appears the hello is there. One entry means the client asked to resume once.
    ASSERT_EQ(seen.Get().size(), 1u);
    protocol::Hello hello = DecodeHello(seen.Get()[0]);
    ASSERT_TRUE(hello.resume.has_value());
    EXPECT_EQ(hello.resume->token, kToken);
    EXPECT_EQ(hello.resume->seq, 2);
    EXPECT_EQ(hello.version, "30");
    EXPECT_EQ(hello.nickname, "Hana");
    const auto& states = client.StatesSeen();
    // The harness samples the state after every frame, so Reconnecting is found here although the
    // game got no callback for it.
    EXPECT_NE(std::find(states.begin(), states.end(), ClientState::Reconnecting), states.end());
    EXPECT_EQ(states.back(), ClientState::Disconnected);
}

TEST(ComingBack, MessagesTheServerResendsAreHandledOnceAndInOrder) {
    Seen seen;
    RawWsServer server([&](RawWsConnection& c, int index) {
        if (index == 0) {
            if (!Welcome(c)) return;
            c.Write(JoinedFrame(1));
            c.Write(RpcFrame(2, 2));
            c.Write(RpcFrame(3, 3));
            c.ReadUntil("\"ack\"");  // the client has handled them
            // Drops the connection with no close frame, which the client treats as a lost
            // connection to be taken up again, not as the end of the session.
            c.Reset();
            return;
        }
        auto hello = c.Read();
        if (!hello) return;
        seen.Add(*hello);
        // Answers the hello in place of a welcome and, like one, carries number 0. The resent
        // messages after it keep their own numbers, by which the client can tell which it already
        // had.
        protocol::Resumed resumed{1, TwoPlayerRoom()};
        c.Write(protocol::EncodeServer(resumed, 0));
        // More than the client missed: it had 2 and 3 already.
        for (int seq = 2; seq <= 6; ++seq) c.Write(RpcFrame(seq, seq));
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    // Set before connecting, so that the handler is in place when the first relayed call arrives
    // right behind the joined frame.
    client.Receive(kTableView);
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.UntilLine("rpc 1 PutXyRPC(3)"));
    ASSERT_TRUE(client.UntilLine("rpc 1 PutXyRPC(6)"));
    // Messages 2 and 3 went out on both connections but have one line each, followed by 4, 5 and
    // 6, which only the second connection brought.
    EXPECT_EQ(client.Lines("rpc"), (std::vector<std::string>{
                                       "rpc 1 PutXyRPC(2) from 2", "rpc 1 PutXyRPC(3) from 2", "rpc 1 PutXyRPC(4) from 2",
                                       "rpc 1 PutXyRPC(5) from 2", "rpc 1 PutXyRPC(6) from 2"}));
    EXPECT_EQ(client.AllLines().front(), "connected");
    EXPECT_EQ(client.CountLines("joined"), 1) << "the game notices nothing of the drop";
    EXPECT_FALSE(client.HasLine("disconnected"));
    EXPECT_FALSE(client.HasLine("leftRoom"));
    EXPECT_TRUE(client->InRoom());
    EXPECT_EQ(client->State(), ClientState::Joined);
    ASSERT_EQ(seen.Get().size(), 1u);
    protocol::Hello hello = DecodeHello(seen.Get()[0]);
    ASSERT_TRUE(hello.resume.has_value());
    EXPECT_EQ(hello.resume->token, kToken);
    // The highest number handled before the drop, which tells the server where to go on from.
    EXPECT_EQ(hello.resume->seq, 3);
}

TEST(Acks, AFrameTheClientSendsCarriesWhatItHasHandledInsteadOfAnAckOfItsOwn) {
    Seen seen;
    RawWsServer server([&](RawWsConnection& c, int index) {
        if (index != 0 || !Welcome(c)) return;
        c.Write(JoinedFrame(1));
        c.Write(RpcFrame(2, 2));
        // The client acknowledges those at once; an ack of its own is then not due for a second.
        if (!c.ReadUntil("\"op\":\"ack\"")) return;
        c.Write(RpcFrame(3, 3));
        while (auto frame = c.Read()) {
            seen.Add(*frame);
            // "Back" is the method the test calls below. Each frame up to and including that call
            // is stored, so a separate ack sent before it would be stored too.
            if (frame->find("Back") != std::string::npos) break;
        }
        c.ReadUntil("never");
    });
    ClientHarness client(server.Address());
    client.Receive(kTableView);
    ASSERT_TRUE(client.ConnectAndWait());
    ASSERT_TRUE(client.UntilLine("rpc 1 PutXyRPC(3)"));
    // Made only after the line for message 3 has appeared, so 3 counts as handled when the request
    // goes out.
    client->Rpc(kTableView, "Back", RpcTarget::Others, {1});
    ASSERT_TRUE(client.Until([&] { return !seen.Get().empty(); }));
    const std::vector<std::string> frames = seen.Get();
    // Had the client acknowledged message 3 on its own, that ack would have come first and stood
    // at index 0, where the checks below expect the call.
    ASSERT_EQ(frames.size(), 1u) << "the call is the first frame after message 3: " << frames.back();
    auto decoded = protocol::DecodeClient(frames[0]);
    ASSERT_TRUE(std::holds_alternative<protocol::ClientFrame>(decoded)) << frames[0];
    const auto& frame = std::get<protocol::ClientFrame>(decoded);
    EXPECT_TRUE(std::holds_alternative<protocol::RpcRequest>(frame.message)) << frames[0];
    // The call carries the number of the last message handled, 3, so no ack frame is needed for
    // it.
    EXPECT_EQ(frame.ack, std::optional<std::int64_t>(3)) << frames[0];
}

}  // namespace
}  // namespace pelmora
