/*
 * Keeps one session with the room server over a WebSocket, on a thread of its own, and comes back
 * into it when the connection drops. Send and Close post work to that thread, where Impl keeps its
 * state without a lock; what arrives is queued in `events` under the mutex until Take fetches it.
 * A connection goes through resolve, connect, WebSocket handshake and hello, and frames wait in
 * `pending` until hello is answered. After a drop a new Link asks to resume with the token and
 * last sequence number. Finish ends the session and queues Closed.
 */
#include "platform/rooms/RoomSocket.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <exception>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/Report.h"

namespace pelmora::rooms {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {
// Bounds an orderly close, including the writing of frames still pending; the destructor's join
// can wait about this long for it.
constexpr std::chrono::milliseconds kCloseBound{1000};
constexpr const char* kPath = "/rooms";

bool HostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}
}  // namespace

// Takes "host", "host:8080", "[::1]" or "[::1]:8080". Without a port the default of ServerAddress
// stands; any other form gives nullopt, empty text included.
std::optional<ServerAddress> ParseServerAddress(std::string_view text) {
    ServerAddress out;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        // A closing bracket at index 1 means "[]", an address with nothing in it.
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        std::string_view inner = text.substr(1, close - 1);
        // Only the characters are checked, not the form: "[1:2]" passes here and is left to the
        // resolver.
        if (!std::all_of(inner.begin(), inner.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
                       c == '.';
            }))
            return std::nullopt;
        out.host = std::string(inner);
        rest = text.substr(close + 1);
    } else {
        // The first colon ends the host, so an IPv6 address needs brackets: "::1" leaves an empty
        // host, and "fe80::1" leaves "::1" as the port part, which fails to parse.
        auto colon = text.find(':');
        std::string_view host = text.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), HostChar)) return std::nullopt;
        out.host = std::string(host);
        rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
    }
    if (rest.empty()) return out;
    // A colon and one to five digits: ":" alone is too short and ":080800" too long. After a
    // bracketed host this also refuses text that does not start with a colon, as in "[::1]x".
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return std::nullopt;
    unsigned port = 0;
    // Reading into an unsigned refuses a sign, and comparing `end` refuses trailing text such as
    // ":80a". Five digits can still exceed the range, so 65536 is caught by the last test.
    auto [end, ec] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), port);
    if (ec != std::errc() || end != rest.data() + rest.size() || port == 0 || port > 65535) return std::nullopt;
    out.port = static_cast<std::uint16_t>(port);
    return out;
}

namespace {

// One TCP connection and its WebSocket. A drop or a new try makes a new one; the handlers of an
// old one find it dead and do nothing.
struct Link {
    explicit Link(net::io_context& io) : resolver(io), ws(io), pingTimer(io), answerTimer(io) {}
    tcp::resolver resolver;
    websocket::stream<beast::tcp_stream> ws;
    // Reads append to this, so each frame must be consumed before the next read starts.
    beast::flat_buffer buffer;
    net::steady_timer pingTimer;
    net::steady_timer answerTimer;
    // Kept in the link because async_write does not copy its buffer: the text must live until the
    // write ends.
    std::string hello;
    // Set once by Kill and never cleared. Handlers hold a LinkPtr, so they can still read it after
    // the socket has closed.
    bool dead = false;
    bool answered = false;  // welcome or resumed arrived
    // True from the start of a write to its handler, hello's included; a WebSocket stream takes
    // one write at a time.
    bool writing = false;
    bool pinging = false;
    // Set when a ping goes out and cleared by a pong; `missed` counts the ping intervals that
    // ended with it still set.
    bool awaitingPong = false;
    bool closing = false;
    int missed = 0;
};
using LinkPtr = std::shared_ptr<Link>;

}  // namespace

