// The room server under load, as a separate pelmora-server process on loopback, driven by raw
// protocol clients of this program (Boost.Beast, asynchronous, several threads):
//
//   hop     one relayed call A -> server -> B against a bare Beast WebSocket echo
//           (client -> echo -> client), both with blocking clients and TCP_NODELAY: p50 / p99 us
//   relay   rooms of two whose players send as fast as their writes complete: relayed messages
//           per second of wall time and per second of the server's CPU time (per core)
//   rooms   N rooms of two, each player making one move a second: the delivery latency of the
//           moves (p50 / p99), the server's share of one core, rooms per core, memory per room
//   idle    N sessions that said hello and do nothing else (the server pings them every 2 s):
//           the server's share of one core, sessions per core, memory per session
//
// The server's CPU time and resident set come from /proc/PID. Usage:
//   bench_server_load [--rooms N] [--idle N] [--flood-rooms N] [--seconds S] [--threads T]
//                     [--only hop|relay|rooms|idle] [--server PATH (another pelmora-server to measure)]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Zero point of the timestamps carried in moves. Sender and receiver live in this one process, so
// a receiver can subtract the sent value from its own NowUs(): a move stamped 1500000 and read at
// 1500800 took 800 us. The clock is steady, so a change of the system time cannot bend a latency.
const Clock::time_point kEpoch = Clock::now();
std::int64_t NowUs() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kEpoch).count(); }

