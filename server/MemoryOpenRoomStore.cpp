/*
 * Keeps open rooms in two maps under one mutex: rooms_ holds them by a growing arrival number, and
 * byName_ leads from a name to that number. Both must change together, since a lookup by name goes
 * on to rooms_ with the number it found. Full rooms stay stored but are passed over until a seat
 * is released.
 */
#include "server/MemoryOpenRoomStore.h"

namespace pelmora::server {

void MemoryOpenRoomStore::Add(const OpenRoom& room) {
    std::lock_guard lock(mutex_);
    // Adding a name again drops its old entry, so the room goes to the back of the queue.
    if (auto it = byName_.find(room.name); it != byName_.end()) rooms_.erase(it->second);
    const std::uint64_t order = next_++;
    rooms_[order] = room;
    byName_[room.name] = order;
}

void MemoryOpenRoomStore::Update(const std::string& name, const Properties& props) {
    std::lock_guard lock(mutex_);
    if (auto it = byName_.find(name); it != byName_.end()) rooms_[it->second].props = props;
}

void MemoryOpenRoomStore::ReleaseSeat(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto it = byName_.find(name); it != byName_.end()) {
        OpenRoom& room = rooms_[it->second];
        if (room.players > 0) --room.players;
    }
}

void MemoryOpenRoomStore::Remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto it = byName_.find(name); it != byName_.end()) {
        rooms_.erase(it->second);
        byName_.erase(it);
    }
}

std::optional<std::string> MemoryOpenRoomStore::TakeSeat(const SeatQuery& query) {
    std::lock_guard lock(mutex_);
    // The map walks its numbers upwards, so the first match is the oldest; counting the player
    // under the same lock keeps two callers off one last seat.
    for (auto& [order, room] : rooms_) {
        if (!Matches(room, query)) continue;
        ++room.players;
        return room.name;
    }
    return std::nullopt;
}

std::vector<OpenRoom> MemoryOpenRoomStore::List(const std::string& version, std::size_t limit) const {
    std::lock_guard lock(mutex_);
    std::vector<OpenRoom> out;
    for (const auto& [order, room] : rooms_) {
        if (out.size() >= limit) break;
        if (room.version == version && room.players < room.maxPlayers) out.push_back(room);
    }
    return out;
}

std::optional<OpenRoom> MemoryOpenRoomStore::Find(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = byName_.find(name);
    if (it == byName_.end()) return std::nullopt;
    return rooms_.at(it->second);
}

std::size_t MemoryOpenRoomStore::Size() const {
    std::lock_guard lock(mutex_);
    return rooms_.size();
}

}  // namespace pelmora::server
