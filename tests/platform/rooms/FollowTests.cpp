// The room client told by its server that its seat is in a room another node holds (a redirect):
// it follows there with one join seen by the game, falls back to a join at random there when the
// ticket is refused, and stays with its first server when the other node cannot be reached. The
// first server is a bare WebSocket server the test scripts (RawWsServer); the node followed to is
// our room server, in-process. All on 127.0.0.1.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "platform/rooms/NetRoomService.h"
#include "platform/rooms/Protocol.h"
#include "tests/platform/rooms/ClientHarness.h"
#include "tests/platform/rooms/CutProxy.h"
#include "tests/platform/rooms/LiveServer.h"
#include "tests/platform/rooms/LogLines.h"
#include "tests/platform/rooms/RawWsServer.h"

namespace pelmora {
namespace {

using testing::ClientHarness;
using testing::CutProxy;
using testing::LiveServer;
using testing::LogLines;
using testing::RawWsConnection;
using testing::RawWsServer;

const std::string kTicket = "0123456789abcdef0123456789abcdef";

std::string RidOf(const std::string& frame) {
    auto decoded = protocol::DecodeClient(frame);
    const auto* f = std::get_if<protocol::ClientFrame>(&decoded);
    return f && f->rid ? std::to_string(*f->rid) : std::string();
}

// A port nothing listens on now.
std::uint16_t ClosedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

// A first node that welcomes the client and answers its join with a redirect to `to`.
struct FirstNode {
    explicit FirstNode(std::string to)
        : target(std::move(to)), server([this](RawWsConnection& c, int) {
              auto hello = c.Read();
              if (!hello || !c.Write(protocol::EncodeServer(protocol::Welcome{kTicket, 1, 1}, 0))) return;
              auto join = c.ReadUntil("\"joinRandom\"");
              if (!join) return;
              followed = join->find("\"follow\":true") != std::string::npos;
              const std::string rid = RidOf(*join);
              protocol::Redirect r{target, kTicket, "b-r1"};
              c.Write(protocol::EncodeServer(r, 1, rid.empty() ? std::nullopt : std::optional<std::int64_t>(std::stoll(rid))));
              // What comes next: a bye once the client is on the other node, or nothing.
              for (;;) {
                  auto frame = c.Read();
                  if (!frame) return;
                  if (frame->find("\"bye\"") != std::string::npos) saidBye = true;
                  if (frame->find("\"createRoom\"") != std::string::npos) created = true;
                  if (frame->find("\"counts\"") != std::string::npos)
                      c.Write(protocol::EncodeServer(protocol::Counts{42, 7}, 2));
              }
          }) {}
    std::string target;
    std::atomic<bool> followed{false};
    std::atomic<bool> saidBye{false};
    std::atomic<bool> created{false};
    RawWsServer server;
};

class Follow : public ::testing::Test {
protected:
    void TearDown() override {
        if (!HasFailure()) return;
        for (const auto& line : log_.All()) std::cerr << "  log: " << line << "\n";
    }
    LogLines log_;
};

TEST_F(Follow, ATicketRefusedThereJoinsAtRandomThereAndTheGameSeesOneJoinAndNoLeave) {
    LiveServer node;  // holds Hana's room; it knows no ticket (one node alone)
    ClientHarness hana(node.Address(), "Hana");
    ASSERT_TRUE(hana.ConnectAndWait());
    hana->CreateRoom(2, {{"level", 0}}, {"level"});
    ASSERT_TRUE(hana.UntilLine("joined 1"));

    FirstNode first(node.Address());
    ClientHarness mina(first.server.Address(), "Mina");
    mina->SetLocalPlayerProperties({{"team", 2}});
    ASSERT_TRUE(mina.ConnectAndWait());
    mina->JoinRandomRoom({{"level", 0}}, 2);
    ASSERT_TRUE(mina.Until([&] {
        hana.Frame();
        return mina.HasLine("joined") && hana.HasLine("entered 2 Mina");
    }));
    EXPECT_TRUE(first.followed) << "the client says it can follow";
    EXPECT_EQ(mina.Lines("joined"), std::vector<std::string>{"joined 2"});
    EXPECT_EQ(mina.CountLines("connected"), 1);
    EXPECT_EQ(mina.CountLines("leftRoom"), 0);
    EXPECT_EQ(mina.CountLines("joinRandomFailed"), 0);
    EXPECT_EQ(mina.CountLines("disconnected"), 0);
    EXPECT_EQ(mina->State(), ClientState::Joined);
    ASSERT_TRUE(mina->CurrentRoom());
    EXPECT_EQ(mina->CurrentRoom()->name, "r1");
    auto seen = hana->PlayerByActor(2);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->props, (Properties{{"team", 2}})) << "what she had set came with her";
    EXPECT_TRUE(mina.Until([&] { return first.saidBye.load(); })) << "the first node is left with a bye";
    // The room works both ways from the node followed to.
    mina.Receive(kTableView);
    hana.Receive(kTableView);
    hana->Rpc(kTableView, "PutXyRPC", RpcTarget::Others, {17});
    mina->Rpc(kTableView, "PutXyRPC", RpcTarget::Others, {18});
    EXPECT_TRUE(mina.Until([&] {
        hana.Frame();
        return mina.HasLine("rpc 1 PutXyRPC(17) from 1") && hana.HasLine("rpc 1 PutXyRPC(18) from 2");
    }));
    EXPECT_EQ(mina.Misplaced(), 0);
}

TEST_F(Follow, ANodeThatCannotBeReachedFailsTheJoinAndTheFirstSessionGoesOn) {
    FirstNode first("127.0.0.1:" + std::to_string(ClosedPort()));
    ClientHarness mina(first.server.Address(), "Mina");
    ASSERT_TRUE(mina.ConnectAndWait());
    mina->JoinRandomRoom({}, 2);
    ASSERT_TRUE(mina.UntilLine("joinRandomFailed"));
    EXPECT_EQ(mina.Lines("joinRandomFailed"),
              std::vector<std::string>{"joinRandomFailed -1 the node that holds the room cannot be reached"});
    EXPECT_EQ(mina->State(), ClientState::ConnectedToMaster);
    EXPECT_TRUE(mina->IsConnected());
    mina->RefreshCounts();
    EXPECT_TRUE(mina.Until([&] { return mina->CountOfRooms() == 42; })) << "still the first node's session";
    EXPECT_FALSE(first.saidBye);
    EXPECT_EQ(mina.CountLines("disconnected"), 0);
}

TEST_F(Follow, ARoomOfTheGamesOwnWhileFollowingTakesThePlaceOfTheRedirect) {
    // The node followed to takes the connection and never answers the hello.
    std::atomic<bool> helloCame{false}, ended{false};
    RawWsServer silent([&](RawWsConnection& c, int) {
        if (c.Read()) helloCame = true;
        while (c.Read()) {
        }
        ended = true;
    });
    FirstNode first(silent.Address());
    ClientHarness mina(first.server.Address(), "Mina");
    ASSERT_TRUE(mina.ConnectAndWait());
    mina->JoinRandomRoom({}, 2);
    ASSERT_TRUE(mina.Until([&] { return helloCame.load(); }));
    mina->CreateRoom(2, {{"level", 0}}, {"level"});
    EXPECT_TRUE(mina.Until([&] { return ended.load() && first.created.load(); }))
        << "the half-made session goes, and the room is asked of the first node";
    EXPECT_FALSE(first.saidBye);
    EXPECT_EQ(mina.CountLines("joined"), 0);
    EXPECT_TRUE(mina->IsConnected());
}

TEST_F(Follow, AFirstConnectionThatDropsWhileFollowingLeavesNoReconnectingBehind) {
    // The node followed to welcomes the session only when the test says, then seats the ticket.
    std::atomic<bool> helloCame{false}, welcome{false};
    RawWsServer second([&](RawWsConnection& c, int) {
        if (!c.Read()) return;
        helloCame = true;
        while (!welcome) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c.Write(protocol::EncodeServer(protocol::Welcome{kTicket, 1, 2}, 0));
        auto ticket = c.ReadUntil("\"joinTicket\"");
        if (!ticket) return;
        protocol::RoomState room{"b-r1", 2, {}, 1, {{1, "Hana", {}}, {2, "Mina", {}}}};
        const std::string rid = RidOf(*ticket);
        c.Write(protocol::EncodeServer(protocol::Joined{room, 2, {}}, 1, std::stoll(rid)));
        while (c.Read()) {
        }
    });
    FirstNode first(second.Address());
    CutProxy line(static_cast<std::uint16_t>(std::stoi(first.server.Address().substr(10))));
    ClientHarness mina(line.Address(), "Mina");
    ASSERT_TRUE(mina.ConnectAndWait());
    mina->JoinRandomRoom({}, 2);
    ASSERT_TRUE(mina.Until([&] { return helloCame.load(); }));
    line.Cut();  // the first connection drops while the second is being opened
    ASSERT_TRUE(mina.Until([&] { return mina->State() == ClientState::Reconnecting; }));
    welcome = true;
    ASSERT_TRUE(mina.UntilLine("joined"));
    EXPECT_EQ(mina.Lines("joined"), std::vector<std::string>{"joined 2"});
    EXPECT_EQ(mina->State(), ClientState::Joined);
    EXPECT_EQ(mina->CurrentRoom()->name, "b-r1");
    EXPECT_EQ(mina.CountLines("disconnected"), 0);
}

TEST_F(Follow, ARedirectThatAnswersNoJoinIsIgnored) {
    std::atomic<int> elsewhere{0};
    RawWsServer other([&](RawWsConnection&, int) { ++elsewhere; });
    RawWsServer first([&](RawWsConnection& c, int) {
        if (!c.Read() || !c.Write(protocol::EncodeServer(protocol::Welcome{kTicket, 0, 0}, 0))) return;
        c.Write(protocol::EncodeServer(protocol::Redirect{other.Address(), kTicket, "b-r1"}, 1));
        c.Write(protocol::EncodeServer(protocol::Counts{5, 5}, 2));
        while (c.Read()) {
        }
    });
    ClientHarness mina(first.Address(), "Mina");
    ASSERT_TRUE(mina.ConnectAndWait());
    ASSERT_TRUE(mina.Until([&] { return mina->CountOfRooms() == 5; }));
    EXPECT_EQ(log_.Count("that answers no join; ignored"), 1);
    EXPECT_EQ(mina->State(), ClientState::ConnectedToMaster);
    EXPECT_EQ(mina.CountLines("joined"), 0);
    EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
}  // namespace pelmora
