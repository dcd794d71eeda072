// Matchmaking on one node in memory, one node on Redis and two nodes on one Redis, side by side:
// join-or-create requests per second (a node's rooms run on one thread, so one caller a node),
// and a join storm's latency (16 callers over two nodes at once: p50, p99, max).
// Starts its own redis-server on a free port of 127.0.0.1 (nothing saved) and stops it by pid.
//     ./build/bench/bench_nodes [joins per run, default 20000]
#include <fcntl.h>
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

#include "server/MemoryOpenRoomStore.h"
#include "server/RedisOpenRoomStore.h"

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

// Joins per second of `stores.size()` callers, one a store, `joins` in all.
double Rate(const std::vector<OpenRoomStore*>& stores, int joins, const std::string& tag) {
    std::vector<std::thread> threads;
    const int each = joins / static_cast<int>(stores.size());
    const auto start = Clock::now();
    for (std::size_t t = 0; t < stores.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < each; ++i) JoinOrCreate(*stores[t], tag + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return each * static_cast<double>(stores.size()) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int joins = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 20000;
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
    kill(redis, SIGTERM);
    int status = 0;
    waitpid(redis, &status, 0);
    return 0;
}