// One thread runs `io`, so the handlers run one after another and need no lock among themselves.
// `io` is declared before the timers because they are built from it.
struct RoomSocket::Impl {
    // Welcome leads from Opening to Up; a drop leads to ComingBack and a resume back to Up. Close
    // goes through Closing only from Up, where frames may still need writing. Each phase can end
    // in Done, which is final.
    enum class Phase { Opening, Up, ComingBack, Closing, Done };

    Impl(ServerAddress a, HelloInfo h, SocketOptions o)
        : address(std::move(a)), hello(std::move(h)), options(o), retryTimer(io), giveUpTimer(io), closeTimer(io) {}

    net::io_context io;
    // Keeps io.run() from returning while no operation is outstanding; Finish lets it go.
    net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
    ServerAddress address;
    HelloInfo hello;
    SocketOptions options;

    // Everything below is the socket thread's own, except `events` (under `mutex`).
    Phase phase = Phase::Opening;
    // The newest connection, perhaps already dead while a retry waits. Lost and Pump ignore a link
    // that is not this one.
    LinkPtr link;
    // Frames not yet written in full. The front one may be in the middle of a write, so it must
    // stay in place until that write's handler runs.
    std::deque<std::string> pending;
    // What was written in this session and may not have reached the server when a connection
    // drops: after the resume, what the server says it had not taken is sent again. The frames
    // are numbered from 1 after hello, as the server counts them; the newest ones are kept.
    std::deque<std::string> sentLog;
    std::int64_t sentUpTo = 0;  // the number of the last frame in sentLog
    static constexpr std::size_t kMaxResend = 1024;
    std::string token;
    // The highest sequence number received in this session; the resume sends it so that the server
    // knows where to go on.
    std::int64_t lastSeq = 0;
    Clock::time_point droppedAt;
    std::chrono::milliseconds retryDelay{0};
    net::steady_timer retryTimer;
    net::steady_timer giveUpTimer;
    net::steady_timer closeTimer;

    std::mutex mutex;
    std::vector<SocketEvent> events;
    std::size_t queuedBytes = 0;  // the frames' text size of what is in `events`
    // Set after the thread's last Emit, so once this reads true a Take gets all that is left,
    // Closed included.
    std::atomic<bool> finished{false};

