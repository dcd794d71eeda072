#pragma once
// The room service of a simulated device: the network's, passed through, counting the
// acknowledgements ("PutRPC") this table sends for the peer's moves, by which the device keeps
// to real time around the peer's last card.
//
// The peer's moves go to the table as they come: two devices in virtual time do not keep the same
// pace, so a peer that runs ahead sends its move while this table is still gathering the last
// game, dealing, or finishing its own turn change, and the table holds it until it can play it.
#include "sim/RelayRooms.h"

namespace pelmora {

class DeviceRooms final : public RelayRooms {
public:
    explicit DeviceRooms(RoomService& inner) : RelayRooms(inner) {}

    using RoomService::Rpc;
    void Rpc(int view, const std::string& m, RpcTarget t, std::vector<RpcArg> a) override {
        if (m == "PutRPC") ++acksSent_;
        inner_.Rpc(view, m, t, std::move(a));
    }
    // Acknowledgements of the peer's moves sent so far.
    int AcksSent() const { return acksSent_; }

private:
    int acksSent_ = 0;
};

}  // namespace pelmora
