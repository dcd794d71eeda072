#pragma once
// Sessions and identity, apart from the rooms: the hello, tokens, per-session sequence numbers,
// the replay buffer trimmed by acks, resuming on a new connection, the reconnect grace, and the
// errors a session may make before it is closed. Connections are numbers and Links; no sockets.
// Single-threaded: the network calls it from one thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rooms/Protocol.h"
#include "server/Metrics.h"
#include "server/OpenRoomStore.h"
#include "server/RoomLogic.h"

namespace pelmora::server {

using Clock = std::chrono::steady_clock;
using ConnId = std::uint64_t;

// WebSocket close codes the hub uses.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseGoingAway = 1001;
inline constexpr std::uint16_t kCloseProtocol = 1002;
inline constexpr std::uint16_t kCloseUnsupported = 1003;
inline constexpr std::uint16_t kClosePolicy = 1008;
inline constexpr std::uint16_t kCloseTooBig = 1009;

// A connection as the hub sees it. Neither call may call back into the hub before it returns.
class Link {
public:
    virtual ~Link() = default;
    virtual void Deliver(std::shared_ptr<const std::string> frame) = 0;
    // A close frame with this code, then the end of the connection (reported with Ended).
    virtual void Close(std::uint16_t code, std::string_view reason) = 0;
};

// How a connection ended.
enum class Ending {
    Left,     // a close frame from the client, or the server closed it: the seat is given up
    Dropped,  // it ended without a close (reset, end of stream, missed pongs): the seat is held
};

struct HubOptions {
    std::chrono::milliseconds grace{20000};  // how long a dropped session keeps its seat
    int maxErrorsInRow = 10;
    std::size_t replayMessages = 1024;  // unacknowledged messages kept per session
    std::size_t replayBytes = 1 << 20;
};

class SessionHub final : private Outbox {
public:
    SessionHub(OpenRoomStore& store, Metrics& metrics, HubOptions options = {}, RoomLimits limits = {});
    ~SessionHub() override;
    SessionHub(const SessionHub&) = delete;
    SessionHub& operator=(const SessionHub&) = delete;

    ConnId Open(Link& link);
    // A text frame of the connection.
    void Receive(ConnId conn, std::string_view text, Clock::time_point now);
    // A refusal the connection made itself (over the rate): told to its session as an error.
    void Refuse(ConnId conn, protocol::ErrorCode code, std::string_view message);
    void Ended(ConnId conn, Ending ending, Clock::time_point now);
    // Gives up the seats whose grace has lapsed.
    void Tick(Clock::time_point now);
    // The server stops: every connection gets a close frame; every session ends.
    void CloseAll(std::uint16_t code, std::string_view reason);

    const RoomLogic& Rooms() const { return rooms_; }
    std::size_t SessionCount() const { return sessions_.size(); }
    std::size_t HeldCount() const;
    std::optional<SessionId> SessionOf(ConnId conn) const;

private:
    struct Entry {
        std::int64_t seq;
        std::shared_ptr<const std::string> frame;
    };
    struct Session {
        SessionId id = 0;
        std::string token;
        std::string version;
        ConnId conn = 0;  // 0 while held
        Link* link = nullptr;
        std::int64_t nextSeq = 1;
        std::int64_t received = 0;  // the client's messages taken since hello, on any connection
        std::deque<Entry> replay;
        std::size_t replayBytes = 0;
        std::optional<Clock::time_point> heldUntil;
        bool overflowed = false;  // a held session whose replay buffer ran over: it is given up
    };
    struct Connection {
        Link* link = nullptr;
        SessionId session = 0;
        int errorsInRow = 0;
        bool closing = false;
    };

    void Send(SessionId to, const protocol::ServerMessage& message, std::optional<std::int64_t> rid) override;
    void SendBare(Connection& c, const protocol::ServerMessage& message, std::optional<std::int64_t> rid);
    void Hello(ConnId id, Connection& c, const protocol::Hello& hello, std::optional<std::int64_t> rid);
    void Resume(ConnId id, Connection& c, const protocol::Hello& hello, std::optional<std::int64_t> rid);
    void Failed(ConnId id, Connection& c, protocol::Error error, std::optional<std::int64_t> rid);
    void Acknowledge(Session& s, std::int64_t seq);
    void CloseConnection(Connection& c, std::uint16_t code, std::string_view reason);
    void EndSession(SessionId id);
    void Settle();  // gives up overflowed sessions and brings the metrics up to date

    RoomLogic rooms_;
    Metrics& metrics_;
    HubOptions options_;
    std::unordered_map<ConnId, Connection> conns_;
    std::unordered_map<SessionId, Session> sessions_;
    std::vector<SessionId> overflowed_;
    std::size_t held_ = 0;
    ConnId nextConn_ = 1;
    SessionId nextSession_ = 1;
};

}  // namespace pelmora::server
