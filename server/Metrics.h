#pragma once
// What GET /metrics tells (Prometheus text format). Counted on the server's thread, read from any.
#include <atomic>
#include <cstdint>
#include <string>

namespace pelmora::server {

struct Metrics {
    std::atomic<std::int64_t> connections{0};  // open WebSocket connections
    std::atomic<std::int64_t> sessions{0};     // sessions, connected or holding their seat
    std::atomic<std::int64_t> heldSessions{0};  // sessions whose connection dropped, within the grace
    std::atomic<std::int64_t> rooms{0};
    std::atomic<std::uint64_t> relayed{0};          // calls and events relayed
    std::atomic<std::uint64_t> refusedFrames{0};    // frames refused: too big, binary, malformed, over the rate
    std::atomic<std::uint64_t> droppedSessions{0};  // connections that ended without a close
    std::atomic<std::uint64_t> resumedSessions{0};
    std::atomic<std::uint64_t> closedByServer{0};   // sessions the server ended (errors, limits)
    std::atomic<std::uint64_t> redirected{0};       // joiners sent to another node's room
    std::atomic<std::uint64_t> refusedTickets{0};   // joinTicket with a ticket that held no seat here

    std::string Prometheus() const;
};

}  // namespace pelmora::server
