// Nodes on one redis-server: two RoomServers in the test, and a pelmora-server process killed
// with SIGKILL. Real sockets on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>

#include "platform/engine/Log.h"

#include "server/RedisOpenRoomStore.h"
#include "server/RoomServer.h"
#include "tests/server/support/TestClient.h"
#include "tests/server_redis/RedisProcess.h"

namespace pelmora::server {
namespace {

using namespace protocol;
using testing::RedisPeek;
using testing::RedisProcess;
using testing::TestClient;
using testing::WaitFor;

struct Node {
    std::unique_ptr<RedisOpenRoomStore> store;
    std::unique_ptr<RoomServer> server;
    std::uint16_t port = 0;
};

class Nodes : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed (scripts/setup.sh)";
        redis = std::make_unique<RedisProcess>();
        peek = std::make_unique<RedisPeek>(redis->Port());
    }
    void TearDown() override {
        for (Node* n : {&a, &b})
            if (n->server) n->server->Stop();
    }

    void StartNode(Node& n, const std::string& id, std::chrono::milliseconds heartbeat = std::chrono::seconds(2)) {
        RedisOptions o;
        o.port = redis->Port();
        o.nodeId = id;
        o.heartbeat = heartbeat;
        n.store = std::make_unique<RedisOpenRoomStore>(o);
        n.server = std::make_unique<RoomServer>(ServerOptions{}, n.store.get());
        n.port = n.server->Start("127.0.0.1", 0);
        n.store->SetAdvertise("127.0.0.1:" + std::to_string(n.port));
    }

    static std::unique_ptr<TestClient> Creator(std::uint16_t port, const std::string& nickname, int level = 0) {
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(CreateRoom{2, {{"level", level}, {"secret", std::string("s")}}, {"level"}});
        EXPECT_TRUE(c->Await<Joined>()) << nickname;
        return c;
    }
    static std::unique_ptr<TestClient> Joiner(std::uint16_t port, const std::string& nickname, int level = 0) {
        auto c = std::make_unique<TestClient>(port);
        c->Start(nickname);
        c->Send(JoinRandom{{{"level", level}}, 2});
        EXPECT_TRUE(c->Await<Joined>()) << nickname << " did not get in";
        return c;
    }
    // An RPC from one to the other gets through, stamped with its sender.
    static void Relays(TestClient& from, TestClient& to, int actor, int n) {
        from.Send(RpcRequest{1, "PutXyRPC", RpcTarget::Others, {n}});
        auto call = to.Await<RpcRelay>();
        ASSERT_TRUE(call);
        EXPECT_EQ(*call, (RpcRelay{1, "PutXyRPC", {n}, actor}));
    }

    std::set<std::string> Open() {
        auto names = peek->Strings({"ZRANGE", "pelmora:open:30", "0", "-1"});
        return {names.begin(), names.end()};
    }

    std::unique_ptr<RedisProcess> redis;
    std::unique_ptr<RedisPeek> peek;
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
    EXPECT_EQ(list->rooms, (std::vector<LobbyRoom>{LobbyRoom{"a-r1", 1, 2, {{"level", 3}}},
                                                   LobbyRoom{"b-r1", 1, 2, {{"level", 5}}}}))
        << "oldest first, the lobby-visible properties only, names that say their node";
    // The other node's counts arrive with its heartbeat.
    EXPECT_TRUE(WaitFor([&] {
        mina.Send(CountsRequest{});
        auto counts = mina.Await<Counts>();
        return counts && *counts == Counts{2, 3};
    }));
    // A table on each node still meets its joiner there.
    auto sora = Joiner(a.port, "Sora", 3);
    EXPECT_EQ(sora->Skipped().size(), 0u);
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    Relays(*hana, *sora, 1, 7);
}

