/*
 * Implements the RoomService interface by handing each call, arguments and all, to another
 * RoomService and returning that one's answer. It keeps nothing but a reference, so connection,
 * room and player state live in the inner service. A derived class overrides just the calls it
 * wants to change and reaches the inner service through the base version: GameRooms in
 * apps/pelmora.cpp starts a local server in Connect and then calls RelayRooms::Connect.
 */
#pragma once
// A room service that passes everything to another one: the base of the game window's own
// adjustments around the network's service.
#include "platform/rooms/RoomService.h"

namespace pelmora {

class RelayRooms : public RoomService {
public:
    // Stores the reference without using it and takes no ownership: the inner service must outlive
    // the calls made here. GameRooms relies on this when it passes *net to the base and then moves
    // the pointer into its own member.
    explicit RelayRooms(RoomService& inner) : inner_(inner) {}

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
    void SetViewHandler(int v, RpcHandler h) override { inner_.SetViewHandler(v, std::move(h)); }
    using RoomService::Rpc;
    // The using declaration above keeps any other Rpc overloads of the base callable; this
    // override would otherwise hide them by name.
    void Rpc(int view, const std::string& m, RpcTarget t, std::vector<RpcArg> a) override {
        inner_.Rpc(view, m, t, std::move(a));
    }
    void RaiseEvent(std::uint8_t c, std::vector<RpcArg> d, RpcTarget t) override { inner_.RaiseEvent(c, std::move(d), t); }
    // The target is registered with the inner service itself, so its callbacks do not pass through
    // this class.
    void AddCallbackTarget(RoomCallbacks* t) override { inner_.AddCallbackTarget(t); }
    void RemoveCallbackTarget(RoomCallbacks* t) override { inner_.RemoveCallbackTarget(t); }
    void Service() override { inner_.Service(); }

protected:
    RoomService& inner_;
};

}  // namespace pelmora
