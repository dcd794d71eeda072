// Two game instances on two nodes that share matchmaking through one real redis-server: the
// second finds the first's room through the store, follows it to the node that holds it, and
// they play whole games whose logs agree move by move, as on one node. The nodes are pelmora-server
// processes; the games are the simulator's device processes (its online run); all on 127.0.0.1.
// Also the room client as the game holds it, following a room to its node and coming back there
// after a cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/RedisOpenRoomStore.h"
#include "server/RoomServer.h"
#include "sim/OnlineRun.h"
#include "tests/platform/rooms/ClientHarness.h"
#include "tests/platform/rooms/CutProxy.h"
#include "tests/server_redis/Program.h"
#include "tests/server_redis/RedisProcess.h"

namespace pelmora {
namespace {

using testing::ClientHarness;
using testing::CutProxy;
using testing::Program;
using testing::RedisProcess;
using testing::WaitFor;

class TwoNodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        redis = std::make_unique<RedisProcess>();
    }

    // A pelmora-server node on a free port; its address.
    std::string StartNode(std::unique_ptr<Program>& node, const std::string& id) {
        node = std::make_unique<Program>(std::vector<std::string>{
            PELMORA_SERVER_BIN, "--listen", "127.0.0.1:0", "--redis", "127.0.0.1:" + std::to_string(redis->Port()),
            "--node-id", id, "--heartbeat", "2"});
        const std::string line = node->Line();
        EXPECT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
        return line.substr(std::string("listening on ").size());
    }

    std::unique_ptr<RedisProcess> redis;
};

TEST_F(TwoNodes, GameInstancesOnDifferentNodesMeetAndPlayWholeGamesWithIdenticalLogs) {
    std::unique_ptr<Program> a, b;
    const std::string first = StartNode(a, "a");
    const std::string second = StartNode(b, "b");
    OnlineRunOptions o;
    o.exe = PELMORA_SIM_PATH;
    o.server = first;
    o.server2 = second;
    o.games = 2;
    o.seed = 7;
    o.deadlineSeconds = 180;  // generous: a loaded machine; the games take seconds
    OnlineRunResult r = RunOnline(o);
    std::string problems;
    for (const auto& p : r.problems) problems += p + "\n";
    EXPECT_TRUE(r.problems.empty()) << problems << r.difference;
    EXPECT_TRUE(r.agree) << problems << r.difference;
    EXPECT_EQ(r.settled[0], 2);
    EXPECT_EQ(r.settled[1], 2);
    EXPECT_GT(r.events, 40u);
}

TEST_F(TwoNodes, TheSimulatorsOnlineRunTakesTheTwoNodesAsServerAB) {
    std::unique_ptr<Program> a, b;
    const std::string first = StartNode(a, "a");
    const std::string second = StartNode(b, "b");
    Program sim({PELMORA_SIM_PATH, "--online", "1", "--server", first + "," + second, "--seed", "3", "--quiet"});
    const std::string summary = sim.Line();
    EXPECT_EQ(sim.Exit(), 0) << summary;
    EXPECT_NE(summary.find("\"agree\":true"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"settled2\":1"), std::string::npos) << summary;
}

// ---- the room client following a room, in-process nodes
class FollowingClient : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        redis = std::make_unique<RedisProcess>();
    }
    void TearDown() override {
        for (auto* s : {&serverA, &serverB})
            if (*s) (*s)->Stop();
    }
    void Start(std::unique_ptr<server::RedisOpenRoomStore>& store, std::unique_ptr<server::RoomServer>& srv,
               const std::string& id, std::uint16_t& port) {
        server::RedisOptions o;
        o.port = redis->Port();
        o.nodeId = id;
        o.heartbeat = std::chrono::seconds(2);
        store = std::make_unique<server::RedisOpenRoomStore>(o);
        srv = std::make_unique<server::RoomServer>(server::ServerOptions{}, store.get());
        port = srv->Start("127.0.0.1", 0);
        store->SetAdvertise("127.0.0.1:" + std::to_string(port));
    }
    std::unique_ptr<RedisProcess> redis;
    std::unique_ptr<server::RedisOpenRoomStore> storeA, storeB;
    std::unique_ptr<server::RoomServer> serverA, serverB;
    std::uint16_t portA = 0, portB = 0;
};

TEST_F(FollowingClient, SeesOneJoinAndNoLeaveAndComesBackToTheNodeItFollowedAfterACut) {
    Start(storeA, serverA, "a", portA);
    Start(storeB, serverB, "b", portB);
    // Clients reach node a through a line the test can cut.
    CutProxy line(portA);
    storeA->SetAdvertise(line.Address());
    ClientHarness hana("127.0.0.1:" + std::to_string(portA), "Hana");
    ASSERT_TRUE(hana.ConnectAndWait());
    hana->CreateRoom(2, {{"level", 0}}, {"level"});
    ASSERT_TRUE(hana.UntilLine("joined 1"));

    ClientHarness mina("127.0.0.1:" + std::to_string(portB), "Mina");
    mina->SetLocalPlayerProperties({{"team", 2}});
    ASSERT_TRUE(mina.ConnectAndWait());
    mina->JoinRandomRoom({{"level", 0}}, 2);
    ASSERT_TRUE(mina.Until([&] {
        hana.Frame();
        return mina.HasLine("joined") && hana.HasLine("entered 2 Mina");
    }));
    EXPECT_EQ(mina.Lines("joined"), std::vector<std::string>{"joined 2"});
    EXPECT_EQ(mina.CountLines("connected"), 1);
    EXPECT_EQ(mina.CountLines("leftRoom"), 0);
    EXPECT_EQ(mina->CurrentRoom()->name, "a-r1");
    EXPECT_EQ(hana->PlayerByActor(2)->props, (Properties{{"team", 2}}));
    EXPECT_TRUE(WaitFor([&] { return serverB->Stats().sessions.load() == 0; })) << "node b's session ended";

    // The line to node a goes, and comes back within the grace: the seat is still hers there.
    mina.Receive(kTableView);
    line.Cut();
    ASSERT_TRUE(mina.Until([&] { return mina->State() == ClientState::Reconnecting; }));
    hana->Rpc(kTableView, "PutXyRPC", RpcTarget::Others, {21});
    ASSERT_TRUE(hana.Until([&] { return serverA->Stats().heldSessions.load() == 1; }));
    line.Restore();
    ASSERT_TRUE(mina.UntilLine("rpc 1 PutXyRPC(21) from 1"));
    EXPECT_EQ(mina->State(), ClientState::Joined);
    EXPECT_EQ(mina->LocalActor(), 2);
    EXPECT_EQ(mina.CountLines("joined"), 1);
    EXPECT_EQ(mina.CountLines("leftRoom"), 0);
    EXPECT_EQ(mina.CountLines("disconnected"), 0);
    EXPECT_GE(line.Accepted(), 2) << "it came back through node a's address";
    EXPECT_EQ(serverB->Stats().sessions.load(), 0);
    EXPECT_EQ(mina.Misplaced(), 0);
}

}  // namespace
}  // namespace pelmora
