/*
 * Puts the session hub on the network: one io_context, run by one thread, accepts sockets, answers
 * small HTTP requests and turns upgrades on /rooms into WebSocket connections. Accept makes an
 * HttpConn, which hands its socket to a WsConn on upgrade; the WsConn registers with the hub,
 * passes text messages in through Receive and gets frames back through Deliver. Connections keep
 * themselves alive through the shared pointers in their pending handlers, and an opened WebSocket
 * reports its end to the hub from Finish. Start lays everything out before the thread exists; Stop
 * posts the shutdown to that thread, joins it and then frees what is left.
 */
#include "server/RoomServer.h"

#include <atomic>
#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/engine/Log.h"
#include "server/MemoryOpenRoomStore.h"

namespace pelmora::server {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// How often the hub looks for held sessions whose time is up, so a seat may be kept about this
// much longer than its grace.
constexpr auto kTickInterval = std::chrono::milliseconds(100);
constexpr auto kHttpTimeout = std::chrono::seconds(10);
constexpr std::size_t kHttpHeaderLimit = 8192;
constexpr std::size_t kHttpBodyLimit = 1024;
constexpr std::size_t kReadPiece = 256;

// Declared early because Impl refers to both connection types, while their bodies need Impl
// complete.
class WsConn;
class HttpConn;

// The socket under a WebSocket. Its reads wait until the socket is readable and then take what is
// there. A plain socket first tries the read at once: after each message that try finds nothing,
// and costs a system call of its own for every message a connection reads.
class WaitingSocket {
public:
    using executor_type = tcp::socket::executor_type;

    explicit WaitingSocket(tcp::socket&& socket) : socket_(std::move(socket)) {
        error_code ignored;
        socket_.non_blocking(true, ignored);  // a read that finds nothing says so instead of waiting
    }
    executor_type get_executor() noexcept { return socket_.get_executor(); }
    tcp::socket& socket() { return socket_; }

    template <class MutableBuffers, class ReadHandler>
    auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
        // async_initiate turns whatever completion token the WebSocket passes into a handler; the
        // buffers travel beside it as an argument.
        return net::async_initiate<ReadHandler, void(error_code, std::size_t)>(
            [this](auto done, const MutableBuffers& into) { Wait(std::move(done), into); }, handler, buffers);
    }

    template <class ConstBuffers, class WriteHandler>
    auto async_write_some(const ConstBuffers& buffers, WriteHandler&& handler) {
        return socket_.async_write_some(buffers, std::forward<WriteHandler>(handler));
    }

private:
    template <class Handler, class MutableBuffers>
    void Wait(Handler done, const MutableBuffers& into) {
        // Capturing this is enough: done carries the WebSocket operation, whose own handler holds
        // the connection's shared pointer, and the connection owns this socket. The buffer
        // sequence is copied because the caller's reference ends before the wait does.
        socket_.async_wait(tcp::socket::wait_read, [this, done = std::move(done), into](error_code ec) mutable {
            std::size_t n = 0;
            if (!ec) {
                n = socket_.read_some(into, ec);
                if (ec == net::error::would_block) return Wait(std::move(done), into);  // woken for nothing
            }
            // The handler goes through its associated executor. Running it at once is allowed
            // here, since this is already a completion and not the call that started the read.
            net::dispatch(beast::bind_front_handler(std::move(done), ec, n));
        });
    }

    tcp::socket socket_;
};

// How a WebSocket over it closes, and is cut off at a timeout: as over the socket itself.
void beast_close_socket(WaitingSocket& s) {
    error_code ignored;
    s.socket().close(ignored);
}
// Beast finds these two overloads through the argument's type and needs them for a stream that is
// not a plain TCP socket. The asynchronous teardown is enough because the connection makes no
// blocking WebSocket calls.
template <class TeardownHandler>
void async_teardown(beast::role_type role, WaitingSocket& s, TeardownHandler&& handler) {
    websocket::async_teardown(role, s.socket(), std::forward<TeardownHandler>(handler));
}

}  // namespace

struct RoomServer::Impl {
    ServerOptions options;
    std::unique_ptr<MemoryOpenRoomStore> ownStore;
    OpenRoomStore* store = nullptr;
    Metrics metrics;

