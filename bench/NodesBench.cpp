// Matchmaking on one node in memory, one node on Redis and two nodes on one Redis, side by side:
// join-or-create requests per second (a node's rooms run on one thread, so one caller a node),
// and a join storm's latency (16 callers over two nodes at once: p50, p99, max). Then the relay:
// messages per second that one node on one core relays, against two nodes on two cores (each
// node's thread pinned to a core of its own, the clients on the other cores), rooms made and
// joined through the shared store, every table's moves staying on its node.
// Starts its own redis-server on a free port of 127.0.0.1 (nothing saved) and stops it by pid.
//     ./build/bench/bench_nodes [joins per run, default 20000] [relay seconds, default 3]
//                               [tables a node, default 16]
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/rooms/Protocol.h"
#include "server/MemoryOpenRoomStore.h"
#include "server/RedisOpenRoomStore.h"
#include "server/RoomServer.h"

using namespace pelmora::server;
using Clock = std::chrono::steady_clock;

namespace {

std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    close(fd);
    return ntohs(addr.sin_port);
}

// Join, or create a room of two when there is none: what the game's matchmaking does.
void JoinOrCreate(OpenRoomStore& store, const std::string& name) {
    if (!store.TakeSeat(SeatQuery{"30", {{"level", 0}}, 2}))
        store.Add(OpenRoom{name, "30", 1, 2, {{"level", 0}}, {"level"}});
}

// As the game's matchmaking does it with clients that follow: a seat in another node's room comes
// with a ticket, which that node redeems.
void JoinOrCreateFollowing(OpenRoomStore& store, const std::vector<OpenRoomStore*>& nodes, const std::string& name) {
    auto seat = store.TakeSeatAnywhere(SeatQuery{"30", {{"level", 0}}, 2});
    if (!seat) {
        // Named as the node names its rooms, so the holder of a ticket's room is found by name.
        store.Add(OpenRoom{store.RoomPrefix() + name, "30", 1, 2, {{"level", 0}}, {"level"}});
    } else if (!seat->ticket.empty()) {
        for (OpenRoomStore* holder : nodes)
            if (seat->room.rfind(holder->RoomPrefix(), 0) == 0 && !holder->RedeemTicket(seat->ticket, "30"))
                std::fprintf(stderr, "bench_nodes: a ticket was refused\n");
    }
}

// Joins per second of `stores.size()` callers, one a store, `joins` in all.
double Rate(const std::vector<OpenRoomStore*>& stores, int joins, const std::string& tag, bool follow = false) {
    std::vector<std::thread> threads;
    const int each = joins / static_cast<int>(stores.size());
    const auto start = Clock::now();
    for (std::size_t t = 0; t < stores.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) {
                const std::string name = tag + std::to_string(t) + "-" + std::to_string(i);
                if (follow) JoinOrCreateFollowing(*stores[t], stores, name);
                else JoinOrCreate(*stores[t], name);
            }
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return each * static_cast<double>(stores.size()) / seconds;
}

// ---- the relay
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;

// The calling thread runs on these CPUs (and the threads it starts after, which inherit it).
bool Pin(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// The CPUs by how idle they were over a moment, idlest first (the machine is shared: the nodes go
// where the others' work is not).
std::vector<int> IdlestCpus(int cpus) {
    auto sample = [&] {
        std::vector<std::pair<unsigned long long, unsigned long long>> out(static_cast<std::size_t>(cpus));  // idle, total
        FILE* f = std::fopen("/proc/stat", "r");
        if (!f) return out;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            int cpu = -1;
            unsigned long long v[8] = {};
            if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6], &v[7]) == 9 &&
                cpu >= 0 && cpu < cpus) {
                unsigned long long total = 0;
                for (auto x : v) total += x;
                out[static_cast<std::size_t>(cpu)] = {v[3] + v[4], total};
            }
        }
        std::fclose(f);
        return out;
    };
    const auto before = sample();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = sample();
    std::vector<std::pair<double, int>> idle;
    for (int c = 0; c < cpus; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const double total = static_cast<double>(after[i].second - before[i].second);
        idle.push_back({total > 0 ? static_cast<double>(after[i].first - before[i].first) / total : 0.0, c});
    }
    std::sort(idle.begin(), idle.end(), [](auto& x, auto& y) { return x.first > y.first; });
    std::vector<int> out;
    for (auto& [share, c] : idle) out.push_back(c);
    return out;
}

// A bare client of the protocol: frames as text, nothing decoded on the hot path.
struct Wire {
    asio::io_context io;
    ws::stream<tcp::socket> socket{io};
    beast::flat_buffer buffer;

