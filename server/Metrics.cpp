/*
 * Renders the server's gauges and counters as Prometheus text: a HELP line, a TYPE line and one
 * unlabelled sample for each. Prometheus() passes the struct's atomics to Put one by one, and Put
 * appends to one shared string. Each value is loaded by itself, so a scrape taken while counts
 * change is not one consistent snapshot.
 */
#include "server/Metrics.h"

namespace pelmora::server {

namespace {
// A template because the gauges are signed and the counters unsigned. With rooms at 3 the sample
// reads "pelmora_rooms 3"; its newline lets the next metric start cleanly.
template <class N>
void Put(std::string& out, const char* name, const char* type, const char* help, const std::atomic<N>& value) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
    out += name;
    out += ' ';
    out += std::to_string(value.load());
    out += '\n';
}
}  // namespace

std::string Metrics::Prometheus() const {
    std::string out;
    Put(out, "pelmora_connections", "gauge", "Open WebSocket connections.", connections);
    Put(out, "pelmora_sessions", "gauge", "Sessions, connected or holding their seat.", sessions);
    Put(out, "pelmora_held_sessions", "gauge", "Sessions whose connection dropped, within the reconnect grace.",
        heldSessions);
    Put(out, "pelmora_rooms", "gauge", "Rooms.", rooms);
    Put(out, "pelmora_relayed_messages_total", "counter", "Calls and events relayed.", relayed);
    Put(out, "pelmora_refused_frames_total", "counter", "Frames refused.", refusedFrames);
    Put(out, "pelmora_dropped_sessions_total", "counter", "Connections that ended without a close.",
        droppedSessions);
    Put(out, "pelmora_resumed_sessions_total", "counter", "Sessions resumed on a new connection.", resumedSessions);
    Put(out, "pelmora_closed_by_server_total", "counter", "Sessions the server ended.", closedByServer);
    Put(out, "pelmora_redirected_joiners_total", "counter", "Joiners sent to a room another node holds.", redirected);
    Put(out, "pelmora_refused_tickets_total", "counter", "Tickets refused: wrong, used or lapsed.", refusedTickets);
    return out;
}

}  // namespace pelmora::server