    void Emit(SocketEvent e) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(e));
    }

    // Starts a fresh connection, for the first try and for each retry. The caller must have killed
    // the earlier link, since this only replaces the pointer.
    void Attempt() {
        auto l = std::make_shared<Link>(io);
        link = l;
        protocol::Hello h{protocol::kVersion, hello.version, hello.nickname, std::nullopt};
        // Only a return carries the token; without it the hello asks for a new session.
        if (phase == Phase::ComingBack) h.resume = protocol::Resume{token, lastSeq};
        l->hello = protocol::EncodeClient(h);
        l->resolver.async_resolve(address.host, std::to_string(address.port),
                                  [this, l](error_code ec, tcp::resolver::results_type results) {
                                      if (l->dead) return;
                                      if (ec) return Lost(l, "cannot resolve " + address.host + ": " + ec.message());
                                      Connect(l, results);
                                  });
    }

    void Connect(const LinkPtr& l, const tcp::resolver::results_type& results) {
        auto& tcpStream = beast::get_lowest_layer(l->ws);
        tcpStream.expires_after(options.connectTimeout);
        tcpStream.async_connect(results, [this, l](error_code ec, const tcp::endpoint&) {
            if (l->dead) return;
            if (ec) return Lost(l, "cannot connect: " + ec.message());
            // The deadline set for the connect stays on the TCP stream until it is lifted, and
            // would otherwise cut off a healthy connection later. The WebSocket's handshake
            // timeout takes over from here.
            beast::get_lowest_layer(l->ws).expires_never();
            error_code ignored;
            // Small frames go out at once instead of waiting to be gathered. A failure costs only
            // some delay, so the error is ignored.
            beast::get_lowest_layer(l->ws).socket().set_option(tcp::no_delay(true), ignored);
            websocket::stream_base::timeout timeouts{};
            timeouts.handshake_timeout = options.connectTimeout;
            timeouts.idle_timeout = websocket::stream_base::none();
            timeouts.keep_alive_pings = false;  // ours are counted below
            l->ws.set_option(timeouts);
            l->ws.read_message_max(options.maxFrame);
            Link* raw = l.get();
            // The stream stores this callback and the link owns the stream, so capturing the
            // LinkPtr would make a cycle and the link would never be freed. The raw pointer is
            // valid for as long as the stream is.
            l->ws.control_callback([raw](websocket::frame_type kind, beast::string_view) {
                if (kind == websocket::frame_type::pong) {
                    raw->awaitingPong = false;
                    raw->missed = 0;
                }
            });
            // An IPv6 address goes back into brackets so that its colons are not mixed up with the
            // one before the port.
            std::string hostHeader = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
            hostHeader += ":" + std::to_string(address.port);
            l->ws.async_handshake(hostHeader, kPath, [this, l](error_code hec) {
                if (l->dead) return;
                if (hec) return Lost(l, "WebSocket handshake failed: " + hec.message());
                SayHello(l);
            });
        });
    }

    void SayHello(const LinkPtr& l) {
        l->ws.text(true);
        l->writing = true;
        l->ws.async_write(net::buffer(l->hello), [this, l](error_code ec, std::size_t) {
            l->writing = false;
            if (l->dead) return;
            if (ec) return Lost(l, "cannot send hello: " + ec.message());
            // The answer can arrive before this handler runs. The Pump in Settle then finds
            // `writing` set and does nothing, so this call starts the waiting frames.
            Pump(l);
        });
        l->answerTimer.expires_after(options.connectTimeout);
        l->answerTimer.async_wait([this, l](error_code ec) {
            // cancel() cannot recall a handler that is already queued with success, so the flags
            // are checked as well as `ec`.
            if (ec || l->dead || l->answered) return;
            Lost(l, "no answer to hello");
        });
        Read(l);
        Ping(l);
    }

    void Read(const LinkPtr& l) {
        l->ws.async_read(l->buffer, [this, l](error_code ec, std::size_t) {
            if (l->dead) return;
            if (ec == websocket::error::closed) return ClosedByServer(l);
            if (ec == websocket::error::message_too_big) {
                Log::Warning("Room server sent a frame larger than " + std::to_string(options.maxFrame) +
                             " bytes; the connection is closed");
                // Killed before Finish, so that Finish finds a dead link and stops the thread at
                // once.
                Kill(l);
                return Finish(DisconnectCause::DisconnectByServer);
            }
            if (ec == websocket::condition::protocol_violation) {
                // Not a network fault: coming back would meet the same server again.
                Log::Warning("Room server broke the WebSocket protocol (" + ec.message() +
                             "); the connection is closed");
                Kill(l);
                return Finish(DisconnectCause::DisconnectByServer);
            }
            if (ec) return Lost(l, ec.message());
            std::string frame = beast::buffers_to_string(l->buffer.data());
            l->buffer.consume(l->buffer.size());
            if (!l->ws.got_text())
                Log::Warning("Room server frame dropped: a binary frame of " + std::to_string(frame.size()) + " bytes");
            else
                OnFrame(l, std::move(frame));
            // The next read starts only after the frame is handled, which keeps the server's
            // order. OnFrame may have killed the link, and then reading ends here.
            if (!l->dead) Read(l);
        });
    }

    void Ping(const LinkPtr& l) {
        l->pingTimer.expires_after(options.pingInterval);
        l->pingTimer.async_wait([this, l](error_code ec) {
            if (ec || l->dead || l->closing) return;
            // A ping is judged one interval after it went out. With missedPongs at 2 and no pong
            // at all, the first tick sends a ping, the second counts 1 and the third counts 2 and
            // drops the link.
            if (l->awaitingPong && ++l->missed >= options.missedPongs)
                return Lost(l, std::to_string(l->missed) + " pings without a pong");
            // One ping at a time: while an earlier one is still being written no other starts, but
            // the intervals go on being counted.
            if (!l->pinging) {
                l->pinging = true;
                l->awaitingPong = true;
                // A broken connection is found by the read; a failed ping only stops pinging.
                l->ws.async_ping({}, [l](error_code) { l->pinging = false; });
            }
            Ping(l);
        });
    }

    void OnFrame(const LinkPtr& l, const std::string& text) {
        protocol::ServerDecode decoded = protocol::DecodeServer(text, options.maxFrame);
        if (auto* refused = std::get_if<protocol::DecodeError>(&decoded)) {
            Log::Warning("Room server frame dropped (" + std::string(protocol::ToString(refused->code)) + ": " +
                         refused->message + "): " + Report::Quote(text, 120));
            return;
        }
        auto& frame = std::get<protocol::ServerFrame>(decoded);
        // Before the answer to hello nothing is passed on as a message. OnAnswer drops any frame
        // that is not an answer, and the answer timer keeps running.
        if (!l->answered) return OnAnswer(l, std::move(frame));
        // With lastSeq at 41, frame 42 passes and becomes the new mark, while 40 or a second 41 is
        // dropped. A frame whose seq is 0 skips the check.
        if (frame.seq > 0) {
            if (frame.seq <= lastSeq) return;  // had it before the drop
            lastSeq = frame.seq;
        }
        if (!Queue(text.size())) {
            Log::Warning("Room server sent more than the game has taken (" + std::to_string(options.maxQueued) +
                         " messages or " + std::to_string(options.maxQueuedBytes) +
                         " bytes waiting); the connection is closed");
            Kill(l);
            return Finish(DisconnectCause::DisconnectByServer);
        }
        Emit({SocketEvent::Kind::Message, std::move(frame), DisconnectCause::None});
    }

    // Counts a message into what waits for the frame loop; false past the bound.
    bool Queue(std::size_t bytes) {
        std::lock_guard lock(mutex);
        // With a bound of 1000 bytes and 900 waiting, a frame of 100 still fits and one of 101
        // does not. The count of events includes those that are not messages, such as Dropped.
        if (events.size() >= options.maxQueued || queuedBytes + bytes > options.maxQueuedBytes) return false;
        queuedBytes += bytes;
        return true;
    }

    // The first thing the server says after hello decides the session.
    void OnAnswer(const LinkPtr& l, protocol::ServerFrame frame) {
        if (auto* error = std::get_if<protocol::Error>(&frame.message)) {
            Log::Warning("Room server refused hello: " + std::string(protocol::ToString(error->code)) + " " +
                         Report::Quote(error->message));
            l->answered = true;
            l->answerTimer.cancel();
            // A refused resume is told to the game as ServerTimeout, the same cause as when the
            // time for coming back runs out.
            DisconnectCause cause = error->code == protocol::ErrorCode::Protocol ? DisconnectCause::VersionMismatch
                                    : error->code == protocol::ErrorCode::Resume ? DisconnectCause::ServerTimeout
                                                                                 : DisconnectCause::DisconnectByServer;
            return Finish(cause, true);
        }
        if (auto* welcome = std::get_if<protocol::Welcome>(&frame.message)) {
            if (phase == Phase::Opening) {
                // Token and counters start over with the session. They are set before Settle,
                // which may begin writing at once, and the token is copied before `frame` is moved
                // away below.
                token = welcome->token;
                lastSeq = 0;
                sentLog.clear();
                sentUpTo = 0;
                Settle(l);
                return Emit({SocketEvent::Kind::Welcome, std::move(frame), DisconnectCause::None});
            }
            // Asked to come back and given a new session: the old seat is gone.
            l->answered = true;
            Log::Warning("Room server gave a new session in place of the old one; the old one is given up");
            return Finish(DisconnectCause::ServerTimeout, true);
        }
        if (auto* resumed = std::get_if<protocol::Resumed>(&frame.message); resumed && phase == Phase::ComingBack) {
            Log::Info("Room server session resumed after seq ", lastSeq);
            // Must come before Settle: that starts a write from the front of `pending`, and frames
            // put in front of it afterwards would be mistaken for the one being written.
            SendAgainAfter(resumed->received);
            Settle(l);
            return Emit({SocketEvent::Kind::Resumed, std::move(frame), DisconnectCause::None});
        }
        Log::Warning("Room server frame dropped: " + std::string(protocol::OpName(frame.message)) +
                     " before the session began");
    }

    // Makes the link the working one, for a new session and a resumed one alike, and starts the
    // frames that gathered in `pending`.
    void Settle(const LinkPtr& l) {
        l->answered = true;
        l->answerTimer.cancel();
        giveUpTimer.cancel();
        phase = Phase::Up;
        retryDelay = options.retryFirst;
        Pump(l);
    }

    // The server has taken `received` of this session's frames: the written ones after it go out
    // again, before anything not yet written.
    void SendAgainAfter(std::int64_t received) {
        if (received >= 0) {
            // The number of the oldest frame in the log. With sentUpTo 10 and 4 frames logged it
            // is 7; if the server took 8, then 7 and 8 are removed and 9 and 10 go again.
            std::int64_t first = sentUpTo - static_cast<std::int64_t>(sentLog.size()) + 1;
            while (!sentLog.empty() && first <= received) {
                sentLog.pop_front();
                ++first;
            }
            if (!sentLog.empty())
                Log::Info("Room server had not taken ", sentLog.size(), " sent messages; they go again");
            // Walked from the newest back, because each push_front lands before the last one: 10
            // goes in first, then 9 ahead of it.
            for (auto it = sentLog.rbegin(); it != sentLog.rend(); ++it) pending.push_front(std::move(*it));
            // Counting goes back to what the server has, so the frames sent again get their old
            // numbers as they are written.
            sentUpTo = received;
        }
        sentLog.clear();
    }

    void Pump(const LinkPtr& l) {
        // Lets at most one write run. A call that returns here loses nothing while the session
        // goes on: the frames stay in `pending`, and the end of the write or the next Settle calls
        // Pump again.
        if (!l || l != link || l->dead || !l->answered || l->writing || l->closing) return;
        if (pending.empty()) {
            // The close frame goes out only once `pending` is empty, so what was sent before
            // Close() is written first, if the time allows.
            if (phase == Phase::Closing) StartClose(l);
            return;
        }
        l->writing = true;
        l->ws.text(true);
        // The write reads the text in place. Send may append meanwhile, as push_back on a deque
        // does not move the elements already there.
        l->ws.async_write(net::buffer(pending.front()), [this, l](error_code ec, std::size_t) {
            l->writing = false;
            if (l->dead) return;
            // A frame whose write failed may still have reached the server: it counts as sent,
            // and the resume tells whether it goes again.
            sentLog.push_back(std::move(pending.front()));
            ++sentUpTo;
            // Past 1024 frames the oldest leaves the log and can no longer be sent again.
            if (sentLog.size() > kMaxResend) sentLog.pop_front();
            pending.pop_front();
            if (ec) return Lost(l, "cannot send: " + ec.message());
            Pump(l);
        });
    }

    void StartClose(const LinkPtr& l) {
        l->closing = true;
        l->pingTimer.cancel();
        l->ws.async_close(websocket::close_code::normal, [this, l](error_code) {
            Kill(l);
            // The read may have seen the server's close first and finished already; the phase
            // tells.
            if (phase == Phase::Closing) Finish(DisconnectCause::DisconnectByClient);
        });
    }

    void ClosedByServer(const LinkPtr& l) {
        // While closing, the server's close is the reply to ours, so the cause stays the client's.
        if (phase == Phase::Closing) {
            Kill(l);
            return Finish(DisconnectCause::DisconnectByClient);
        }
        const auto& reason = l->ws.reason();
        Log::Warning("Room server closed the connection: " + std::to_string(reason.code) + " " +
                     Report::Quote(std::string(reason.reason.c_str())));
        Kill(l);
        Finish(DisconnectCause::DisconnectByServer);
    }

    void Kill(const LinkPtr& l) {
        if (l->dead) return;
        // Set before the cancels and the close, so that the handlers they abort find the link dead
        // and do not report a second loss. Kill tells the game nothing and leaves the phase alone;
        // that is the caller's part.
        l->dead = true;
        l->pingTimer.cancel();
        l->answerTimer.cancel();
        l->resolver.cancel();
        beast::get_lowest_layer(l->ws).close();
    }

    // The connection is gone without a close.
    void Lost(const LinkPtr& l, const std::string& why) {
        // Read, write and ping can all fail from one drop; the first to report kills the link and
        // the others end here.
        if (l != link || l->dead) return;
        Kill(l);
        switch (phase) {
            case Phase::Opening:
                Log::Warning("Room server " + address.host + ":" + std::to_string(address.port) +
                             " cannot be reached: " + why);
                // A first connection gets a single try; only a session that was up is retried.
                return Finish(DisconnectCause::ExceptionOnConnect);
            case Phase::Up:
                Log::Warning("Room server connection dropped (" + why + "); coming back");
                phase = Phase::ComingBack;
                droppedAt = Clock::now();
                retryDelay = options.retryFirst;
                Emit({SocketEvent::Kind::Dropped, {}, DisconnectCause::None});
                // The while is over at its end even when a try hangs (a connect that is never
                // answered) until then.
                giveUpTimer.expires_at(droppedAt + options.comeBackFor);
                giveUpTimer.async_wait([this](error_code ec) {
                    if (ec || phase != Phase::ComingBack) return;
                    Log::Warning("Room server could not be reached again in " +
                                 std::to_string(options.comeBackFor.count()) + " ms; the session is given up");
                    if (link) Kill(link);
                    Finish(DisconnectCause::ServerTimeout);
                });
                return Retry();
            case Phase::ComingBack:
                if (Clock::now() - droppedAt >= options.comeBackFor) {
                    Log::Warning("Room server could not be reached again (" + why + "); the session is given up");
                    return Finish(DisconnectCause::ServerTimeout);
                }
                return Retry();
            case Phase::Closing: return Finish(DisconnectCause::DisconnectByClient);
            case Phase::Done: return;
        }
    }

    void Retry() {
        // The cast is needed because the clock's own ticks can be finer than milliseconds.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(droppedAt + options.comeBackFor - Clock::now());
        // No wait goes past the end of the time for coming back: with 600 ms left, a delay of 1000
        // becomes 600. The inner max keeps the upper bound from falling below the lower, which
        // std::clamp does not allow.
        retryTimer.expires_after(std::clamp(retryDelay, std::chrono::milliseconds(0), std::max(left, std::chrono::milliseconds(0))));
        // With retryFirst 250 ms and retryMax 2000 ms the waits are 250, 500, 1000, 2000 and then
        // 2000 each time.
        retryDelay = std::min(retryDelay * 2, options.retryMax);
        retryTimer.async_wait([this](error_code ec) {
            if (ec || phase != Phase::ComingBack) return;
            Attempt();
        });
    }

    // The session is over. `politely`: the connection is still open and gets a close frame.
    void Finish(DisconnectCause cause, bool politely = false) {
        // The first cause wins: later calls change nothing, so the game does not get a second
        // Closed from here.
        if (phase == Phase::Done) return;
        phase = Phase::Done;
        retryTimer.cancel();
        giveUpTimer.cancel();
        closeTimer.cancel();
        if (link && !link->dead) {
            if (politely && !link->closing) {
                LinkPtr l = link;
                l->closing = true;
                l->pingTimer.cancel();
                l->ws.async_close(websocket::close_code::normal, [this, l](error_code) {
                    Kill(l);
                    closeTimer.cancel();
                    io.stop();
                });
                // A server that never replies to the close frame would hold the thread, so the
                // link is cut when this runs out. Whichever handler comes first stops `io`.
                closeTimer.expires_after(kCloseBound);
                closeTimer.async_wait([this, l](error_code ec) {
                    if (ec) return;
                    Kill(l);
                    io.stop();
                });
            } else if (!link->closing) {
                Kill(link);
            }
        }
        Emit({SocketEvent::Kind::Closed, {}, cause});
        work.reset();
        // Nothing is left to do; what still waits (the WebSocket's own handshake timer outlives
        // the socket it watched) must not keep the thread.
        if (!link || link->dead) io.stop();
    }

    void Close() {
        switch (phase) {
            case Phase::Opening:
            case Phase::ComingBack:
                if (link) Kill(link);
                return Finish(DisconnectCause::DisconnectByClient);
            case Phase::Up:
                phase = Phase::Closing;
                // Covers both the writing of what is pending and the close handshake, so a stalled
                // write cannot hold up the end.
                closeTimer.expires_after(kCloseBound);
                closeTimer.async_wait([this](error_code ec) {
                    if (ec || phase != Phase::Closing) return;
                    if (link) Kill(link);
                    Finish(DisconnectCause::DisconnectByClient);
                });
                // Closes at once when nothing is pending; if a write is under way, its handler
                // calls Pump again and gets there.
                return Pump(link);
            case Phase::Closing:
            case Phase::Done: return;
        }
    }
};

