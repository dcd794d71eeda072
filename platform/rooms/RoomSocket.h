#pragma once
// The room client's connection to the server: a WebSocket on a thread of its own. It says hello,
// keeps the session's token and the last sequence number it passed on, pings the server, and
// when the connection drops without a close it comes back into the same session by itself (with
// a growing pause between tries) until the server takes it back or refuses the token.
//
// Nothing here touches the game: what arrives is queued for the frame loop, which takes it with
// Take(); what the game sends is queued here and written in order once the session is up.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rooms/Protocol.h"
#include "platform/rooms/RoomService.h"

namespace pelmora::rooms {

// A server address: "host:port", "host" (port 7350), "[::1]:7350".
struct ServerAddress {
    std::string host;
    std::uint16_t port = 7350;
};
std::optional<ServerAddress> ParseServerAddress(std::string_view text);

struct SocketOptions {
    std::chrono::milliseconds pingInterval{2000};
    int missedPongs = 3;  // pings in a row without a pong count as a drop
    std::chrono::milliseconds retryFirst{100};
    std::chrono::milliseconds retryMax{2000};
    // How long after a drop the session is tried again before it is given up (the server's grace).
    std::chrono::milliseconds comeBackFor{20000};
    // Each of: the TCP connect, the WebSocket handshake, the answer to hello.
    std::chrono::milliseconds connectTimeout{10000};
    std::size_t maxFrame = protocol::kMaxServerFrame;  // a longer frame from the server closes the connection
    // What may wait for the frame loop (a game that stalls for seconds stays far below it); a
    // server that sends more closes the connection.
    std::size_t maxQueued = 8192;
    std::size_t maxQueuedBytes = 32u << 20;
};

struct HelloInfo {
    std::string version;
    std::string nickname;
};

// What the socket hands to the frame loop, in the order it happened. Frames the codec refuses
// never get here (they are logged and dropped).
struct SocketEvent {
    enum class Kind {
        Welcome,  // a new session: `frame` holds the welcome
        Message,  // a message of the session, each sequence number once and in order
        Dropped,  // the connection dropped; coming back
        Resumed,  // back in the session: `frame` holds the resumed; the missed messages follow
        Closed,   // the session is over: `cause`; nothing follows
    };
    Kind kind = Kind::Message;
    protocol::ServerFrame frame;
    DisconnectCause cause = DisconnectCause::None;
};

class RoomSocket {
public:
    // Starts the thread and the first connection at once.
    RoomSocket(ServerAddress address, HelloInfo hello, SocketOptions options);
    // A session that is up is closed with a close frame (waiting at most a second for it);
    // anything else is cut. The thread is joined.
    ~RoomSocket();
    RoomSocket(const RoomSocket&) = delete;
    RoomSocket& operator=(const RoomSocket&) = delete;

    // Queues a text frame; frames go out in order while the session is up (a frame whose write
    // failed in a drop goes out again after the session is back).
    void Send(std::string frame);
    // Sends what is queued, then a close frame; Closed(DisconnectByClient) follows.
    void Close();
    // What happened since the last call.
    std::vector<SocketEvent> Take();

    // The thread has ended (after Closed): destroying the socket no longer waits.
    bool Finished() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
};

}  // namespace pelmora::rooms
