#pragma once
// The open-room store of a single server, in memory. Safe to use from several threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "server/OpenRoomStore.h"

namespace pelmora::server {

class MemoryOpenRoomStore final : public OpenRoomStore {
public:
    void Add(const OpenRoom& room) override;
    void Update(const std::string& name, const Properties& props) override;
    void ReleaseSeat(const std::string& name) override;
    void Remove(const std::string& name) override;
    std::optional<std::string> TakeSeat(const SeatQuery& query) override;
    std::vector<OpenRoom> List(const std::string& version, std::size_t limit) const override;

    // The room as stored (for tests).
    std::optional<OpenRoom> Find(const std::string& name) const;
    std::size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, OpenRoom> rooms_;  // by age
    std::unordered_map<std::string, std::uint64_t> byName_;
};

}  // namespace pelmora::server
