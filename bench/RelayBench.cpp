// Messages through our room server between two real clients on loopback (NetRoomService, the
// game's own client), against a bare Boost.Beast WebSocket echo server written here as the
// baseline: the cost of the sessions, the rooms and the relay over the WebSocket itself.
//
//   BM_RelayRoundTrip: A calls "Ping" on B, B answers "Pong": one round trip is two relays
//     (A -> server -> B -> server -> A). Counters p50_us and p99_us.
//   BM_RelayThroughput: A sends a burst of 1000 calls; B counts them in. Counter msgs/s.
//   BM_EchoRoundTrip / BM_EchoThroughput: the same shapes against the echo server (one hop
//     each way: client -> echo -> client), for the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/rooms/NetRoomService.h"
#include "server/RoomServer.h"

namespace {

using namespace pelmora;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Spins Service() until `done` holds (a benchmark: no frame loop to wait in).
template <class F>
void PumpUntil(NetRoomService& a, NetRoomService& b, F done) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        a.Service();
        b.Service();
        if (Clock::now() > deadline) throw std::runtime_error("the room server did not answer in 30 s");
    }
}

class Joined : public RoomCallbacks {
public:
    void OnJoinedRoom() override { joined = true; }
    void OnConnectedToMaster() override { connected = true; }
    bool joined = false, connected = false;
};

// Two clients in one room of a server of our own with no rate limit.
struct RelayPair {
    RelayPair() {
        server::ServerOptions options;
        options.ratePerSecond = 0;
        options.queueMessages = 1 << 16;
        options.queueBytes = 64u << 20;
        server = std::make_unique<server::RoomServer>(options);
        std::uint16_t port = server->Start("127.0.0.1", 0);
        std::string address = "127.0.0.1:" + std::to_string(port);
        a = std::make_unique<NetRoomService>(address);
        b = std::make_unique<NetRoomService>(address);
        a->AddCallbackTarget(&ja);
        b->AddCallbackTarget(&jb);
        a->SetGameVersion("bench");
        b->SetGameVersion("bench");
        a->Connect();
        b->Connect();
        PumpUntil(*a, *b, [&] { return ja.connected && jb.connected; });
        a->CreateRoom(2, {{"level", 0}}, {"level"});
        PumpUntil(*a, *b, [&] { return ja.joined; });
        b->JoinRandomRoom({{"level", 0}}, 2);
        PumpUntil(*a, *b, [&] { return jb.joined && a->Players().size() == 2; });
        a->SetViewHandler(kTableView, [this](const std::string&, const std::vector<RpcArg>&, int) { ++atA; });
        b->SetViewHandler(kTableView, [this](const std::string& m, const std::vector<RpcArg>& args, int) {
            ++atB;
            if (m == "Ping") b->Rpc("Pong", RpcTarget::Others, args);
        });
    }
    ~RelayPair() {
        a->RemoveCallbackTarget(&ja);
        b->RemoveCallbackTarget(&jb);
        a.reset();
        b.reset();
        server->Stop();
    }
    std::unique_ptr<server::RoomServer> server;
    std::unique_ptr<NetRoomService> a, b;
    Joined ja, jb;
    long atA = 0, atB = 0;
};

void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_RelayRoundTrip(benchmark::State& state) {
    RelayPair p;
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        long before = p.atA;
        p.a->Rpc("Ping", RpcTarget::Others, {++i});
        PumpUntil(*p.a, *p.b, [&] { return p.atA > before; });
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
}
BENCHMARK(BM_RelayRoundTrip)->Iterations(5000)->UseRealTime();

void BM_RelayThroughput(benchmark::State& state) {
    RelayPair p;
    const int burst = 1000;
    long total = 0;
    for (auto _ : state) {
        long before = p.atB;
        for (int i = 0; i < burst; ++i) p.a->Rpc("Move", RpcTarget::Others, {i, std::string("12:34:")});
        PumpUntil(*p.a, *p.b, [&] { return p.atB >= before + burst; });
        total += burst;
    }
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayThroughput)->Iterations(50)->UseRealTime();

// ---------------------------------------------------------------- the baseline

// Echoes every text frame back, one thread per connection.
class EchoServer {
public:
    EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            for (;;) {
                tcp::socket socket(io_);
                beast::error_code ec;
                acceptor_.accept(socket, ec);
                if (ec || stop_) return;
                sessions_.emplace_back([s = std::move(socket)]() mutable {
                    beast::error_code e;
                    ws::stream<tcp::socket> w(std::move(s));
                    w.accept(e);
                    beast::flat_buffer buf;
                    while (!e) {
                        w.read(buf, e);
                        if (e) break;
                        w.text(true);
                        w.write(buf.data(), e);
                        buf.consume(buf.size());
                    }
                });
            }
        });
    }
    ~EchoServer() {
        stop_ = true;
        beast::error_code ec;
        tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
        for (auto& t : sessions_) t.join();
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> sessions_;
};

struct EchoClient {
    explicit EchoClient(std::uint16_t port) : w(io) {
        tcp::resolver r(io);
        asio::connect(w.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
        w.handshake("127.0.0.1", "/");
        w.text(true);
    }
    ~EchoClient() {
        beast::error_code ec;
        w.close(ws::close_code::normal, ec);
    }
    asio::io_context io;
    ws::stream<tcp::socket> w;
    beast::flat_buffer buf;
};

// A frame like the relayed call, in the protocol's own form.
const std::string kFrame = R"({"op":"rpc","view":1,"method":"Ping","target":"others","args":[1]})";

void BM_EchoRoundTrip(benchmark::State& state) {
    EchoServer server;
    EchoClient c(server.Port());
    std::vector<double> us;
    for (auto _ : state) {
        auto t0 = Clock::now();
        c.w.write(asio::buffer(kFrame));
        c.w.read(c.buf);
        c.buf.consume(c.buf.size());
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    Percentiles(state, us);
}
BENCHMARK(BM_EchoRoundTrip)->Iterations(5000)->UseRealTime();

void BM_EchoThroughput(benchmark::State& state) {
    EchoServer server;
    EchoClient c(server.Port());
    const int burst = 1000;
    long total = 0;
    for (auto _ : state) {
        // Written from a thread of its own while this one reads, as the relay's sender and receiver.
        std::thread writer([&] {
            for (int i = 0; i < burst; ++i) c.w.write(asio::buffer(kFrame));
        });
        for (int i = 0; i < burst; ++i) {
            c.w.read(c.buf);
            c.buf.consume(c.buf.size());
        }
        writer.join();
        total += burst;
    }
    state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EchoThroughput)->Iterations(50)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
