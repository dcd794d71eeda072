#pragma once
// The realtime room service as the table sees it: whether a room connection is up, leaving it,
// the master-client flag, and remote calls by method name. Until a room server is configured the
// game runs on the offline service, which is never connected.
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace pelmora {

using RpcArg = std::variant<int, std::string>;
enum class RpcTarget { Others, All };

class RoomService {
public:
    virtual ~RoomService() = default;
    virtual bool IsConnected() const = 0;
    virtual bool IsMasterClient() const = 0;
    virtual void Disconnect() = 0;
    virtual void Rpc(const std::string& method, RpcTarget target, std::vector<RpcArg> args) = 0;
};

class OfflineRoomService final : public RoomService {
public:
    bool IsConnected() const override { return false; }
    bool IsMasterClient() const override { return false; }
    void Disconnect() override {}
    void Rpc(const std::string&, RpcTarget, std::vector<RpcArg>) override {}
};

RoomService& Rooms();
void InstallRoomService(RoomService* service);  // nullptr: back to offline

}  // namespace pelmora
