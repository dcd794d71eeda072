#pragma once
// The room service on the network: WebSocket on /rooms and HTTP (GET /metrics, GET /health) on
// one port, Boost.Beast on a thread of its own. pelmora-server runs one; the game and the
// simulator run one in-process when no server address is set; tests start one on port 0.
//
// Everything the sessions and rooms do happens on the server's thread; Start and Stop may be
// called from any one other thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/Metrics.h"
#include "server/OpenRoomStore.h"
#include "server/RoomLogic.h"
#include "server/SessionHub.h"

namespace pelmora::server {

struct ServerOptions {
    HubOptions hub;
    RoomLimits rooms;
    std::size_t maxFrame = protocol::kMaxClientFrame;  // bytes; a longer frame is refused unbuffered (1009)
    double ratePerSecond = 50;                          // messages per connection; 0 turns the limit off
    double rateBurst = 100;
    int rateStrikes = 3;                               // refusals in a row that close the connection
    std::size_t queueMessages = 1024;                   // outgoing queue of one connection
    std::size_t queueBytes = 1 << 20;
    std::chrono::milliseconds pingInterval{2000};
    int missedPongs = 3;                                // pings unanswered in a row that drop the connection
    std::chrono::milliseconds helloTimeout{10000};      // a connection that says no hello is closed
    std::chrono::milliseconds closeTimeout{2000};       // a close handshake that takes longer ends hard
    std::size_t maxConnections = 10000;
};

class RoomServer {
public:
    // The open-room store is the server's own (in memory) unless one is given; a given one must
    // outlive the server.
    explicit RoomServer(ServerOptions options = {}, OpenRoomStore* store = nullptr);
    ~RoomServer();  // stops
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // Listens on address:port (port 0: any free one) and starts the server's thread. Returns the
    // port bound. Throws std::system_error when the address cannot be used (a port in use, an
    // address that is not this machine's) and std::logic_error when it runs already.
    std::uint16_t Start(const std::string& address, std::uint16_t port);
    // Stops accepting, closes every connection with a close frame (1001), ends every session and
    // joins the thread. Harmless when not running.
    void Stop();

    bool Running() const;
    std::uint16_t Port() const;
    const Metrics& Stats() const;

    struct Impl;  // the server's state, in RoomServer.cpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelmora::server
