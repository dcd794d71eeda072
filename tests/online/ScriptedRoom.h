/*
 * Plays the network for the online tests from a single queue of closures. A request from the table
 * is recorded and updates the plain flags at once, while its answer is queued; running the answer
 * changes the room state first and then tells the callback targets, so a callback that asks the
 * room sees the new state. The scripted peer's joins, boards, calls and events enter the same
 * queue, so they keep their order with the table's own traffic. A test therefore has to let frames
 * run after each step before it looks for the effect.
 */
#pragma once
// A room service for one device against a scripted peer. It records what the table sends, and
// delivers callbacks, remote calls (with the sender's actor) and instantiated objects from
// Service(), on the frame loop, in order, as the networked client does. The table's own calls to
// everyone come back to it with its own actor, in order with the rest.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/rooms/RoomService.h"

namespace pelmora::testing {

class ScriptedRoom final : public RoomService {
public:
    // One remote call as the table made it, kept whatever its target, so calls meant only for
    // others can be checked too.
    struct Sent {
        int view;
        std::string method;
        RpcTarget target;
        std::vector<RpcArg> args;
    };
    struct Created {
        int maxPlayers;
        Properties props;
        std::vector<std::string> lobby;
    };

    // ---- what the scripted world holds
    bool openRoomWaiting = false;  // a random join finds a room whose master (the peer) waits
    std::string peerName = "bob";
    // The waiting room's text shows these as "3 / 5 Games", rooms first.
    int roomsOnServer = 3, playersOnServer = 5;

    // ---- what the table did
    std::vector<Sent> sent;
    std::vector<std::string> versions;
    std::vector<std::string> nicknames;
    std::vector<std::pair<Properties, int>> joinRandoms;
    std::vector<Created> created;
    std::vector<std::string> instantiated;
    Properties localProps;
    int connects = 0, disconnects = 0;