    std::mutex startStop;  // Start and Stop from other threads
    std::unique_ptr<net::io_context> io;
    std::unique_ptr<SessionHub> hub;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> ticker;
    std::optional<net::steady_timer> stopTimer;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<std::uint16_t> port{0};

    // On the server's thread only.
    bool stopping = false;
    // Opened WebSockets that have not finished. The map serves to tell when a stop is complete;
    // weak pointers keep it from prolonging a connection's life.
    std::unordered_map<ConnId, std::weak_ptr<WsConn>> sockets;
    // Raw pointers are enough: an HttpConn enters itself when constructed and takes itself out
    // when destroyed.
    std::unordered_set<HttpConn*> requests;
    std::size_t live = 0;  // connections of either kind

    void Accept();
    void Tick();
    void MaybeFinishStop();
};

namespace {

// A WebSocket connection on /rooms: the hub's Link.
class WsConn final : public Link, public std::enable_shared_from_this<WsConn> {
public:
    // ws_ is declared before the timers, so its executor exists by the time they are built from
    // it.
    WsConn(RoomServer::Impl& server, tcp::socket&& socket)
        : server_(server), ws_(std::move(socket)), pingTimer_(ws_.get_executor()), closeTimer_(ws_.get_executor()) {
        ++server_.live;
    }
    ~WsConn() override { --server_.live; }

    void Run(http::request<http::string_body> request) {
        const ServerOptions& o = server_.options;
        // Beast's own idle timeout and pings are off because OnPingTimer does that work and has to
        // tell a dropped connection from a closed one. The handshake timeout still bounds the
        // accept and the closing handshake.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = o.closeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, "pelmora-server"); }));
        // Past this a frame is refused from its header, before its payload is read: close 1009.
        ws_.read_message_max(o.maxFrame);
        // Each outgoing message leaves as a single WebSocket frame, marked as text.
        ws_.auto_fragment(false);
        ws_.text(true);
        // Runs from within a read when a ping, pong or close frame arrives, which is one reason a
        // read has to stay pending throughout.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) missed_ = 0;
            heard_ = true;
        });
        // The bucket starts full, so a new client may send its opening messages in one burst.
        tokens_ = o.rateBurst;
        lastRefill_ = Clock::now();
        ws_.async_accept(request, [self = shared_from_this()](error_code ec) { self->Accepted(ec); });
    }

    void Deliver(std::shared_ptr<const std::string> frame) override {
        if (closing_ || finished_) return;
        const ServerOptions& o = server_.options;
        // Both limits count the frame being written. With 1024 messages allowed and 1024 queued,
        // the next one trips the limit. While a write is pending the front frame stays, because
        // async_write still reads from its memory; the others go, so that the close can follow
        // that one frame.
        if (queue_.size() + 1 > o.queueMessages || queuedBytes_ + frame->size() > o.queueBytes) {
            // A reader this slow would hold the server's memory: what it has not taken is dropped
            // and it is disconnected.
            while (queue_.size() > (writing_ ? 1u : 0u)) {
                queuedBytes_ -= queue_.back()->size();
                queue_.pop_back();
            }
            ++server_.metrics.closedByServer;
            Log::Info("connection ", id_, " reads too slowly; it is closed");
            Close(kClosePolicy, "too slow");
            return;
        }
        queuedBytes_ += frame->size();
        queue_.push_back(std::move(frame));
        if (!writing_) WriteNext();
    }

    // Frames already queued go out before the close frame: with a write pending, StartClose is
    // left to WriteNext once the queue is empty. Nothing new is queued from here on, and a second
    // call changes nothing.
    void Close(std::uint16_t code, std::string_view reason) override {
        if (closing_ || finished_) return;
        closing_ = true;
        closeCode_ = code;
        // A control frame carries at most 125 bytes, two of them the code, which leaves 123 for
        // the reason.
        closeReason_ = std::string(reason.substr(0, 120));
        // The time runs from now and not from the close frame, so it also bounds the flushing of
        // the queue to a peer that does not read.
        closeTimer_.expires_after(server_.options.closeTimeout);
        closeTimer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->HardClose();
        });
        if (!writing_) StartClose();
    }

    // The server's thread stops: the socket ends now, without a word.
    void Abort() { HardClose(); }