// This process's CPU time (the clients), in seconds.
double OwnCpuSeconds() {
    // Sums user and system time over all threads of this process. The forked server is not in it,
    // as RUSAGE_SELF leaves children out.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Sleep(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// ---------------------------------------------------------------- the server process

std::string& ServerPath() {
    // Returned by reference so that main can assign another path through it; that has to happen
    // before the first ServerProcess is built, which reads it.
    static std::string path = PELMORA_SERVER_PATH;
    return path;
}

// Owns one server child: the constructor forks and execs it, then blocks until it has printed its
// address; the destructor sends SIGTERM and waits for it to exit. A load that uses it must be
// declared after it, so that the clients are gone before the server is told to stop.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& extra) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            // The server's standard output becomes the pipe's write end; both original descriptors
            // are closed then, so that the copy is the only one the child holds.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // Port 0 lets the system pick a free port, which is why the parent has to learn it
            // from the output. The strings in `args` must outlive `argv`, which only points into
            // them.
            std::vector<std::string> args = {ServerPath(), "--listen", "127.0.0.1:0"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv failed. _exit skips the stdio flush and the destructors, which
            // belong to the parent; the pipe closes, and the parent sees end of file in place of
            // an address.
            _exit(127);
        }
        // The parent must drop its own copy of the write end, or the read below would never see
        // end of file when the child dies early.
        close(out[1]);
        // The first line that says where it listens (a wrapper such as heaptrack may print before it).
        const std::string prefix = "listening on ";
        std::string line;
        for (;;) {
            // Reads byte by byte up to the newline. `got` is false at end of file, which ends the
            // search with whatever partial line was read; the check after the loop then turns that
            // into an error that quotes it.
            line.clear();
            char c;
            bool got = false;
            while ((got = read(out[0], &c, 1) == 1) && c != '\n') line += c;
            if (line.rfind(prefix, 0) == 0 || !got) break;
        }
        close(out[0]);
        if (line.rfind(prefix, 0) != 0) throw std::runtime_error("the server did not start: '" + line + "'");
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    ~ServerProcess() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    std::uint16_t Port() const { return port_; }
    // User and system CPU time so far, in seconds.
    double CpuSeconds() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The second field of the stat line is the program's name in brackets and may itself hold
        // spaces or brackets, so counting starts after the last ')' and the space behind it. The
        // next word is field 3; fields 14 and 15 are user and system time in clock ticks. With 100
        // ticks a second, 250 and 50 make 3.0 s, and nothing finer than 10 ms shows.
        std::istringstream rest(all.substr(all.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    double RssKiB() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        // Reads the first word of each line and drops the rest until the wanted key comes. The
        // value is in KiB already; 0 means that the key was not found, for instance because the
        // process has gone.
        while (f >> key) {
            if (key == "VmRSS:") {
                double kib = 0;
                f >> kib;
                return kib;
            }
            std::getline(f, key);
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

// ---------------------------------------------------------------- asynchronous clients

struct Shared {
    // Raised from the handlers of every io thread and polled by the main thread, hence atomic.
    // `failed` counts connections, not errors: Fail() raises it at most once for each.
    std::atomic<long> welcomed{0}, joined{0}, received{0}, failed{0};
    std::atomic<bool> measuring{false}, stop{false};
    std::mutex m;
    std::vector<std::uint32_t> latencyUs;  // of the moves received while measuring
};

// Idle says hello and then only reads; Moves sends one move a second; Flood sends the next move as
// soon as the last write is done.
enum class Mode { Idle, Moves, Flood };

// One client session. Its stream and timer share a strand, so its handlers never overlap and its
// fields need no lock; calls from outside, JoinNow() and Close(), are posted to that strand. After
// the hello everything is driven by OnMessage(): the creator makes a room on "welcome", has its
// peer join on "joined", and both then play. Each pending operation holds a shared_ptr to the
// session, so it lives until the last handler has run.
class Conn : public std::enable_shared_from_this<Conn> {
public:
    Conn(asio::io_context& io, Shared& shared, Mode mode, int room, bool creator)
        : ws_(asio::make_strand(io)), timer_(ws_.get_executor()), shared_(shared), mode_(mode), room_(room),
          creator_(creator) {}
    std::shared_ptr<Conn> peer;  // the room's creator tells its joiner when to join

    void Start(const tcp::endpoint& at) {
        beast::get_lowest_layer(ws_).async_connect(at, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Fail();
            // Without this, small frames could be held back by Nagle's algorithm and the wait
            // would be counted as the server's latency.
            beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
            self->ws_.async_handshake("127.0.0.1", "/rooms", [self](beast::error_code e) {
                if (e) return self->Fail();
                self->Send(json{{"op", "hello"}, {"protocol", 1}, {"version", "bench"}, {"nickname", "b"}}.dump());
                self->Read();
            });
        });
    }
    // Called from the creator's handler, which runs on another strand, hence the post. Creator and
    // joiner use the same room number as the level, so the joiner of room 7 asks for level 7 and
    // meets its own creator.
    void JoinNow() {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            self->Send(json{{"op", "joinRandom"}, {"expected", {{"level", self->room_}}}, {"maxPlayers", 2}}.dump());
        });
    }
    void Close() {
        asio::post(ws_.get_executor(), [self = shared_from_this()] {
            // Set before the socket closes: the pending read and write then end with an error, and
            // Fail() must not count a close we asked for as a failure.
            self->closed_ = true;
            self->timer_.cancel();
            beast::error_code ec;
            beast::get_lowest_layer(self->ws_).socket().close(ec);
        });
    }

private:
    void Fail() {
        if (!closed_) ++shared_.failed;
        closed_ = true;
    }
    void Send(std::string text) {
        // Beast allows one write at a time on a stream, so texts queue here and only the first
        // starts the chain; each completed write starts the next. The text in flight stays at the
        // front until its handler pops it, and a deque does not move its elements when more are
        // pushed behind.
        out_.push_back(std::move(text));
        if (!writing_) Write();
    }
    void Write() {
        if (out_.empty() || closed_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        ws_.async_write(asio::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail();
            self->out_.pop_front();
            // In a flood the next move is made only when the queue is empty, so at most one move
            // waits. `writing_` is still true here, so SendMove() merely queues it and the Write()
            // below sends it; clearing the flag first would start two writes at once.
            if (self->mode_ == Mode::Flood && self->playing_ && self->out_.empty()) self->SendMove();
            self->Write();
        });
    }
    void Read() {
        ws_.async_read(buf_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->Fail();
            self->OnMessage(beast::buffers_to_string(self->buf_.data()));
            // The whole message is dropped before the next read, which would otherwise append to
            // it.
            self->buf_.consume(self->buf_.size());
            self->Read();
        });
    }
    // A move carries the ack of what came in, as the game's client does: no ack of its own.
    void SendMove() {
        std::string ack;
        // Only when something new came in: with seq_ 40 and acked_ 32 the move carries "ack":40,
        // and the Ack() that follows in Tick() finds nothing left to send.
        if (seq_ > acked_) {
            acked_ = seq_;
            ack = ",\"ack\":" + std::to_string(seq_);
        }
        // The send time goes as a quoted string in the first argument, the form OnMessage() looks
        // for; the frame is put together by hand to keep the clients' own cost low.
        Send("{\"op\":\"rpc\",\"view\":1,\"method\":\"PutXyRPC\",\"target\":\"others\",\"args\":[\"" +
             std::to_string(NowUs()) + "\",0,0,0]" + ack + "}");
    }
    void Ack(bool force) {
        // Unforced, an ack goes out once 32 messages are outstanding: from acked_ 0, nothing at
        // seq_ 31 and an ack at 32. Forced, from the timer, it covers any smaller remainder, so a
        // quiet connection is acked within about a second.
        if (seq_ > acked_ && (force || seq_ - acked_ >= 32)) {
            acked_ = seq_;
            Send("{\"op\":\"ack\",\"seq\":" + std::to_string(seq_) + "}");
        }
    }
    void Tick() {
        timer_.expires_after(std::chrono::seconds(1));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closed_ || self->shared_.stop) return;
            if (self->mode_ == Mode::Moves && self->playing_) self->SendMove();
            self->Ack(true);
            self->Tick();
        });
    }
    void StartPlaying() {
        playing_ = true;
        // The first move sets off the chain of writes in Write(); the timer then serves only to
        // send the acks that are left over.
        if (mode_ == Mode::Flood) {
            SendMove();
            Tick();
            return;
        }
        // One move a second, each player at a phase of its own within the second.
        std::uniform_int_distribution<int> phase(0, 999);
        // The seed differs for each player (room 3: 7 for the creator, 6 for the joiner) and is
        // the same in every run, so the load is spread over the second and repeatable. Tick()
        // waits a second before it sends, so a first move goes out between 1 and 2 s after play
        // starts.
        std::mt19937 rng(static_cast<unsigned>(room_ * 2 + creator_));
        timer_.expires_after(std::chrono::milliseconds(phase(rng)));
        timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    }
    void OnMessage(const std::string& text) {
        // Moves are the bulk: read them without a parser.
        if (text.find("\"op\":\"rpc\"") != std::string::npos) {
            std::size_t a = text.find("\"args\":[\"");
            std::size_t s = text.find("\"seq\":");
            // The offsets 6 here and 9 below are the lengths of the texts searched for, so that
            // the number starts right behind them.
            if (s != std::string::npos) seq_ = std::strtoll(text.c_str() + s + 6, nullptr, 10);
            ++shared_.received;
            if (a != std::string::npos && shared_.measuring) {
                std::int64_t sent = std::strtoll(text.c_str() + a + 9, nullptr, 10);
                // Receivers on all io threads add to the one vector. The clamp keeps a negative
                // difference from wrapping round to a huge unsigned latency.
                std::lock_guard<std::mutex> lock(shared_.m);
                shared_.latencyUs.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(0, NowUs() - sent)));
            }
            Ack(false);
            return;
        }
        // Parses without exceptions: text that is not JSON gives a discarded value, which is no
        // object and is ignored on the next line.
        json j = json::parse(text, nullptr, false);
        if (!j.is_object()) return;
        if (j.contains("seq") && j["seq"].is_number_integer()) seq_ = j["seq"].get<long long>();
        const std::string op = j.value("op", "");
        if (op == "welcome") {
            ++shared_.welcomed;
            // An idle session stops here, before the Ack() at the end, and never starts its timer.
            if (mode_ == Mode::Idle) return;
            if (creator_)
                Send(json{{"op", "createRoom"}, {"maxPlayers", 2}, {"props", {{"level", room_}}}, {"lobby", json::array()}}
                         .dump());
        } else if (op == "joined") {
            ++shared_.joined;
            // The joiner is told only now, as before this there was no room to find. It may play
            // as soon as it has joined, since the creator is already inside; the creator waits for
            // "playerEntered", or its first moves would have nobody to reach.
            if (creator_) {
                if (peer) peer->JoinNow();
            } else {
                StartPlaying();
            }
        } else if (op == "playerEntered" && creator_) {
            StartPlaying();
        } else if (op == "joinRandomFailed" || op == "error") {
            std::cerr << "server: " << text << "\n";
            Fail();
        }
        Ack(false);
    }

    ws::stream<beast::tcp_stream> ws_;
    asio::steady_timer timer_;
    beast::flat_buffer buf_;
    std::deque<std::string> out_;
    bool writing_ = false, closed_ = false, playing_ = false;
    long long seq_ = 0, acked_ = 0;
    Shared& shared_;
    Mode mode_;
    int room_;
    bool creator_;
};