    // ---- the service
    void SetGameVersion(const std::string& v) override { versions.push_back(v); }
    void SetNickname(const std::string& n) override { nicknames.push_back(n); }
    // Returning true only means the attempt has begun: IsConnected() stays false until the queued
    // answer has run.
    bool Connect() override {
        ++connects;
        state_ = ClientState::Connecting;
        Later([this] {
            connected_ = true;
            state_ = ClientState::ConnectedToMaster;
            Each([](RoomCallbacks& c) { c.OnConnectedToMaster(); });
        });
        return true;
    }
    bool IsConnected() const override { return connected_; }
    ClientState State() const override { return state_; }
    // The connection, the room and the peer are gone as soon as this returns, and only
    // OnDisconnected waits for the queue. A call without a connection is counted but brings no
    // callback.
    void Disconnect() override {
        ++disconnects;
        if (!connected_) return;
        connected_ = false;
        inRoom_ = false;
        peer_.reset();
        state_ = ClientState::Disconnected;
        Later([this] { Each([](RoomCallbacks& c) { c.OnDisconnected(DisconnectCause::DisconnectByClient); }); });
    }
    // Whether a room is found is decided by openRoomWaiting when the answer runs, not when the
    // table asks. On success the peer is actor 1 and master and this device is actor 2; on failure
    // the state goes back to ConnectedToMaster. `expected` must hold "level", which the peer's
    // properties copy.
    void JoinRandomRoom(const Properties& expected, int maxPlayers) override {
        joinRandoms.push_back({expected, maxPlayers});
        state_ = ClientState::Joining;
        Later([this, expected, maxPlayers] {
            if (!openRoomWaiting) {
                state_ = ClientState::ConnectedToMaster;
                Each([](RoomCallbacks& c) { c.OnJoinRandomFailed(32760, "No match found"); });
                return;
            }
            inRoom_ = true;
            master_ = false;
            local_ = 2;
            peer_ = RoomPlayer{1, peerName, {{"level", expected.at("level")}, {"team", 1}}, false, true};
            room_ = RoomInfo{"room-1", 2, maxPlayers, expected};
            state_ = ClientState::Joined;
            Each([](RoomCallbacks& c) { c.OnJoinedRoom(); });
        });
    }
    // The creator becomes actor 1 and master, alone in the room until PeerJoins(). OnCreatedRoom
    // reaches every target before the first OnJoinedRoom goes out.
    void CreateRoom(int maxPlayers, const Properties& props, const std::vector<std::string>& lobby) override {
        created.push_back({maxPlayers, props, lobby});
        state_ = ClientState::Joining;
        Later([this, maxPlayers, props] {
            inRoom_ = true;
            master_ = true;
            local_ = 1;
            room_ = RoomInfo{"room-1", 1, maxPlayers, props};
            state_ = ClientState::Joined;
            Each([](RoomCallbacks& c) { c.OnCreatedRoom(); });
            Each([](RoomCallbacks& c) { c.OnJoinedRoom(); });
        });
    }
    int CountOfRooms() const override { return roomsOnServer; }
    int CountOfPlayers() const override { return playersOnServer; }
    bool InRoom() const override { return inRoom_; }
    // room_ keeps its last contents after a disconnect, so the flag decides whether there is a
    // room.
    std::optional<RoomInfo> CurrentRoom() const override {
        if (!inRoom_) return std::nullopt;
        return room_;
    }
    // Built anew on each call, the own player first. The own name is fixed to the "alice" that
    // EnterOnline() configures, not taken from the recorded nicknames.
    std::vector<RoomPlayer> Players() const override {
        std::vector<RoomPlayer> out;
        if (!inRoom_) return out;
        out.push_back(RoomPlayer{local_, "alice", localProps, true, master_});
        if (peer_) out.push_back(*peer_);
        return out;
    }
    std::optional<RoomPlayer> PlayerByActor(int actor) const override {
        for (const RoomPlayer& p : Players())
            if (p.actor == actor) return p;
        return std::nullopt;
    }
    int LocalActor() const override { return inRoom_ ? local_ : 0; }
    bool IsMasterClient() const override { return inRoom_ && master_; }
    // Merges key by key: a property set earlier and not named here keeps its value.
    void SetLocalPlayerProperties(const Properties& props) override {
        for (auto& [k, v] : props) localProps[k] = v;
    }
    Properties LocalPlayerProperties() const override { return localProps; }
    // The view number is taken now and the object handed over later, so views follow the order of
    // the calls. The peer's boards draw from the same counter, so no two objects share a view.
    void Instantiate(const std::string& templateName, const float (&position)[3], const float (&rotation)[3]) override {
        instantiated.push_back(templateName);
        NetObject o;
        o.view = nextView_++;
        o.owner = local_;
        o.templateName = templateName;
        for (int i = 0; i < 3; ++i) {
            o.position[i] = position[i];
            o.rotation[i] = rotation[i];
        }
        Later([this, o] {
            if (onInstantiate_) onInstantiate_(o);
        });
    }
    void SetInstantiateHandler(InstantiateHandler h) override { onInstantiate_ = std::move(h); }
    // An empty handler removes the view, after which calls to it are dropped and HasView() is
    // false.
    void SetViewHandler(int view, RpcHandler h) override {
        if (h)
            views_[view] = std::move(h);
        else
            views_.erase(view);
    }
    using RoomService::Rpc;
    void Rpc(int view, const std::string& method, RpcTarget target, std::vector<RpcArg> args) override {
        // The arguments are copied into the record before the delivery below moves them away.
        sent.push_back({view, method, target, args});
        if (target != RpcTarget::Others) Deliver(view, method, std::move(args), local_);
    }
    void RaiseEvent(std::uint8_t code, std::vector<RpcArg> data, RpcTarget target) override {
        events.push_back({code, data});
        // A target of Others gets no echo on this device, as with Rpc().
        if (target != RpcTarget::Others)
            Later([this, code, data] { Each([&](RoomCallbacks& c) { c.OnEvent(code, data, local_); }); });
    }
    void AddCallbackTarget(RoomCallbacks* t) override { targets_.push_back(t); }
    void RemoveCallbackTarget(RoomCallbacks* t) override { std::erase(targets_, t); }
    void Service() override {
        // What arrives while this runs comes in the next frame.
        std::size_t n = due_.size();
        for (std::size_t i = 0; i < n && !due_.empty(); ++i) {
            // Taken off the queue before it runs, so a closure that queues more work or calls
            // Service() again cannot meet itself.
            auto f = std::move(due_.front());
            due_.pop_front();
            f();
        }
    }