private:
    void Accepted(error_code ec) {
        // A handshake that completes during a stop must not reach the hub: CloseAll may have run
        // already, and nobody would close this connection.
        if (ec || server_.stopping) {
            HardClose();
            return;
        }
        // The hub keeps a plain reference to this link until Ended is called. The id has to be
        // there before the timer and the first read, as both use it.
        id_ = server_.hub->Open(*this);
        opened_ = true;
        openedAt_ = Clock::now();
        server_.sockets[id_] = weak_from_this();
        ++server_.metrics.connections;
        Arm();
        Read();
    }

    // A message is read a small piece at a time: what a connection holds while it waits for the
    // next one is kReadPiece bytes, not a whole frame's worth. Most messages fit in one piece.
    void Read() {
        // The limit is per read, so a 600-byte message takes at least three (256, 256 and 88
        // bytes) gathered in the same buffer before OnRead sees it.
        ws_.async_read_some(buffer_, kReadPiece, [self = shared_from_this()](error_code ec, std::size_t) {
            if (!ec && !self->ws_.is_message_done()) return self->Read();
            self->OnRead(ec);
        });
    }

    // The message has been taken: a buffer that grew for a long one goes back to a piece.
    void Consumed() {
        buffer_.consume(buffer_.size());
        if (buffer_.capacity() > kReadPiece) buffer_.shrink_to_fit();
    }

    // Takes one complete message or the error that ended the reading. Every path but the error
    // starts the next read, even after Close: Beast handles pongs and the peer's close frame
    // during reads, and Finish is reached from a failed read alone.
    void OnRead(error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                // Beast refused it from the frame's header and sent the close (1009) itself.
                ++server_.metrics.refusedFrames;
                ++server_.metrics.closedByServer;
                // Marks the ending as deliberate, so Finish reports Left and the seat is not held.
                closing_ = true;
            }
            Finish(ec);
            return;
        }
        const Clock::time_point now = Clock::now();
        // Messages that arrive after the close began are emptied out and ignored; reading on is
        // what brings the peer's close frame.
        if (closing_) {
            Consumed();
            Read();
            return;
        }
        if (ws_.got_binary()) {
            Consumed();
            ++server_.metrics.refusedFrames;
            ++server_.metrics.closedByServer;
            Close(kCloseUnsupported, "binary frames are refused");
            Read();
            return;
        }
        if (!Allowed(now)) {
            Consumed();
            server_.hub->Refuse(id_, protocol::ErrorCode::RateLimit, "too many messages");
            // Counts refusals in a row, as an allowed message sets it back to zero. With three
            // strikes, the third consecutive refusal closes the connection.
            if (++strikes_ >= server_.options.rateStrikes) {
                ++server_.metrics.closedByServer;
                Close(kClosePolicy, "rate limit");
            }
            Read();
            return;
        }
        strikes_ = 0;
        heard_ = true;
        // Copied out first, because Consumed empties the buffer and may free its memory.
        const std::string text = beast::buffers_to_string(buffer_.data());
        Consumed();
        server_.hub->Receive(id_, text, now);
        Read();
    }

    // A token bucket, refilled by elapsed time when a message comes. At 50 per second and a burst
    // of 100, a full bucket lets 100 messages through at once and refuses the next; 100 ms later
    // five more are allowed. A refused message costs no token, and fractions carry over, so
    // frequent tries do not lose refill time.
    bool Allowed(Clock::time_point now) {
        const ServerOptions& o = server_.options;
        if (o.ratePerSecond <= 0) return true;
        const double seconds = std::chrono::duration<double>(now - lastRefill_).count();
        lastRefill_ = now;
        tokens_ = std::min(o.rateBurst, tokens_ + seconds * o.ratePerSecond);
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }

    // Beast permits one write at a time on a stream, so writing_ stays set from the first frame
    // until the queue runs dry. That is also the moment a postponed close can start.
    void WriteNext() {
        if (queue_.empty()) {
            writing_ = false;
            if (closing_ && !closeSent_) StartClose();
            return;
        }
        writing_ = true;
        // The buffer points into the queued string, so the entry stays at the front until Written
        // removes it.
        ws_.async_write(net::buffer(*queue_.front()),
                        [self = shared_from_this()](error_code ec, std::size_t) { self->Written(ec); });
    }

    void Written(error_code ec) {
        queuedBytes_ -= queue_.front()->size();
        queue_.pop_front();
        if (ec) {
            writing_ = false;
            // Closing the socket makes the pending read fail, and that read's handler does the
            // clean-up in Finish.
            HardClose();
            return;
        }
        WriteNext();
    }

    void StartClose() {
        if (closeSent_ || finished_) return;
        closeSent_ = true;
        websocket::close_reason why;
        why.code = closeCode_;
        why.reason = closeReason_;
        // Success needs no work here: the pending read ends too and leads to Finish.
        ws_.async_close(why, [self = shared_from_this()](error_code ec) {
                            if (ec) self->HardClose();
                        });
    }

    // Every ping interval: a connection silent for missedPongs pings is dropped (its seat is
    // held); one that said no hello in time is closed. A connection heard from since the last
    // interval is alive without a ping: a table at play costs no pings.
    void Arm() {
        pingTimer_.expires_after(server_.options.pingInterval);
        pingTimer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec) self->OnPingTimer();
        });
    }

    void OnPingTimer() {
        if (finished_) return;
        const ServerOptions& o = server_.options;
        // Looked at once per ping interval, so the close comes at the first interval at or after
        // helloTimeout.
        if (!closing_ && !server_.hub->SessionOf(id_) && Clock::now() - openedAt_ >= o.helloTimeout) {
            ++server_.metrics.closedByServer;
            Close(kClosePolicy, "no hello");
        }
        // A pong counts as being heard, so a quiet client that answers is pinged in every second
        // interval: one interval sends the ping, the next just clears the flag.
        if (heard_) {
            heard_ = false;
            missed_ = 0;
            Arm();
            return;
        }
        // With a 2 s interval and three pongs allowed, the intervals 2, 4 and 6 s after the last
        // one that had heard something each send a ping, and the one at 8 s drops the connection.
        if (missed_ >= o.missedPongs) {
            Log::Info("connection ", id_, " missed ", missed_, " pongs; it is dropped");
            // Makes Finish report Dropped even if a close was already under way, so the session is
            // held for a reconnect.
            dropping_ = true;
            HardClose();
            return;
        }
        if (!closing_) {
            ++missed_;
            // Beast allows one ping in progress. If the last is still stuck behind a slow socket,
            // the interval counts as missed without starting another.
            if (!pinging_) {
                pinging_ = true;
                ws_.async_ping({}, [self = shared_from_this()](error_code) { self->pinging_ = false; });
            }
        }
        Arm();
    }

    // Ends the socket and nothing else. An opened connection is taken off the books later, when
    // its pending read fails and calls Finish.
    void HardClose() {
        error_code ignored;
        ws_.next_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
        ws_.next_layer().socket().close(ignored);
    }

    void Finish(error_code ec) {
        if (finished_) return;
        finished_ = true;
        pingTimer_.cancel();
        closeTimer_.cancel();
        const bool closeFrame = ec == websocket::error::closed;
        // A close frame from the client, or a close begun by the server, ends the session for
        // good; a socket that just breaks leaves it resumable.
        const Ending ending = !dropping_ && (closeFrame || closing_) ? Ending::Left : Ending::Dropped;
        // Leaves the map before MaybeFinishStop looks at it, and tells the hub while this link
        // still exists.
        if (opened_) {
            --server_.metrics.connections;
            server_.sockets.erase(id_);
            server_.hub->Ended(id_, ending, Clock::now());
        }
        HardClose();
        server_.MaybeFinishStop();
    }

    RoomServer::Impl& server_;
    // On the bare socket: the WebSocket keeps its own timeouts, and the stream below it would be
    // half a kilobyte more per connection.
    websocket::stream<WaitingSocket> ws_;
    beast::flat_buffer buffer_;
    net::steady_timer pingTimer_;
    net::steady_timer closeTimer_;
    ConnId id_ = 0;
    bool opened_ = false;
    Clock::time_point openedAt_{};
    std::deque<std::shared_ptr<const std::string>> queue_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool finished_ = false;
    bool dropping_ = false;
    bool pinging_ = false;
    int missed_ = 0;
    bool heard_ = false;  // a frame came since the last ping interval
    int strikes_ = 0;
    double tokens_ = 0;
    Clock::time_point lastRefill_{};
    std::uint16_t closeCode_ = kCloseNormal;
    std::string closeReason_;
};