RoomSocket::RoomSocket(ServerAddress address, HelloInfo hello, SocketOptions options)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(hello), options)) {
    Impl* impl = impl_.get();
    // Posted before the thread starts, so Attempt is the first job to run and later Send or Close
    // jobs find `link` set.
    net::post(impl->io, [impl] { impl->Attempt(); });
    thread_ = std::thread([impl] {
        try {
            impl->io.run();
        } catch (const std::exception& e) {
            Log::Error(std::string("Room socket stopped: ") + e.what());
            // The game still hears that the session ended, though Finish did not run.
            impl->Emit({SocketEvent::Kind::Closed, {}, DisconnectCause::DisconnectByServer});
        }
        impl->finished = true;
    });
}

RoomSocket::~RoomSocket() {
    Impl* impl = impl_.get();
    net::post(impl->io, [impl] {
        // From Up the pending frames and the close frame still go out within the close bound.
        // After Done there is nothing to begin, and from any other phase the link is cut at once.
        if (impl->phase == Impl::Phase::Up) return impl->Close();
        if (impl->phase == Impl::Phase::Done) return;
        if (impl->link) impl->Kill(impl->link);
        impl->Finish(DisconnectCause::DisconnectByClient);
    });
    // The jobs hold a plain pointer to Impl, so the thread must end before impl_ is destroyed. If
    // run() has already returned, the job above never runs and the join does not wait for it.
    thread_.join();
}

void RoomSocket::Send(std::string frame) {
    Impl* impl = impl_.get();
    net::post(impl->io, [impl, f = std::move(frame)]() mutable {
        // Frames sent after Close() or after the end are dropped silently. While opening or coming
        // back they are kept and go out once hello is answered.
        if (impl->phase == Impl::Phase::Done || impl->phase == Impl::Phase::Closing) return;
        impl->pending.push_back(std::move(f));
        impl->Pump(impl->link);
    });
}

void RoomSocket::Close() {
    Impl* impl = impl_.get();
    net::post(impl->io, [impl] { impl->Close(); });
}

bool RoomSocket::Finished() const { return impl_->finished; }

std::vector<SocketEvent> RoomSocket::Take() {
    std::lock_guard lock(impl_->mutex);
    // Reset under the same lock that empties `events`, so the byte bound starts again from zero
    // with the empty queue.
    impl_->queuedBytes = 0;
    return std::exchange(impl_->events, {});
}

}  // namespace pelmora::rooms