TEST_F(Nodes, RedisStoppedAndBackTablesPlayOnMatchmakingSaysSoThenResumesByItself) {
    StartNode(a, "a");
    auto hana = Creator(a.port, "Hana");
    auto joon = Joiner(a.port, "Joon");
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    auto mina = Creator(a.port, "Mina");  // waits for a partner, through Redis going away
    ASSERT_EQ(Open(), (std::set<std::string>{"a-r2"}));

    std::mutex logMutex;
    int lostLines = 0, backLines = 0;
    const int listener = Log::AddListener([&](Log::Level, std::string_view line) {
        std::lock_guard lock(logMutex);
        if (line.find("matchmaking store lost") != std::string_view::npos) ++lostLines;
        if (line.find("matchmaking store back") != std::string_view::npos) ++backLines;
    });
    redis->Stop();
    for (int i = 0; i < 20; ++i) Relays(*hana, *joon, 1, i);
    TestClient sora(a.port);
    sora.Start("Sora");
    // The node finds out at its next call or heartbeat; until then a join may still fail on it.
    ASSERT_TRUE(WaitFor([&] {
        sora.Send(JoinRandom{{{"level", 0}}, 2});
        auto frame = sora.Next();
        if (!frame) return false;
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
    EXPECT_TRUE(Open().empty());
    Log::RemoveListener(listener);
    std::lock_guard lock(logMutex);
    EXPECT_EQ(lostLines, 1) << "one line for the loss, however many calls and reconnects failed";
    EXPECT_EQ(backLines, 1);
}

// ---- a pelmora-server process, killed
class Process {
public:
    explicit Process(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = fdopen(out[0], "r");
    }
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (stdout_) fclose(stdout_);
    }
    // The first line it prints (blocks until it comes, or the process ends).
    std::string Line() {
        char buffer[256];
        if (!fgets(buffer, sizeof buffer, stdout_)) return {};
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    void Kill() {
        kill(pid_, SIGKILL);
        Wait();
    }

private:
    void Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    FILE* stdout_ = nullptr;
};

TEST_F(Nodes, ANodeKilledLeavesMatchmakingWhenItsKeyExpiresAndTheOtherNodesTablesPlayOn) {
    StartNode(a, "a", std::chrono::seconds(1));
    Process doomed({PELMORA_SERVER_BIN, "--listen", "127.0.0.1:0", "--redis", "127.0.0.1:" + std::to_string(redis->Port()),
                    "--node-id", "doomed", "--heartbeat", "1"});
    const std::string line = doomed.Line();
    ASSERT_EQ(line.rfind("listening on 127.0.0.1:", 0), 0u) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    auto waiting = Creator(port, "Waits", 0);  // an open room on the doomed node
    auto gone = Creator(port, "Gone", 1);
    auto goneToo = Joiner(port, "GoneToo", 1);  // a table on it
    auto hana = Creator(a.port, "Hana");
    auto joon = Joiner(a.port, "Joon");
    ASSERT_TRUE(hana->Await<PlayerEntered>());
    auto mina = Creator(a.port, "Mina", 2);
    ASSERT_EQ(Open(), (std::set<std::string>{"doomed-r1", "a-r2"}));
    EXPECT_EQ(peek->String({"GET", "pelmora:node:doomed"}), "127.0.0.1:" + std::to_string(port));

    doomed.Kill();
    // Swept by node a once the key is gone (a second after the last beat).
    EXPECT_TRUE(WaitFor([&] { return Open() == std::set<std::string>{"a-r2"}; }));
    EXPECT_TRUE(WaitFor([&] { return peek->Integer({"EXISTS", "pelmora:room:doomed-r2"}) == 0; }));
    EXPECT_EQ(peek->Integer({"EXISTS", "pelmora:node:doomed"}), 0);
    EXPECT_EQ(peek->Strings({"SMEMBERS", "pelmora:nodes"}), std::vector<std::string>{"a"});
    for (int i = 0; i < 10; ++i) Relays(*hana, *joon, 1, i);
    // A joiner on a is not offered the dead node's room: it meets Mina.
    auto sora = Joiner(a.port, "Sora", 2);
    EXPECT_TRUE(mina->Await<PlayerEntered>());
    EXPECT_NE(a.store->MetricsText().find("pelmora_store_swept_rooms_total 2"), std::string::npos)
        << a.store->MetricsText();
}

}  // namespace
}  // namespace pelmora::server
