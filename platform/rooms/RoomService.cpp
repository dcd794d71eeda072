/*
 * Picks the room service the game talks to, the installed one or else the offline one, and turns
 * room values into a score or a name; the installed pointer is never deleted here, so its owner
 * must keep it alive while it is installed.
 */
#include "platform/rooms/RoomService.h"

namespace pelmora {
namespace {
OfflineRoomService g_offline;
RoomService* g_rooms = nullptr;
}  // namespace

// The choice is made on each call, so a reference kept across InstallRoomService still names the
// earlier service.
RoomService& Rooms() { return g_rooms ? *g_rooms : g_offline; }
void InstallRoomService(RoomService* service) { g_rooms = service; }

int RoomPlayer::Score() const {
    auto it = props.find("score");
    if (it == props.end()) return 0;
    // A score stored as text gives null here, so "12" counts as 0.
    const int* n = std::get_if<int>(&it->second);
    return n ? *n : 0;
}

std::string_view ToString(ClientState state) {
    switch (state) {
        case ClientState::PeerCreated: return "PeerCreated";
        case ClientState::Connecting: return "Connecting";
        case ClientState::ConnectedToMaster: return "ConnectedToMaster";
        case ClientState::Joining: return "Joining";
        case ClientState::Joined: return "Joined";
        case ClientState::Leaving: return "Leaving";
        case ClientState::Reconnecting: return "Reconnecting";
        case ClientState::Disconnecting: return "Disconnecting";
        case ClientState::Disconnected: return "Disconnected";
    }
    // Reached only by a value outside the enum, such as one cast from a number.
    return "Unknown";
}

std::string_view ToString(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None: return "None";
        case DisconnectCause::DisconnectByClient: return "DisconnectByClient";
        case DisconnectCause::DisconnectByServer: return "DisconnectByServer";
        case DisconnectCause::ServerTimeout: return "ServerTimeout";
        case DisconnectCause::ExceptionOnConnect: return "ExceptionOnConnect";
        case DisconnectCause::VersionMismatch: return "VersionMismatch";
    }
    return "Unknown";
}

}  // namespace pelmora