    explicit Wire(std::uint16_t port) {
        tcp::resolver resolver(io);
        asio::connect(socket.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        socket.handshake("127.0.0.1", "/rooms");
        socket.text(true);
    }
    void Send(const pelmora::protocol::ClientMessage& m) { socket.write(asio::buffer(pelmora::protocol::EncodeClient(m))); }
    std::string Read() {
        buffer.consume(buffer.size());
        socket.read(buffer);
        return beast::buffers_to_string(buffer.data());
    }
    void Until(const std::string& op) {
        const std::string want = "\"op\":\"" + op + "\"";
        while (Read().find(want) == std::string::npos) {
        }
    }
};

// One table: a sender whose calls the server relays to the other player. Closed loop: a window
// of calls goes out, then the other side reads them all in, so no queue grows without bound.
struct Table {
    std::unique_ptr<Wire> sender, receiver;
};

Table MakeTable(std::uint16_t port, int n) {
    using namespace pelmora::protocol;
    Table t{std::make_unique<Wire>(port), std::make_unique<Wire>(port)};
    t.sender->Send(Hello{kVersion, "30", "S" + std::to_string(n), std::nullopt});
    t.sender->Until("welcome");
    t.sender->Send(CreateRoom{2, {{"table", n}}, {}});
    t.sender->Until("joined");
    t.receiver->Send(Hello{kVersion, "30", "R" + std::to_string(n), std::nullopt});
    t.receiver->Until("welcome");
    // Through the shared store, and only this node's rooms: the one just made.
    t.receiver->Send(JoinRandom{{{"table", n}}, 2});
    t.receiver->Until("joined");
    return t;
}

struct RelayNode {
    std::unique_ptr<RedisOpenRoomStore> store;
    std::unique_ptr<RoomServer> server;
    std::uint16_t port = 0;
};

// Relayed messages per second over `nodes`, each pinned to the CPU given, `tables` tables a node,
// the client threads on `clientCpus`.
double RelayRate(std::uint16_t redisPort, const std::vector<int>& nodeCpus, const std::vector<int>& clientCpus,
                 int tables, double seconds, const std::string& tag, std::vector<double>* shares = nullptr) {
    constexpr int kWindow = 32;
    std::vector<RelayNode> nodes(nodeCpus.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        RedisOptions o;
        o.port = redisPort;
        o.nodeId = tag + std::to_string(i);
        o.heartbeat = std::chrono::seconds(30);
        nodes[i].store = std::make_unique<RedisOpenRoomStore>(o);
        ServerOptions so;
        so.ratePerSecond = 0;                          // a benchmark, not a flood
        so.pingInterval = std::chrono::seconds(600);  // the senders read nothing while they send
        so.queueMessages = 1 << 16;
        nodes[i].server = std::make_unique<RoomServer>(so, nodes[i].store.get());
        Pin({nodeCpus[i]});  // the server's thread, started now, stays on this CPU
        nodes[i].port = nodes[i].server->Start("127.0.0.1", 0);
    }
    Pin(clientCpus);
    std::vector<Table> all;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (int k = 0; k < tables; ++k) all.push_back(MakeTable(nodes[i].port, k));
    const std::string call = pelmora::protocol::EncodeClient(
        pelmora::protocol::RpcRequest{1, "PutXyRPC", pelmora::RpcTarget::Others, {17, 0, 0, 0}});
    // The window as WebSocket frames written by hand (text, masked with a zero key), in one write:
    // the clients' cost stays small beside the node's.
    std::string window;
    for (int i = 0; i < kWindow; ++i) {
        window += static_cast<char>(0x81);
        window += static_cast<char>(0x80 | call.size());
        window.append(4, '\0');
        window += call;
    }
    std::atomic<bool> stop{false};
    std::atomic<bool> go{false};
    std::atomic<std::uint64_t> received{0};
    std::vector<std::atomic<std::uint64_t>> byNode(nodes.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < all.size(); ++k)
        threads.emplace_back([&, table = &all[k], mine = &byNode[k / static_cast<std::size_t>(tables)]] {
            while (!go.load()) std::this_thread::yield();
            while (!stop.load()) {
                asio::write(table->sender->socket.next_layer(), asio::buffer(window));
                for (int i = 0; i < kWindow; ++i) {
                    table->receiver->buffer.consume(table->receiver->buffer.size());
                    table->receiver->socket.read(table->receiver->buffer);
                }
                received += kWindow;
                *mine += kWindow;
            }
        });
    // A warm-up, then the window measured.
    go = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::uint64_t before = received.load();
    std::vector<std::uint64_t> nodeBefore;
    for (auto& n : byNode) nodeBefore.push_back(n.load());
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const std::uint64_t after = received.load();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (shares) {
        shares->clear();
        for (std::size_t i = 0; i < byNode.size(); ++i)
            shares->push_back(static_cast<double>(byNode[i].load() - nodeBefore[i]) / elapsed);
    }
    stop = true;
    for (auto& t : threads) t.join();
    all.clear();
    for (auto& n : nodes) n.server->Stop();
    return static_cast<double>(after - before) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int joins = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
    const double relaySeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 3.0;
    const std::uint16_t port = FreePort();
    const std::string portText = std::to_string(port);
    const pid_t redis = fork();
    if (redis == 0) {
        // Its start-up lines would bury the figures.
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execlp("redis-server", "redis-server", "--port", portText.c_str(), "--bind", "127.0.0.1", "--save", "",
               "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
        _exit(127);
    }
    auto node = [&](const std::string& id) -> std::unique_ptr<RedisOpenRoomStore> {
        RedisOptions o;
        o.port = port;
        o.nodeId = id;
        o.shareSeats = true;
        o.heartbeat = std::chrono::seconds(30);
        for (int attempt = 0; attempt < 200; ++attempt) {
            auto store = std::make_unique<RedisOpenRoomStore>(o);
            if (store->Available()) return store;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    };
    auto a = node("a");
    auto b = node("b");
    if (!a || !b) {
        std::fprintf(stderr, "bench_nodes: redis-server did not start\n");
        kill(redis, SIGTERM);
        return 1;
    }
    MemoryOpenRoomStore memory;
    std::printf("join-or-create, %d joins a run\n", joins);
    std::printf("  one node, in memory:   %10.0f joins/s\n", Rate({&memory}, joins, "m"));
    std::printf("  one node on Redis:     %10.0f joins/s\n", Rate({a.get()}, joins, "a-1-"));
    std::printf("  two nodes on Redis:    %10.0f joins/s\n", Rate({a.get(), b.get()}, joins, "ab-2-"));
    std::printf("  two nodes, following:  %10.0f joins/s  (a seat in the other node's room: a ticket,\n"
                "                                     redeemed there)\n",
                Rate({a.get(), b.get()}, joins, "abf-2-", true));

    // The storm: every caller at once, each join timed.
    constexpr int kCallers = 16;
    const int each = joins / kCallers;
    std::vector<std::vector<double>> times(kCallers);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kCallers; ++t)
        threads.emplace_back([&, t] {
            OpenRoomStore& store = t % 2 ? *b : *a;
            ++ready;
            while (ready.load() < kCallers) std::this_thread::yield();
            for (int i = 0; i < each; ++i) {
                const auto start = Clock::now();
                JoinOrCreate(store, "s-" + std::to_string(t) + "-" + std::to_string(i));
                times[static_cast<std::size_t>(t)].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        });
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))]; };
    std::printf("join storm, %d callers over two nodes, %zu joins: p50 %.0f us, p99 %.0f us, max %.0f us\n", kCallers,
                all.size(), at(0.50), at(0.99), all.back());
    a.reset();
    b.reset();

    // The relay: the nodes on the two idlest CPUs, the clients on the rest.
    const int cpus = static_cast<int>(std::thread::hardware_concurrency());
    if (cpus >= 6) {
        const std::vector<int> order = IdlestCpus(cpus);
        const int first = order[0], second = order[1];
        std::vector<int> clients(order.begin() + 2, order.end());
        const int kTables = argc > 3 ? std::max(1, std::atoi(argv[3])) : 16;  // a node
        // Taken in turns, three runs each; the medians, as the machine is shared.
        std::vector<double> ones, twos;
        std::vector<std::vector<double>> eachNode;  // of the two-node runs
        for (int round = 0; round < 3; ++round) {
            ones.push_back(RelayRate(port, {first}, clients, kTables, relaySeconds, "relay1-" + std::to_string(round) + "-"));
            std::vector<double> shares;
            twos.push_back(RelayRate(port, {first, second}, clients, kTables, relaySeconds,
                                     "relay2-" + std::to_string(round) + "-", &shares));
            eachNode.push_back(shares);
        }
        std::sort(ones.begin(), ones.end());
        std::sort(twos.begin(), twos.end());
        const double one = ones[1], two = twos[1];
        std::printf("relay, %d tables a node, calls of 4 numbers, 3 runs of %.0f s each in turns (median, min..max),\n"
                    "  nodes pinned to CPUs %d and %d (the idlest), clients on the other %zu\n",
                    kTables, relaySeconds, first, second, clients.size());
        std::printf("  one node on one core:   %10.0f messages/s  (%.0f..%.0f)\n", one, ones[0], ones[2]);
        std::printf("  two nodes on two cores: %10.0f messages/s  (%.0f..%.0f)  %.2fx\n", two, twos[0], twos[2],
                    two / one);
        for (std::size_t r = 0; r < eachNode.size(); ++r)
            if (eachNode[r].size() == 2)
                std::printf("    run %zu: %.0f on CPU %d, %.0f on CPU %d\n", r + 1, eachNode[r][0], first, eachNode[r][1],
                            second);
    } else {
        std::printf("relay: not measured (fewer than 6 CPUs)\n");
    }
    kill(redis, SIGTERM);
    int status = 0;
    waitpid(redis, &status, 0);
    return 0;
}