// Runs the clients: one io_context per thread, each kept alive by a work guard. `shared` is
// declared first and so destroyed last, after the contexts, whose undelivered handlers may still
// hold connections that refer to it.
class Load {
public:
    explicit Load(int threads) {
        // The three loops must stay in this order. The vector of contexts is complete before any
        // thread takes a reference into it, and the guards exist before run() is called, which
        // would otherwise return at once for lack of work.
        for (int i = 0; i < threads; ++i) ios_.push_back(std::make_unique<asio::io_context>());
        for (auto& io : ios_) work_.emplace_back(asio::make_work_guard(*io));
        for (auto& io : ios_) threads_.emplace_back([&io] { io->run(); });
    }
    ~Load() {
        // The flag ends the timers and the closes are posted to the strands, so the pause gives
        // the io threads time to carry them out. The guards are still held, so only stop() makes
        // run() return and lets the threads be joined.
        shared.stop = true;
        for (auto& c : conns_) c->Close();
        Sleep(0.2);
        for (auto& io : ios_) io->stop();
        for (auto& t : threads_) t.join();
    }
    // Rooms of two; with Mode::Idle, lone sessions. Connects in waves so the listen backlog keeps up.
    void Open(std::uint16_t port, Mode mode, int count) {
        tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
        for (int i = 0; i < count; ++i) {
            // Both players of a room share a context: with 4 threads, room 5 runs on context 1.
            asio::io_context& io = *ios_[static_cast<std::size_t>(i) % ios_.size()];
            auto a = std::make_shared<Conn>(io, shared, mode, i, true);
            conns_.push_back(a);
            if (mode != Mode::Idle) {
                auto b = std::make_shared<Conn>(io, shared, mode, i, false);
                a->peer = b;
                conns_.push_back(b);
                b->Start(at);
            }
            a->Start(at);
            // Waits while more than 500 connections have neither been welcomed nor failed.
            // Failures are subtracted too, or refused connections would hold this loop forever.
            const long opened = static_cast<long>(conns_.size());
            while (opened - shared.welcomed - shared.failed > 500) Sleep(0.001);
        }
    }
    // Gives up at the first failed connection and not just at the deadline, since a load that is
    // short of clients would measure something else. The condition is looked at first, so a goal
    // already reached counts as success.
    bool WaitFor(const std::function<bool()>& done, double seconds) {
        auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done())
            if (Clock::now() > end || shared.failed > 0) return false;
            else
                Sleep(0.01);
        return true;
    }
    Shared shared;