    // ---- the scripted peer
    int PeerActor() const { return local_ == 1 ? 2 : 1; }
    // The peer gets whichever of actors 1 and 2 this device does not have. Targets are given a
    // copy, because a callback that disconnects clears peer_ while later targets still need the
    // player.
    void PeerJoins() {
        Later([this] {
            peer_ = RoomPlayer{PeerActor(), peerName, {}, false, false};
            room_.playerCount = 2;
            RoomPlayer p = *peer_;
            Each([&](RoomCallbacks& c) { c.OnPlayerEnteredRoom(p); });
        });
    }
    void PeerLeaves() {
        Later([this] {
            // With nobody there, leaving changes nothing and calls nobody.
            if (!peer_) return;
            RoomPlayer p = *peer_;
            peer_.reset();
            room_.playerCount = 1;
            Each([&](RoomCallbacks& c) { c.OnPlayerLeftRoom(p); });
        });
    }
    // The peer's board; returns its view.
    int PeerInstantiates(const std::string& templateName) {
        NetObject o;
        // The caller gets this number before the table has seen the object. Wait for HasView()
        // before calling on it, as ToOpeningAsMaster() does, or the call may find no handler.
        o.view = nextView_++;
        o.owner = PeerActor();
        o.templateName = templateName;
        Later([this, o] {
            if (onInstantiate_) onInstantiate_(o);
        });
        return o.view;
    }
    // A call from the peer (or, with `sender`, from anyone) arriving on a view.
    void PeerCalls(int view, const std::string& method, std::vector<RpcArg> args, std::optional<int> sender = {}) {
        // The sender is fixed here, when the call is queued, so a later change of the local actor
        // does not alter it.
        Deliver(view, method, std::move(args), sender.value_or(PeerActor()));
    }
    void PeerCalls(const std::string& method, std::vector<RpcArg> args, std::optional<int> sender = {}) {
        PeerCalls(kTableView, method, std::move(args), sender);
    }
    bool HasView(int view) const { return views_.count(view) > 0; }

    // ---- looking at what was sent
    const Sent* Last(const std::string& method) const {
        // Searches from the newest call back. The pointer goes into `sent`, so it must not be kept
        // across frames in which the table may call again.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->method == method) return &*it;
        return nullptr;
    }
    int Count(const std::string& method) const {
        int n = 0;
        for (const Sent& s : sent) n += s.method == method;
        return n;
    }
    struct Event {
        std::uint8_t code;
        std::vector<RpcArg> data;
    };
    // Only the events the table raises; those from PeerEvent() are not recorded.
    std::vector<Event> events;
    void PeerEvent(std::uint8_t code, std::vector<RpcArg> data) {
        Later([this, code, data] { Each([&](RoomCallbacks& c) { c.OnEvent(code, data, PeerActor()); }); });
    }

private:
    void Later(std::function<void()> f) { due_.push_back(std::move(f)); }
    // Walks a copy because a callback may add or remove targets. One removed during the round is
    // skipped, and one added hears from the next round on.
    void Each(const std::function<void(RoomCallbacks&)>& f) {
        std::vector<RoomCallbacks*> copy = targets_;
        for (RoomCallbacks* t : copy)
            if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) f(*t);
    }
    void Deliver(int view, const std::string& method, std::vector<RpcArg> args, int sender) {
        Later([this, view, method, args, sender] {
            // Looked up on delivery, so a handler installed after the call was queued still
            // receives it, and a view without one drops the call.
            auto it = views_.find(view);
            if (it == views_.end()) return;
            // The copy keeps the handler alive if it unregisters its own view while running.
            RpcHandler h = it->second;
            h(method, args, sender);
        });
    }

    bool connected_ = false, inRoom_ = false, master_ = false;
    int local_ = 1;
    ClientState state_ = ClientState::PeerCreated;
    std::optional<RoomPlayer> peer_;
    RoomInfo room_;
    std::vector<RoomCallbacks*> targets_;
    std::map<int, RpcHandler> views_;
    InstantiateHandler onInstantiate_;
    std::deque<std::function<void()>> due_;
    int nextView_ = kFirstInstantiatedView;
};

inline std::string Text(const RpcArg& a) { return std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : "<int>"; }
// The wrong type yields a number that fails a comparison instead of an exception; Text() does the
// same with "<int>".
inline int Int(const RpcArg& a) { return std::holds_alternative<int>(a) ? std::get<int>(a) : -99999; }

}  // namespace pelmora::testing
