#pragma once
// The room service of a simulated device: the network's, passed through, except that the peer's
// moves ("PutXyRPC") wait until this table is ready to take them.
//
// Two devices in virtual time do not keep the same pace: a peer that runs ahead would send its
// move while this table is still gathering the last game, dealing, or finishing its own turn
// change, where a real device, a second behind at most, is always ready for it. A move held back
// here is a message that took longer on its way, which the network may always do; the calls
// behind it wait with it, so the order the peer sent them in is kept.
#include <deque>
#include <functional>
#include <map>

#include "sim/RelayRooms.h"

namespace pelmora {

class DeviceRooms final : public RelayRooms {
public:
    // `ready`: this table can take the peer's move now.
    DeviceRooms(RoomService& inner, std::function<bool()> ready) : RelayRooms(inner), ready_(std::move(ready)) {}

    // Hands over the held calls that may go now, in order; drops them all when `drop`.
    void Release(bool drop);
    std::size_t Held() const { return held_.size(); }

    void SetViewHandler(int view, RpcHandler handler) override;
    using RoomService::Rpc;
    void Rpc(int view, const std::string& m, RpcTarget t, std::vector<RpcArg> a) override {
        if (m == "PutRPC") ++acksSent_;
        inner_.Rpc(view, m, t, std::move(a));
    }
    // Acknowledgements of the peer's moves sent so far.
    int AcksSent() const { return acksSent_; }


private:
    struct Call {
        int view;
        std::string method;
        std::vector<RpcArg> args;
        int sender;
    };
    std::function<bool()> ready_;
    std::map<int, RpcHandler> handlers_;
    std::deque<Call> held_;
    int acksSent_ = 0;
};

}  // namespace pelmora