private:
    std::vector<std::unique_ptr<asio::io_context>> ios_;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    std::vector<std::shared_ptr<Conn>> conns_;
};

// Sorts the caller's vector in place and takes the element at n * p, rounded down: of 5000
// samples, index 2500 for p50 and 4950 for p99. The index is held to the last element, and an
// empty vector gives 0.
std::uint32_t Percentile(std::vector<std::uint32_t>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

// ---------------------------------------------------------------- one hop, against the echo

struct SyncClient {
    explicit SyncClient(std::uint16_t port, const char* path) : w(io) {
        tcp::resolver r(io);
        asio::connect(w.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
        w.next_layer().set_option(tcp::no_delay(true));
        w.handshake("127.0.0.1", path);
        w.text(true);
    }
    void Send(const std::string& s) { w.write(asio::buffer(s)); }
    std::string Next() {
        // Dropped here rather than after the read, because read() appends to what the buffer
        // holds.
        buf.consume(buf.size());
        w.read(buf);
        return beast::buffers_to_string(buf.data());
    }
    // Reads until a message holding `what`.
    std::string Until(const std::string& what) {
        // Messages that do not match are thrown away. A closed connection ends the loop, as the
        // read throws.
        for (;;) {
            std::string m = Next();
            if (m.find(what) != std::string::npos) return m;
        }
    }
    asio::io_context io;
    ws::stream<tcp::socket> w;
    beast::flat_buffer buf;
};

// Serves exactly one connection on a thread of its own. The acceptor listens before the thread
// starts, so Port() is valid and a client can connect straight after construction. The destructor
// joins, so the client must have connected and gone by then.
class EchoServer {
public:
    EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            tcp::socket socket(io_);
            beast::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) return;
            socket.set_option(tcp::no_delay(true));
            ws::stream<tcp::socket> w(std::move(socket));
            w.accept(ec);
            beast::flat_buffer buf;
            while (!ec) {
                w.read(buf, ec);
                if (ec) break;
                w.text(true);
                w.write(buf.data(), ec);
                buf.consume(buf.size());
            }
        });
    }
    ~EchoServer() { thread_.join(); }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
};

