/*
 * Tests a room against a seat query, stopping at the first mismatch; properties the query does not
 * name are ignored, and its maxPlayers 0 accepts any size.
 */
#include "server/OpenRoomStore.h"

namespace pelmora::server {

bool Matches(const OpenRoom& room, const SeatQuery& query) {
    if (room.version != query.version) return false;
    if (room.players >= room.maxPlayers) return false;
    if (query.maxPlayers > 0 && room.maxPlayers != query.maxPlayers) return false;
    for (const auto& [key, value] : query.expected) {
        auto it = room.props.find(key);
        if (it == room.props.end() || it->second != value) return false;
    }
    return true;
}

}  // namespace pelmora::server