// A plain HTTP connection until it asks for the WebSocket on /rooms.
class HttpConn final : public std::enable_shared_from_this<HttpConn> {
public:
    // On an upgrade both objects count in live until the request's handler lets the HttpConn go.
    HttpConn(RoomServer::Impl& server, tcp::socket&& socket) : server_(server), stream_(std::move(socket)) {
        ++server_.live;
        server_.requests.insert(this);
    }
    ~HttpConn() {
        server_.requests.erase(this);
        --server_.live;
    }

    void Run() { ReadRequest(); }
    void Abort() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    void ReadRequest() {
        // A Beast parser handles one message, so each request on a kept-alive connection gets a
        // new one. buffer_ stays, as it may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kHttpHeaderLimit);
        parser_->body_limit(kHttpBodyLimit);
        // One deadline for the whole exchange: it covers the idle wait for the request, its
        // reading and, as it is not renewed, the writing of the response.
        stream_.expires_after(kHttpTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnRequest(error_code ec) {
        if (ec || server_.stopping) {
            Abort();
            return;
        }
        http::request<http::string_body> request = parser_->release();
        if (websocket::is_upgrade(request)) {
            if (request.target() == "/rooms") {
                // The bare socket moves over, without the timeouts of tcp_stream. This object goes
                // once its last handler returns; the new connection lives on through the handler
                // Run starts.
                std::make_shared<WsConn>(server_, stream_.release_socket())->Run(std::move(request));
                return;
            }
            Respond(request, http::status::not_found, "no such page\n", "text/plain");
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            Respond(request, http::status::method_not_allowed, "only GET\n", "text/plain");
        } else if (request.target() == "/metrics") {
            Respond(request, http::status::ok, server_.metrics.Prometheus() + server_.store->MetricsText(),
                    "text/plain; version=0.0.4; charset=utf-8");
        } else if (request.target() == "/health") {
            Respond(request, http::status::ok, "ok\n", "text/plain");
        } else {
            Respond(request, http::status::not_found, "no such page\n", "text/plain");
        }
    }

    void Respond(const http::request<http::string_body>& request, http::status status, std::string body,
                 const char* type) {
        // Shared with the completion handler because async_write keeps a reference to the response
        // until it is done.
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "pelmora-server");
        response->set(http::field::content_type, type);
        response->keep_alive(request.keep_alive());
        if (request.method() != http::verb::head) response->body() = std::move(body);
        // Derives Content-Length from the body, so it has to come after the body is set.
        response->prepare_payload();
        http::async_write(stream_, *response, [self = shared_from_this(), response](error_code ec, std::size_t) {
            // The next request is read after this response is out, so responses keep the order of
            // their requests.
            if (ec || !response->keep_alive() || self->server_.stopping) {
                self->Abort();
                return;
            }
            self->ReadRequest();
        });
    }

    RoomServer::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

void RoomServer::Impl::Accept() {
    acceptor->async_accept([this](error_code ec, tcp::socket socket) {
        // Ends the accept loop on a stop. Other accept errors concern one socket, and the loop
        // goes on.
        if (ec == net::error::operation_aborted || stopping) return;
        if (!ec) {
            // Counts HTTP and WebSocket connections together; one too many is closed without a
            // response.
            if (live >= options.maxConnections) {
                error_code ignored;
                socket.close(ignored);
            } else {
                // Small frames go out at once: a move waits for no acknowledgement of the last.
                error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HttpConn>(*this, std::move(socket))->Run();
            }
        }
        Accept();
    });
}

// Each round is timed from the end of the last, so a slow one delays the next instead of piling
// up. The first runs on the caller's thread inside Start, before the server's thread exists.
void RoomServer::Impl::Tick() {
    hub->Tick(Clock::now());
    ticker->expires_after(kTickInterval);
    ticker->async_wait([this](error_code ec) {
        if (!ec) Tick();
    });
}

// Called when a connection finishes and once by Stop itself, for the case that none was open.
void RoomServer::Impl::MaybeFinishStop() {
    if (stopping && sockets.empty()) io->stop();
}

RoomServer::RoomServer(ServerOptions options, OpenRoomStore* store) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    if (!store) {
        impl_->ownStore = std::make_unique<MemoryOpenRoomStore>();
        store = impl_->ownStore.get();
    }
    impl_->store = store;
}

RoomServer::~RoomServer() { Stop(); }

std::uint16_t RoomServer::Start(const std::string& address, std::uint16_t port) {
    std::lock_guard lock(impl_->startStop);
    Impl& s = *impl_;
    if (s.thread.joinable()) throw std::logic_error("the room server runs already");
    // One thread runs the server; only Stop posts from another. Sockets and timers are the
    // server thread's alone: their locks can go.
    s.io = std::make_unique<net::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO);
    s.stopping = false;
    error_code ec;
    // Takes numeric addresses; a host name is not looked up and ends in the exception below.
    const net::ip::address ip = net::ip::make_address(address, ec);
    if (ec) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "address " + address);
    const tcp::endpoint endpoint(ip, port);
    // Kept local until listening has succeeded. A throw before that leaves no thread behind, so
    // Start may be called again.
    tcp::acceptor acceptor(*s.io);
    auto check = [&](const char* what) {
        if (ec) throw std::system_error(ec.value(), std::system_category(), what);
    };
    acceptor.open(endpoint.protocol(), ec);
    check("open");
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    check("reuse_address");
    acceptor.bind(endpoint, ec);
    check("bind");
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    check("listen");
    // Asked of the socket, since with port 0 the system picks the number.
    s.port = acceptor.local_endpoint().port();
    s.acceptor.emplace(std::move(acceptor));
    s.hub = std::make_unique<SessionHub>(*s.store, s.metrics, s.options.hub, s.options.rooms);
    s.ticker.emplace(*s.io);
    s.stopTimer.emplace(*s.io);
    // These queue the first work before the thread runs: run() returns at once when there is
    // nothing to wait for.
    s.Accept();
    s.Tick();
    s.running = true;
    s.thread = std::thread([&s] { s.io->run(); });
    Log::Info("room server listening on ", address, ":", static_cast<int>(s.port.load()));
    return s.port;
}