const std::string kMove = R"({"op":"rpc","view":1,"method":"PutXyRPC","target":"others","args":[17,0,0,0]})";

void Hop(int iterations) {
    std::vector<std::uint32_t> relay, echo;
    {
        // The inner scope stops the server before the echo is measured, so the two never compete
        // for the CPU.
        ServerProcess server({"--rate", "0"});
        SyncClient a(server.Port(), "/rooms"), b(server.Port(), "/rooms");
        a.Send(R"({"op":"hello","protocol":1,"version":"bench","nickname":"a"})");
        a.Until("welcome");
        b.Send(R"({"op":"hello","protocol":1,"version":"bench","nickname":"b"})");
        b.Until("welcome");
        a.Send(R"({"op":"createRoom","maxPlayers":2,"props":{"level":0},"lobby":[]})");
        a.Until("\"joined\"");
        b.Send(R"({"op":"joinRandom","expected":{"level":0},"maxPlayers":2})");
        b.Until("\"joined\"");
        a.Until("playerEntered");
        long seq = 0;
        // One message is in flight at a time, and the first 500 rounds are a warm-up that is not
        // recorded. Times are cut to whole microseconds.
        for (int i = 0; i < iterations + 500; ++i) {
            auto t0 = Clock::now();
            a.Send(kMove);
            std::string m = b.Until("\"rpc\"");
            auto t1 = Clock::now();
            if (i >= 500) relay.push_back(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
            // An ack every 32 messages, sent after t1 so that its cost stays out of this round's
            // time. It names the sequence number read from the message itself.
            if (++seq % 32 == 0) {
                std::size_t s = m.find("\"seq\":");
                b.Send("{\"op\":\"ack\",\"seq\":" + std::to_string(std::strtoll(m.c_str() + s + 6, nullptr, 10)) + "}");
            }
        }
    }
    {
        EchoServer server;
        SyncClient c(server.Port(), "/");
        for (int i = 0; i < iterations + 500; ++i) {
            auto t0 = Clock::now();
            c.Send(kMove);
            c.Next();
            auto t1 = Clock::now();
            if (i >= 500) echo.push_back(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
        }
        beast::error_code ec;
        // Ends the echo's read loop, which its destructor waits for; an error here no longer
        // matters.
        c.w.close(ws::close_code::normal, ec);
    }
    std::uint32_t r50 = Percentile(relay, 0.5), r99 = Percentile(relay, 0.99);
    std::uint32_t e50 = Percentile(echo, 0.5), e99 = Percentile(echo, 0.99);
    std::printf("hop    relay A->server->B p50 %u us p99 %u us | echo client->echo->client p50 %u us p99 %u us | "
                "p99 ratio %.2f (goal <= 1.5)\n",
                r50, r99, e50, e99, e99 ? static_cast<double>(r99) / e99 : 0.0);
}

// ---------------------------------------------------------------- the loads

void Relay(int rooms, double seconds, int threads) {
    ServerProcess server({"--rate", "0", "--queue", "1000000"});
    Load load(threads);
    load.Open(server.Port(), Mode::Flood, rooms);
    // Two joins a room, so 8 rooms need 16 before the clock starts; the second after it lets the
    // flood settle.
    if (!load.WaitFor([&] { return load.shared.joined >= 2L * rooms; }, 60)) throw std::runtime_error("rooms not made");
    Sleep(1);
    long r0 = load.shared.received;
    double c0 = server.CpuSeconds();
    auto t0 = Clock::now();
    Sleep(seconds);
    long r1 = load.shared.received;
    double c1 = server.CpuSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // Counts moves that arrived, not moves sent. As an example, 90000 moves in 15 s that cost the
    // server 3 s of CPU are 6000 a second of wall time, 0.20 of a core and 30000 a second per
    // core.
    double relayed = static_cast<double>(r1 - r0);
    std::printf("relay  %d rooms flooding: %.0f msgs/s wall, server CPU %.2f of a core, %.0f msgs/s per core "
                "(goal >= 30000)\n",
                rooms, relayed / wall, (c1 - c0) / wall, relayed / (c1 - c0));
}

void Rooms(int rooms, double seconds, int threads) {
    ServerProcess server({"--max-connections", std::to_string(2 * rooms + 100)});
    Sleep(0.2);
    // Memory before any client connects; what the process grows by after that is divided among the
    // rooms.
    double base = server.RssKiB();
    Load load(threads);
    load.Open(server.Port(), Mode::Moves, rooms);
    if (!load.WaitFor([&] { return load.shared.joined >= 2L * rooms; }, 300))
        throw std::runtime_error("rooms not made: " + std::to_string(load.shared.joined) + " joined, " +
                                 std::to_string(load.shared.failed) + " failed");
    Sleep(3);  // every player's first move has gone
    double rss = server.RssKiB();
    load.shared.measuring = true;
    long r0 = load.shared.received;
    double c0 = server.CpuSeconds(), own0 = OwnCpuSeconds();
    auto t0 = Clock::now();
    Sleep(seconds);
    load.shared.measuring = false;
    double c1 = server.CpuSeconds(), own1 = OwnCpuSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    long moves = load.shared.received - r0;
    std::vector<std::uint32_t> lat;
    {
        // A handler that saw `measuring` still true may be adding its sample at this moment, hence
        // the lock although the measurement is over.
        std::lock_guard<std::mutex> lock(load.shared.m);
        lat.swap(load.shared.latencyUs);
    }
    // The share of one core the rooms needed; rooms divided by it is what a full core would carry
    // if the cost grows in proportion: 9800 rooms at 0.5 give 19600.
    double cpu = (c1 - c0) / wall;
    std::printf("rooms  %d rooms, a move per player a second: %.0f moves/s, delivery p50 %.2f ms p99 %.2f ms "
                "(goal <= 5), server CPU %.3f of a core: %.0f rooms per core (goal >= 10000); "
                "%.1f KiB per room (goal <= 16); the clients used %.2f cores; failed %ld\n",
                rooms, static_cast<double>(moves) / wall, Percentile(lat, 0.5) / 1000.0, Percentile(lat, 0.99) / 1000.0,
                cpu, cpu > 0 ? rooms / cpu : 0.0, (rss - base) / rooms, (own1 - own0) / wall, load.shared.failed.load());
}

void Idle(int sessions, double seconds, int threads) {
    ServerProcess server({"--max-connections", std::to_string(sessions + 100)});
    Sleep(0.2);
    double base = server.RssKiB();
    Load load(threads);
    load.Open(server.Port(), Mode::Idle, sessions);
    // Each session is a single connection that never joins a room, so the welcomes are counted and
    // not the joins.
    if (!load.WaitFor([&] { return load.shared.welcomed >= sessions; }, 300)) throw std::runtime_error("sessions not made");
    Sleep(2);
    double rss = server.RssKiB();
    double c0 = server.CpuSeconds();
    auto t0 = Clock::now();
    Sleep(seconds);
    double c1 = server.CpuSeconds();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = (c1 - c0) / wall;
    std::printf("idle   %d sessions: server CPU %.4f of a core: %.0f sessions per core (goal >= 25000); "
                "%.1f KiB per session; failed %ld\n",
                sessions, cpu, cpu > 0 ? sessions / cpu : 0.0, (rss - base) / sessions, load.shared.failed.load());
}

}  // namespace

int main(int argc, char** argv) {
    int rooms = 9800, idle = 19500, threads = 4, flood = 8;
    double seconds = 15;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--rooms") rooms = std::stoi(v);
        else if (k == "--idle") idle = std::stoi(v);
        else if (k == "--seconds") seconds = std::stod(v);
        else if (k == "--threads") threads = std::stoi(v);
        else if (k == "--flood-rooms") flood = std::stoi(v);
        else if (k == "--only") only = v;
        else if (k == "--server") ServerPath() = v;
        else {
            std::cerr << "usage: bench_server_load [--rooms N] [--idle N] [--flood-rooms N] [--seconds S] "
                         "[--threads T] [--only hop|relay|rooms|idle] [--server PATH]\n";
            return 2;
        }
    }
    // Two sockets per connection on this machine (the server's and ours), and some to spare.
    // One socket per connection in each process (the server's and this one), and some to spare;
    // the server inherits the limit.
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    // With the defaults, 9800 rooms take 19600 sockets, more than the 19500 idle sessions, and 256
    // more make 19856. The soft limit is then raised to the hard one, before the first fork.
    const rlim_t need = static_cast<rlim_t>(std::max(2 * rooms, idle) + 256);
    if (lim.rlim_max < need) {
        std::cerr << "bench_server_load: " << need << " open files needed, the limit is " << lim.rlim_max << "\n";
        return 2;
    }
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    // Line by line even into a file or pipe, so each result shows as soon as its test is done.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // An ignored signal stays ignored across exec, so the server starts with this too: its later
    // writes to the pipe closed after the first address line fail with an error instead of ending
    // it, unless it sets its own handling.
    signal(SIGPIPE, SIG_IGN);
    // The tests run one after the other, each with a server of its own. The first that throws ends
    // the run with status 1; results printed before it stand.
    try {
        if (only.empty() || only == "hop") Hop(5000);
        if (only.empty() || only == "relay") Relay(flood, seconds, threads);
        if (only.empty() || only == "rooms") Rooms(rooms, seconds, threads);
        if (only.empty() || only == "idle") Idle(idle, seconds, threads);
    } catch (const std::exception& e) {
        std::cerr << "bench_server_load: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
