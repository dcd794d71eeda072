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

#include "platform/rooms/RoomService.h"

namespace pelmora {

class DeviceRooms final : public RoomService {
public:
    // `ready`: this table can take the peer's move now.
    DeviceRooms(RoomService& inner, std::function<bool()> ready) : inner_(inner), ready_(std::move(ready)) {}

    // Hands over the held calls that may go now, in order; drops them all when `drop`.
    void Release(bool drop);
    std::size_t Held() const { return held_.size(); }

    void SetGameVersion(const std::string& v) override { inner_.SetGameVersion(v); }
    void SetNickname(const std::string& n) override { inner_.SetNickname(n); }
    bool Connect() override { return inner_.Connect(); }
    bool IsConnected() const override { return inner_.IsConnected(); }
    ClientState State() const override { return inner_.State(); }
    void Disconnect() override { inner_.Disconnect(); }
    void JoinRandomRoom(const Properties& e, int m) override { inner_.JoinRandomRoom(e, m); }
    void CreateRoom(int m, const Properties& p, const std::vector<std::string>& l) override { inner_.CreateRoom(m, p, l); }
    void LeaveRoom() override { inner_.LeaveRoom(); }
    void RefreshLobby() override { inner_.RefreshLobby(); }
    std::vector<RoomInfo> LobbyRooms() const override { return inner_.LobbyRooms(); }
    void RefreshCounts() override { inner_.RefreshCounts(); }
    int CountOfRooms() const override { return inner_.CountOfRooms(); }
    int CountOfPlayers() const override { return inner_.CountOfPlayers(); }
    bool InRoom() const override { return inner_.InRoom(); }
    std::optional<RoomInfo> CurrentRoom() const override { return inner_.CurrentRoom(); }
    std::vector<RoomPlayer> Players() const override { return inner_.Players(); }
    std::optional<RoomPlayer> PlayerByActor(int a) const override { return inner_.PlayerByActor(a); }
    int LocalActor() const override { return inner_.LocalActor(); }
    bool IsMasterClient() const override { return inner_.IsMasterClient(); }
    void SetLocalPlayerProperties(const Properties& p) override { inner_.SetLocalPlayerProperties(p); }
    Properties LocalPlayerProperties() const override { return inner_.LocalPlayerProperties(); }
    void SetRoomProperties(const Properties& p) override { inner_.SetRoomProperties(p); }
    void Instantiate(const std::string& t, const float (&p)[3], const float (&r)[3]) override { inner_.Instantiate(t, p, r); }
    void SetInstantiateHandler(InstantiateHandler h) override { inner_.SetInstantiateHandler(std::move(h)); }
    void SetDestroyHandler(DestroyHandler h) override { inner_.SetDestroyHandler(std::move(h)); }
    void SetViewHandler(int view, RpcHandler handler) override;
    using RoomService::Rpc;
    void Rpc(int view, const std::string& m, RpcTarget t, std::vector<RpcArg> a) override {
        if (m == "PutRPC") ++acksSent_;
        inner_.Rpc(view, m, t, std::move(a));
    }
    // Acknowledgements of the peer's moves sent so far.
    int AcksSent() const { return acksSent_; }
    // The peer's Go/Stop decisions and game ends handed to the table so far.
    int DecisionsReceived() const { return decisions_; }
    void RaiseEvent(std::uint8_t c, std::vector<RpcArg> d, RpcTarget t) override { inner_.RaiseEvent(c, std::move(d), t); }
    void AddCallbackTarget(RoomCallbacks* t) override { inner_.AddCallbackTarget(t); }
    void RemoveCallbackTarget(RoomCallbacks* t) override { inner_.RemoveCallbackTarget(t); }
    void Service() override { inner_.Service(); }

private:
    struct Call {
        int view;
        std::string method;
        std::vector<RpcArg> args;
        int sender;
    };
    RoomService& inner_;
    std::function<bool()> ready_;
    std::map<int, RpcHandler> handlers_;
    std::deque<Call> held_;
    int acksSent_ = 0;
    int decisions_ = 0;
};

}  // namespace pelmora