void RoomServer::Stop() {
    std::lock_guard lock(impl_->startStop);
    Impl& s = *impl_;
    if (!s.thread.joinable()) return;
    // Sockets, timers and hub belong to the server's thread, so the shutdown runs there. It must
    // not be called from that thread, which would then join itself.
    net::post(*s.io, [&s] {
        s.stopping = true;
        error_code ignored;
        s.acceptor->close(ignored);
        s.ticker->cancel();
        // A copy is walked, because connections remove themselves from the set when they are
        // destroyed.
        for (HttpConn* request : std::vector<HttpConn*>(s.requests.begin(), s.requests.end())) request->Abort();
        s.hub->CloseAll(kCloseGoingAway, "server stopping");
        // Clients that do not answer the close in time are cut off.
        s.stopTimer->expires_after(s.options.closeTimeout + std::chrono::milliseconds(500));
        // The half second on top lets each connection's own close timer fire first; this one is
        // the last resort that ends run() whatever is still open.
        s.stopTimer->async_wait([&s](error_code ec) {
            if (!ec) s.io->stop();
        });
        s.MaybeFinishStop();
    });
    s.thread.join();
    // What is still pending goes with the io_context: connections, then the sessions' hub.
    s.sockets.clear();
    s.acceptor.reset();
    s.ticker.reset();
    s.stopTimer.reset();
    s.io.reset();
    s.hub.reset();
    // Connections cut off by io->stop() never reach Finish, so their count is reset by hand.
    s.metrics.connections = 0;
    s.running = false;
    Log::Info("room server stopped");
}

// This and Port read atomics and may be called from other threads; the port keeps its last value
// after a stop.
bool RoomServer::Running() const { return impl_->running; }
std::uint16_t RoomServer::Port() const { return impl_->port; }
const Metrics& RoomServer::Stats() const { return impl_->metrics; }

}  // namespace pelmora::server
