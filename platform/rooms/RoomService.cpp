#include "platform/rooms/RoomService.h"

namespace pelmora {
namespace {
OfflineRoomService g_offline;
RoomService* g_rooms = nullptr;
}  // namespace
RoomService& Rooms() { return g_rooms ? *g_rooms : g_offline; }
void InstallRoomService(RoomService* service) { g_rooms = service; }
}  // namespace pelmora
