/*
 * Keeps the game's side of a room session: calls become protocol frames, and arriving frames
 * become room state and callbacks. Arrivals are handled only inside Service(), which takes the
 * socket's events and passes them through Apply. Matchmaking requests go out under a request id
 * filed in matches_, by which their answers are recognised. A redirect opens a second socket in
 * move_ while socket_ stays in use; its welcome makes it the new socket_. Replaced sockets wait in
 * retired_ until they have finished. Callbacks may call back in, so state is settled before they
 * run.
 */
#include "platform/rooms/NetRoomService.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Report.h"

namespace pelmora {

namespace {

using Clock = std::chrono::steady_clock;
// Whichever of these two limits is reached first makes MaybeAck send an ack of its own.
constexpr std::int64_t kAckEvery = 32;
constexpr std::chrono::seconds kAckAtLeast{1};
// Redirects one join may follow: each node's store may find the seat on another node again.
constexpr int kMaxHops = 3;

// Joins the call operators of several lambdas into one overload set, so std::visit picks the
// lambda by message type. A message type that no lambda accepts does not compile.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
template <class... F>
Visitor(F...) -> Visitor<F...>;

// Leaves isLocal and isMaster unset; Decorated works them out each time a player is handed to the
// game.
RoomPlayer ToPlayer(const protocol::PlayerState& p) {
    RoomPlayer out;
    out.actor = p.actor;
    out.nickname = p.nickname;
    out.props = p.props;
    return out;
}

NetObject ToObject(const protocol::ObjectState& s) {
    NetObject out;
    out.view = s.view;
    out.owner = s.owner;
    out.templateName = s.templateName;
    for (int i = 0; i < 3; ++i) {
        out.position[i] = s.position[static_cast<std::size_t>(i)];
        out.rotation[i] = s.rotation[static_cast<std::size_t>(i)];
    }
    return out;
}

// Applies changes to properties; returns the keys that were set, as the callbacks take them.
Properties Merge(Properties& props, const protocol::PropertyChanges& changes) {
    Properties set;
    for (const auto& [key, value] : changes) {
        // A change without a value deletes its key. With changes {a=1, b=none}, props gains a and
        // loses b, and the returned set holds a alone.
        if (value) {
            props[key] = *value;
            set.emplace(key, *value);
        } else {
            props.erase(key);
        }
    }
    return set;
}

// Each entry gets a value, so messages built from this set keys and delete none.
protocol::PropertyChanges AsChanges(const Properties& props) {
    protocol::PropertyChanges out;
    for (const auto& [key, value] : props) out.emplace(key, value);
    return out;
}

// Why values cannot go out as they stand: the protocol's limits, checked before the server does.
std::string ArgsProblem(const std::vector<RpcArg>& args) {
    // An empty result means the values can go. The limits are inclusive: exactly kMaxArgs
    // arguments pass. Text is measured in bytes, not characters.
    if (args.size() > protocol::kMaxArgs) return "more than " + std::to_string(protocol::kMaxArgs) + " arguments";
    for (const auto& a : args)
        if (const auto* s = std::get_if<std::string>(&a); s && s->size() > protocol::kMaxArgText)
            return "a text argument longer than " + std::to_string(protocol::kMaxArgText) + " bytes";
    return {};
}

std::string PropsProblem(const Properties& props) {
    if (props.size() > protocol::kMaxProperties)
        return "more than " + std::to_string(protocol::kMaxProperties) + " properties";
    for (const auto& [key, value] : props) {
        // Keys must have 1 to kMaxKeyLength bytes. An empty set of properties passes.
        if (key.empty() || key.size() > protocol::kMaxKeyLength) return "a property key of " + std::to_string(key.size()) + " bytes";
        if (const auto* s = std::get_if<std::string>(&value); s && s->size() > protocol::kMaxTextValue)
            return "the property " + Report::Quote(key, 64) + " longer than " + std::to_string(protocol::kMaxTextValue) +
                   " bytes";
    }
    return {};
}

// NaN and infinities fail; exactly plus or minus kMaxCoordinate still passes. Taking the array by
// reference keeps its length, which std::begin and std::end need.
bool Finite(const float (&v)[3]) {
    return std::all_of(std::begin(v), std::end(v),
                       [](float f) { return std::isfinite(f) && std::fabs(f) <= protocol::kMaxCoordinate; });
}

// Cut to the protocol's length at a character boundary.
std::string Nickname(std::string text) {
    if (text.size() <= protocol::kMaxNickname) return text;
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). If a
    // three-byte character starts at kMaxNickname - 1, the cut moves back one byte onto its lead
    // byte and the whole character is dropped. Reading text[cut] is in range because the text is
    // longer than the limit here.
    std::size_t cut = protocol::kMaxNickname;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

}  // namespace

// address_ is parsed from the member addressText_, not from the moved-from parameter, so
// addressText_ must be declared before it in the class. An address that does not parse is kept as
// empty and only reported by Connect.
NetRoomService::NetRoomService(std::string address, rooms::SocketOptions options)
    : addressText_(std::move(address)), address_(rooms::ParseServerAddress(addressText_)), options_(options) {}

// Only releases the sockets: no target hears OnDisconnected and no destroy handler runs for
// objects still in the room.
NetRoomService::~NetRoomService() {
    move_.reset();
    socket_.reset();
    retired_.clear();
}

// ---- connection

void NetRoomService::SetGameVersion(const std::string& version) { version_ = version; }
// Used in the hello of the next socket, opened by Connect or by a redirect; a session already up
// is not told.
void NetRoomService::SetNickname(const std::string& nickname) { nickname_ = Nickname(nickname); }

bool NetRoomService::Connect() {
    // refusedConnect_ is a failure that Service has yet to report. Connect is turned away until
    // then, so one refusal is not overwritten by another.
    if (socket_ || refusedConnect_) {
        Log::Warning("Room service: Connect while " + std::string(ToString(State())) + "; ignored");
        return false;
    }
    room_.reset();
    localActor_ = 0;
    closing_ = false;
    reconnecting_ = false;
    welcomed_ = false;
    // Set before the checks below, so a refused Connect also shows Connecting until the next
    // Service reports it.
    state_ = ClientState::Connecting;
    if (!address_) {
        Log::Warning("Room service: the server address " + Report::Quote(addressText_) + " is not host:port");
        // The caller gets false now and the targets get OnDisconnected from the next Service, so
        // no callback runs inside Connect.
        refusedConnect_ = DisconnectCause::ExceptionOnConnect;
        return false;
    }
    if (!protocol::IsValidGameVersion(version_)) {
        Log::Warning("Room service: the game version " + Report::Quote(version_) +
                     " is not 1 to 32 letters, digits, '.', '_' or '-'");
        refusedConnect_ = DisconnectCause::ExceptionOnConnect;
        return false;
    }
    socket_ = std::make_unique<rooms::RoomSocket>(*address_, rooms::HelloInfo{version_, nickname_}, options_);
    return true;
}

// Stays true while a dropped connection is being resumed, because Dropped leaves welcomed_ set.
// State() tells the two apart.
bool NetRoomService::IsConnected() const { return welcomed_ && !closing_; }

ClientState NetRoomService::State() const {
    // Reconnecting is laid over state_ instead of stored in it, so after a resume the earlier
    // state, such as Joined, shows again without being restored.
    if (reconnecting_ && !closing_) return ClientState::Reconnecting;
    return state_;
}

// Only starts the close. The room and socket_ stay until Service meets the Closed event, which
// leaves the room and calls OnDisconnected; until then Connect is refused, and welcomes and
// messages still arriving are ignored.
void NetRoomService::Disconnect() {
    if (!socket_ || closing_) return;
    AbandonMove();
    closing_ = true;
    state_ = ClientState::Disconnecting;
    socket_->Close();
}

// ---- matchmaking

void NetRoomService::AbandonMove() {
    // The socket is parked in retired_ to finish closing, and Service drops it once Finished() is
    // true. No callback runs, so the caller decides what the game hears.
    if (!move_) return;
    Log::Info("Room service: no longer following room ", move_->room, " to ", move_->address);
    move_->socket->Close();
    retired_.push_back(std::move(move_->socket));
    move_.reset();
}

void NetRoomService::JoinRandomRoom(const Properties& expected, int maxPlayers) {
    if (std::string why = PropsProblem(expected); !why.empty()) {
        Log::Warning("Room service: JoinRandomRoom with " + why + "; not sent");
        return;
    }
    // A new join or room of the game's own takes the place of a redirect being followed.
    AbandonMove();
    // A negative maxPlayers goes out as 0. Joining is entered only once the request was handed to
    // the socket. The request is remembered because OnError repeats it when a ticket is refused,
    // and hops_ starts again so each join by the game has its full number of redirects.
    if (Send(protocol::JoinRandom{expected, std::max(0, maxPlayers), true}, "JoinRandomRoom", Match::JoinRandom)) {
        state_ = ClientState::Joining;
        joinAsked_ = JoinAsked{expected, std::max(0, maxPlayers)};
        hops_ = 0;
    }
}

void NetRoomService::CreateRoom(int maxPlayers, const Properties& props, const std::vector<std::string>& lobbyProps) {
    if (std::string why = PropsProblem(props); !why.empty()) {
        Log::Warning("Room service: CreateRoom with " + why + "; not sent");
        return;
    }
    // Comes after the property check, so a call refused there leaves a redirect being followed
    // untouched.
    AbandonMove();
    if (Send(protocol::CreateRoom{maxPlayers, props, lobbyProps}, "CreateRoom", Match::CreateRoom))
        state_ = ClientState::Joining;
}

void NetRoomService::LeaveRoom() {
    // The room stays in place until the server's Left message is applied; only then do the objects
    // go and OnLeftRoom run.
    if (!InRoomFor("LeaveRoom")) return;
    if (Send(protocol::LeaveRoom{}, "LeaveRoom")) state_ = ClientState::Leaving;
}

// Only asks. LobbyRooms() keeps giving the previous list until a RoomList message replaces it
// whole, and no callback announces that.
void NetRoomService::RefreshLobby() { Send(protocol::ListRooms{}, "RefreshLobby"); }
std::vector<RoomInfo> NetRoomService::LobbyRooms() const { return lobby_; }
// The two counts below change when a Counts message arrives, and also with the welcome of a new
// session.
void NetRoomService::RefreshCounts() { Send(protocol::CountsRequest{}, "RefreshCounts"); }
int NetRoomService::CountOfRooms() const { return countRooms_; }
int NetRoomService::CountOfPlayers() const { return countPlayers_; }

// ---- the current room

bool NetRoomService::InRoom() const { return room_.has_value(); }

// Gives a copy, with the head count taken from the stored players, so it follows those who enter
// and leave.
std::optional<RoomInfo> NetRoomService::CurrentRoom() const {
    if (!room_) return std::nullopt;
    return RoomInfo{room_->name, static_cast<int>(room_->players.size()), room_->maxPlayers, room_->props};
}

// The flags are worked out on a copy at the moment of asking. A change of master therefore only
// has to change room_->master, not the stored players.
RoomPlayer NetRoomService::Decorated(const RoomPlayer& player) const {
    RoomPlayer out = player;
    out.isLocal = player.actor == localActor_;
    out.isMaster = room_ && player.actor == room_->master;
    return out;
}

std::vector<RoomPlayer> NetRoomService::Players() const {
    std::vector<RoomPlayer> out;
    if (!room_) return out;
    for (const auto& [actor, p] : room_->players) out.push_back(Decorated(p));
    return out;
}

std::optional<RoomPlayer> NetRoomService::PlayerByActor(int actor) const {
    if (!room_) return std::nullopt;
    auto it = room_->players.find(actor);
    if (it == room_->players.end()) return std::nullopt;
    return Decorated(it->second);
}

int NetRoomService::LocalActor() const { return room_ ? localActor_ : 0; }
// The test against 0 keeps an unset local actor from matching a master that is also 0.
bool NetRoomService::IsMasterClient() const { return room_ && localActor_ != 0 && room_->master == localActor_; }

void NetRoomService::SetLocalPlayerProperties(const Properties& props) {
    if (std::string why = PropsProblem(props); !why.empty()) {
        Log::Warning("Room service: SetLocalPlayerProperties with " + why + "; not set");
        return;
    }
    // localProps_ changes at once, while the player's entry in the room changes only when the
    // server's playerProps message is applied.
    for (const auto& [key, value] : props) localProps_[key] = value;
    // Before the session is up they are kept and sent with it.
    if (welcomed_ && !closing_) Send(protocol::SetPlayerProps{AsChanges(props)}, "SetLocalPlayerProperties");
}

Properties NetRoomService::LocalPlayerProperties() const { return localProps_; }

void NetRoomService::SetRoomProperties(const Properties& props) {
    if (!InRoomFor("SetRoomProperties")) return;
    if (std::string why = PropsProblem(props); !why.empty()) {
        Log::Warning("Room service: SetRoomProperties with " + why + "; not sent");
        return;
    }
    // room_->props is not touched here: the new values show, and OnRoomPropertiesUpdate runs, when
    // a roomProps message arrives.
    Send(protocol::SetRoomProps{AsChanges(props)}, "SetRoomProperties");
}

// ---- objects, calls, events

void NetRoomService::Instantiate(const std::string& templateName, const float (&position)[3],
                                 const float (&rotation)[3]) {
    if (!InRoomFor("Instantiate")) return;
    // The whole call is dropped if one coordinate fails, so no partly valid object goes out.
    if (!protocol::IsValidName(templateName) || !Finite(position) || !Finite(rotation)) {
        Log::Warning("Room service: Instantiate of " + Report::Quote(templateName, 64) +
                     " with a name or a coordinate the server does not take; not sent");
        return;
    }
    protocol::Instantiate m;
    m.templateName = templateName;
    for (std::size_t i = 0; i < 3; ++i) {
        m.position[i] = position[i];
        m.rotation[i] = rotation[i];
    }
    // Nothing is made locally. An object enters room_->objects, and the instantiate handler runs,
    // when an instantiated message with its view number is applied.
    Send(m, "Instantiate");
}

// A handler set late is not told of objects already in the room.
void NetRoomService::SetInstantiateHandler(InstantiateHandler handler) { instantiate_ = std::move(handler); }
void NetRoomService::SetDestroyHandler(DestroyHandler handler) { destroy_ = std::move(handler); }

// An empty handler removes the entry. Entries also go when their object is destroyed or its room
// is left, so a view number used again needs a new handler.
void NetRoomService::SetViewHandler(int view, RpcHandler handler) {
    if (handler) views_[view] = std::move(handler);
    else views_.erase(view);
}

void NetRoomService::Rpc(int view, const std::string& method, RpcTarget target, std::vector<RpcArg> args) {
    if (!InRoomFor("Rpc")) return;
    // A later check overwrites an earlier reason, so only one is logged: a call with view 0 and a
    // bad method name is reported as "view 0".
    std::string why = ArgsProblem(args);
    if (!protocol::IsValidName(method)) why = "a method name that is not 1 to 64 letters, digits or _";
    if (view < 1) why = "view " + std::to_string(view);
    if (!why.empty()) {
        Log::Warning("Room service: Rpc " + Report::Quote(method, 64) + " with " + why + "; not sent");
        return;
    }
    // Runs nothing locally, whatever the target: view handlers are called only for rpc messages
    // that arrive from the server.
    Send(protocol::RpcRequest{view, method, target, std::move(args)}, "Rpc");
}

void NetRoomService::RaiseEvent(std::uint8_t code, std::vector<RpcArg> data, RpcTarget target) {
    if (!InRoomFor("RaiseEvent")) return;
    std::string why = ArgsProblem(data);
    if (target == RpcTarget::AllBuffered) why = "a buffered target (events go to others or all)";
    if (!why.empty()) {
        Log::Warning("Room service: RaiseEvent " + std::to_string(code) + " with " + why + "; not sent");
        return;
    }
    Send(protocol::EventRequest{code, target, std::move(data)}, "RaiseEvent");
}

// ---- callbacks

void NetRoomService::AddCallbackTarget(RoomCallbacks* target) {
    // Null and repeated targets are ignored, so a target added twice is still called once per
    // round and needs one removal.
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void NetRoomService::RemoveCallbackTarget(RoomCallbacks* target) {
    // Targets are plain pointers that Each calls through, so a target must be removed before it is
    // destroyed.
    targets_.erase(std::remove(targets_.begin(), targets_.end(), target), targets_.end());
}

// A target removed by an earlier one in the same round is not called.
template <class F>
void NetRoomService::Each(F&& f) {
    // Works on a snapshot, since a callback may add or remove targets and so invalidate a loop
    // over targets_ itself. With targets A and B, if A removes B and adds C, then B is skipped and
    // C waits for the next round.
    const std::vector<RoomCallbacks*> targets = targets_;
    for (RoomCallbacks* t : targets)
        if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) f(*t);
}

// ---- sending

bool NetRoomService::CanSend(const char* what) const {
    // Having a socket is enough: messages are handed to it before the welcome and during a
    // reconnect too.
    if (socket_ && !closing_) return true;
    Log::Warning(std::string("Room service: ") + what + " while not connected; not sent");
    return false;
}

bool NetRoomService::InRoomFor(const char* what) const {
    // The connection is checked first, so a call without one logs that reason alone and not also
    // the missing room.
    if (!CanSend(what)) return false;
    if (room_) return true;
    Log::Warning(std::string("Room service: ") + what + " outside a room; not sent");
    return false;
}

bool NetRoomService::Send(const protocol::ClientMessage& message, const char* what, std::optional<Match> match) {
    if (!CanSend(what)) return false;
    std::optional<std::int64_t> rid;
    // Only matchmaking requests get an id. Nothing here sets the counter back between sessions, so
    // a new request does not reuse the id of an old one.
    if (match) rid = nextRid_++;
    // What has been handled goes with the frame: no ack of its own is needed for it.
    std::optional<std::int64_t> ack;
    // With handledSeq_ 12 and ackedSeq_ 9 the frame carries ack 12, and MaybeAck then has nothing
    // left to send. Before the welcome there is no session to acknowledge.
    if (welcomed_ && handledSeq_ > ackedSeq_) ack = handledSeq_;
    std::string text = protocol::EncodeClient(message, rid, ack);
    if (text.size() > protocol::kMaxClientFrame) {
        // The server would close the connection for it.
        Log::Warning(std::string("Room service: ") + what + " of " + std::to_string(text.size()) +
                     " bytes is longer than the server takes (" + std::to_string(protocol::kMaxClientFrame) +
                     "); not sent");
        return false;
    }
    // Filed only after the size check, so a message that is not sent leaves no entry waiting for
    // an answer.
    if (match) matches_[*rid] = *match;
    socket_->Send(std::move(text));
    if (ack) {
        ackedSeq_ = *ack;
        ackedAt_ = Clock::now();
    }
    return true;
}

void NetRoomService::MaybeAck(bool force) {
    if (!welcomed_ || closing_ || handledSeq_ <= ackedSeq_) return;
    const auto now = Clock::now();
    // With 40 handled and 8 acknowledged, 32 are waiting and the ack goes out now. With 9 against
    // 8 it waits until a second has passed since the last ack, whether that went alone or with
    // another frame.
    if (!force && handledSeq_ - ackedSeq_ < kAckEvery && now - ackedAt_ < kAckAtLeast) return;
    socket_->Send(protocol::EncodeClient(protocol::Ack{handledSeq_}));
    ackedSeq_ = handledSeq_;
    ackedAt_ = now;
}

// ---- what arrives

void NetRoomService::Service() {
    if (servicing_) return;  // a callback that calls Service() again
    servicing_ = true;
    // Clears the flag on every way out, including the early returns and an exception from a
    // callback; otherwise later calls to Service would do nothing.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{servicing_};

    std::erase_if(retired_, [](const auto& s) { return s->Finished(); });
    if (refusedConnect_) {
        // The stored cause is cleared before Closed runs the callbacks, so a target may call
        // Connect again from OnDisconnected.
        DisconnectCause cause = *std::exchange(refusedConnect_, std::nullopt);
        Closed(cause);
        return;
    }
    if (!socket_) return;
    // The pointer stays valid through the loop and its address cannot be taken by a new socket: a
    // replaced socket moves to retired_, which is swept only at the top of Service, and nested
    // calls return early.
    rooms::RoomSocket* current = socket_.get();
    for (rooms::SocketEvent& e : current->Take()) {
        Apply(e);
        if (socket_.get() != current) return;  // closed, or connected anew from a callback
    }
    // Runs after the first socket's events, so a redirect just applied is followed up in the same
    // call, while a closed session has already dropped its move.
    if (move_) FollowMove();
    // Checked on each call even when nothing arrived, so the last few messages are acknowledged
    // after the time limit without waiting for more traffic.
    if (socket_) MaybeAck(false);
}

void NetRoomService::FollowMove() {
    rooms::RoomSocket* next = move_->socket.get();
    for (rooms::SocketEvent& e : next->Take()) {
        // Until the new node answers, only its Welcome and Closed matter; other events are
        // skipped. After the welcome move_ is empty and this test fails, so the rest of the same
        // batch goes to Apply as events of the current session.
        if (move_ && move_->socket.get() == next) {
            if (e.kind == rooms::SocketEvent::Kind::Welcome) {
                MoveArrived(e);
            } else if (e.kind == rooms::SocketEvent::Kind::Closed) {
                const std::string address = move_->address;
                const std::string room = move_->room;
                retired_.push_back(std::move(move_->socket));
                // The move is cleared before JoinFailed, so a target may start another join from
                // the callback. The first session is still up and serves it.
                move_.reset();
                Log::Warning("Room service: the node " + Report::Quote(address, 140) + " that holds room " +
                             Report::Quote(room, 64) + " cannot be reached; the join failed");
                JoinFailed("the node that holds the room cannot be reached");
                return;
            }
            continue;
        }
        if (socket_.get() != next) return;  // closed, or connected anew from a callback
        Apply(e);
    }
}

// The node followed to has given the session: the first node is left, and the ticket redeemed.
void NetRoomService::MoveArrived(const rooms::SocketEvent& welcome) {
    // Taken out of move_ first, so everything called from here on sees no redirect in progress.
    Move move = std::move(*move_);
    move_.reset();
    // Events of the first socket are not taken after this, so its closing does not reach the
    // targets as OnDisconnected.
    socket_->Send(protocol::EncodeClient(protocol::Bye{}));
    socket_->Close();
    retired_.push_back(std::move(socket_));
    socket_ = std::move(move.socket);
    reconnecting_ = false;  // whatever the first connection was doing, the new one is up
    // Answers of the first node that had not come are not coming.
    matches_.clear();
    Log::Info("Room service: on the node ", move.address, " of room ", move.room, "; redeeming the ticket");
    // Comes before the ticket so that the player's properties reach the new node ahead of the
    // join. State stays Joining and OnConnectedToMaster is not called: to the game this is still
    // the same join.
    TakeWelcome(std::get<protocol::Welcome>(welcome.frame.message));
    // Filed as JoinTicket, which lets OnError try an ordinary join when the ticket is refused.
    if (!Send(protocol::JoinTicket{move.ticket}, "JoinRandomRoom", Match::JoinTicket))
        JoinFailed("the ticket could not be sent");
}

void NetRoomService::OnRedirect(const protocol::Redirect& redirect, std::optional<Match> answered) {
    // An empty `answered` also compares unequal to JoinRandom, so a redirect without the id of a
    // waiting join opens no connection.
    if (answered != Match::JoinRandom || move_ || closing_) {
        Log::Warning("Room service: a redirect to " + Report::Quote(redirect.address, 140) +
                     " that answers no join; ignored");
        return;
    }
    auto address = rooms::ParseServerAddress(redirect.address);
    if (!address) {
        Log::Warning("Room service: a redirect to " + Report::Quote(redirect.address, 140) +
                     ", which is not host:port; the join failed");
        JoinFailed("the server sent the join to an address that cannot be used");
        return;
    }
    // Counts over the whole join, across nodes: redirects 1, 2 and 3 are followed, and the fourth
    // makes the count 4 and fails the join.
    if (++hops_ > kMaxHops) {
        Log::Warning("Room service: the join was redirected more than " + std::to_string(kMaxHops) +
                     " times; the join failed");
        JoinFailed("the join was redirected too many times");
        return;
    }
    Log::Info("Room service: room ", redirect.room, " is on the node ", redirect.address, "; following it there");
    // The current session is kept until the new node sends its welcome, so a node that cannot be
    // reached costs the join but not the connection.
    move_ = Move{std::make_unique<rooms::RoomSocket>(*address, rooms::HelloInfo{version_, nickname_}, options_),
                 redirect.address, redirect.ticket, redirect.room};
}

// A new session's welcome (a first connection, or the node a join followed): its sequence numbers
// begin again, and it gets the player's properties.
void NetRoomService::TakeWelcome(const protocol::Welcome& welcome) {
    // Both are reset before the Send below; a leftover handledSeq_ would attach an ack counted in
    // the previous session.
    handledSeq_ = ackedSeq_ = 0;
    countRooms_ = welcome.rooms;
    countPlayers_ = welcome.players;
    if (!localProps_.empty()) Send(protocol::SetPlayerProps{AsChanges(localProps_)}, "SetLocalPlayerProperties");
}

void NetRoomService::EndJoining() {
    // A join can end while the player is still in an earlier room, in which case the state goes
    // back to Joined. States other than Joining are left as they are.
    if (state_ == ClientState::Joining) state_ = room_ ? ClientState::Joined : ClientState::ConnectedToMaster;
}

void NetRoomService::JoinFailed(const std::string& text) {
    // Settled before the callbacks, so a target that starts a new join from OnJoinRandomFailed
    // does not have its Joining state overwritten.
    EndJoining();
    Each([&](RoomCallbacks& t) { t.OnJoinRandomFailed(kRequestRefused, text); });
}

void NetRoomService::Apply(rooms::SocketEvent& event) {
    using Kind = rooms::SocketEvent::Kind;
    switch (event.kind) {
        case Kind::Welcome: {
            if (closing_) return;
            welcomed_ = true;
            state_ = ClientState::ConnectedToMaster;
            // Sends the stored properties before the callbacks, so a join started in
            // OnConnectedToMaster goes out after them.
            TakeWelcome(std::get<protocol::Welcome>(event.frame.message));
            Each([](RoomCallbacks& t) { t.OnConnectedToMaster(); });
            return;
        }
        case Kind::Message:
            if (closing_) return;
            Apply(event.frame);
            // Raised only after the message was applied, so an ack covers finished work: while
            // message 8 is being handled, a call sent from its callback acknowledges 7 at most.
            // The comparison keeps the number from going back.
            if (event.frame.seq > handledSeq_) handledSeq_ = event.frame.seq;
            MaybeAck(false);
            return;
        case Kind::Dropped:
            // The room, the waiting requests and the sequence numbers are kept, since a resume
            // carries on the same session.
            reconnecting_ = true;
            Log::Info("Room service: connection dropped; reconnecting");
            return;
        case Kind::Resumed:
            reconnecting_ = false;
            Log::Info("Room service: reconnected");
            return;
        case Kind::Closed: Closed(event.cause); return;
    }
}

void NetRoomService::Closed(DisconnectCause cause) {
    // Moved away first, so a destroy handler run by LeaveLocally can no longer send on it. There
    // is no socket when Service reports a refused Connect.
    if (socket_) retired_.push_back(std::move(socket_));
    AbandonMove();
    LeaveLocally();
    // Flags, requests and state are settled before OnDisconnected, so a target may call Connect
    // from it. A room that was open gets its destroy handler calls but no OnLeftRoom.
    welcomed_ = closing_ = reconnecting_ = false;
    matches_.clear();
    state_ = ClientState::Disconnected;
    Log::Info("Room service: disconnected, ", std::string(ToString(cause)));
    Each([cause](RoomCallbacks& t) { t.OnDisconnected(cause); });
}

void NetRoomService::LeaveLocally() {
    if (!room_) return;
    // The objects are moved out and the room cleared before any handler runs: a handler already
    // sees InRoom() false and cannot disturb the loop.
    std::map<int, NetObject> objects = std::move(room_->objects);
    room_.reset();
    localActor_ = 0;
    for (const auto& [view, object] : objects) {
        views_.erase(view);
        // Called through a copy, because the handler may replace itself with SetDestroyHandler
        // while it runs.
        if (DestroyHandler h = destroy_) h(view);
    }
}

void NetRoomService::OnJoined(const protocol::Joined& joined) {
    // Joining from inside a room leaves the old one first, so the game sees its objects destroyed
    // and OnLeftRoom before the new room appears.
    if (room_) {
        LeaveLocally();
        Each([](RoomCallbacks& t) { t.OnLeftRoom(); });
    }
    // Built aside and moved into room_ when complete, so no callback can see it half filled.
    Room room;
    room.name = joined.room.name;
    room.maxPlayers = joined.room.maxPlayers;
    room.props = joined.room.props;
    room.master = joined.room.master;
    for (const auto& p : joined.room.players) room.players[p.actor] = ToPlayer(p);
    if (!room.players.count(joined.actor)) {
        // The server always lists the joiner; without it the room still works for calls.
        Log::Warning("Room service: joined room " + Report::Quote(room.name, 64) + " does not list actor " +
                     std::to_string(joined.actor));
        RoomPlayer self;
        self.actor = joined.actor;
        self.nickname = nickname_;
        self.props = localProps_;
        room.players[joined.actor] = self;
    }
    for (const auto& o : joined.objects) room.objects[o.view] = ToObject(o);
    room_ = std::move(room);
    localActor_ = joined.actor;
    state_ = ClientState::Joined;
    Log::Info("Room service: joined ", room_->name, " as actor ", localActor_);
    Each([](RoomCallbacks& t) { t.OnJoinedRoom(); });
    // The objects are already in room_ when OnJoinedRoom runs; the handler is told of them
    // afterwards, one by one. The loop reads the message, so changes a handler makes to the room
    // do not disturb it.
    for (const auto& o : joined.objects) {
        // closing_ is tested as well because Disconnect leaves room_ in place until the Closed
        // event.
        if (!room_ || closing_) return;  // disconnected from a callback
        if (InstantiateHandler h = instantiate_) h(ToObject(o));
    }
}

void NetRoomService::OnError(const protocol::Error& error, std::optional<std::int64_t> rid) {
    std::string text = std::string(protocol::ToString(error.code)) + ": " + error.message;
    std::optional<Match> match;
    if (rid) {
        if (auto it = matches_.find(*rid); it != matches_.end()) {
            match = it->second;
            // Removed on the first answer, so the same id cannot be matched twice.
            matches_.erase(it);
        }
    }
    Log::Warning("Room service: the server refused a request: " + text);
    // Calls and property changes carry no filed id, so their refusal ends with the log line. The
    // repeated join below leaves the state at Joining and does not reset hops_, so redirects it
    // meets add to those already followed.
    if (!match) return;
    // The seat a ticket held is gone (it lapsed on the way): any seat on this node will do.
    if (*match == Match::JoinTicket && joinAsked_ &&
        Send(protocol::JoinRandom{joinAsked_->expected, joinAsked_->maxPlayers, true}, "JoinRandomRoom",
             Match::JoinRandom))
        return;
    // Covers a refused random join, and a refused ticket whose replacement join could not be sent.
    if (*match != Match::CreateRoom) {
        JoinFailed(text);
        return;
    }
    EndJoining();
    Each([&](RoomCallbacks& t) { t.OnCreateRoomFailed(kRequestRefused, text); });
}

void NetRoomService::Apply(const protocol::ServerFrame& frame) {
    std::optional<Match> answered;
    // Error is left out because OnError looks up the id itself. Created is left out so that its
    // entry survives and a later Joined or Error with the same id still finds it.
    if (frame.rid && !std::holds_alternative<protocol::Error>(frame.message) &&
        !std::holds_alternative<protocol::Created>(frame.message)) {
        if (auto it = matches_.find(*frame.rid); it != matches_.end()) {
            answered = it->second;
            matches_.erase(it);
        }
    }
    // Guards the lambdas below that use room_ directly; true means the message was logged and must
    // be ignored.
    auto outside = [&](std::string_view op) {
        if (room_) return false;
        Log::Warning("Room service: " + std::string(op) + " from the server outside a room; ignored");
        return true;
    };
    std::visit(
        Visitor{
            [&](const protocol::Welcome&) { Log::Warning("Room service: a second welcome; ignored"); },
            [&](const protocol::Resumed&) { Log::Warning("Room service: resumed in a running session; ignored"); },
            [&](const protocol::Error& m) { OnError(m, frame.rid); },
            [&](const protocol::JoinRandomFailed& m) {
                // Passes on the server's own code and text, whereas JoinFailed reports
                // kRequestRefused.
                if (state_ == ClientState::Joining) state_ = room_ ? ClientState::Joined : ClientState::ConnectedToMaster;
                Each([&](RoomCallbacks& t) { t.OnJoinRandomFailed(m.code, m.message); });
            },
            [&](const protocol::Created&) { Each([](RoomCallbacks& t) { t.OnCreatedRoom(); }); },
            [&](const protocol::Redirect& m) { OnRedirect(m, answered); },
            [&](const protocol::Joined& m) { OnJoined(m); },
            [&](const protocol::Left&) {
                if (!room_) return;
                // The destroy handlers run first, then the state changes, then OnLeftRoom, from
                // which a target can already start another join.
                LeaveLocally();
                state_ = ClientState::ConnectedToMaster;
                Each([](RoomCallbacks& t) { t.OnLeftRoom(); });
            },
            [&](const protocol::PlayerEntered& m) {
                if (outside("playerEntered")) return;
                RoomPlayer p = ToPlayer(m.player);
                // An actor already listed is replaced, not added twice.
                room_->players[p.actor] = p;
                RoomPlayer shown = Decorated(p);
                Each([&](RoomCallbacks& t) { t.OnPlayerEnteredRoom(shown); });
            },
            [&](const protocol::PlayerLeft& m) {
                if (outside("playerLeft")) return;
                auto it = room_->players.find(m.actor);
                if (it == room_->players.end()) {
                    Log::Warning("Room service: playerLeft for actor " + std::to_string(m.actor) + " not in the room");
                    return;
                }
                // Copied with its flags before the erase, so targets still learn who left while
                // Players() no longer lists them.
                RoomPlayer gone = Decorated(it->second);
                room_->players.erase(it);
                Each([&](RoomCallbacks& t) { t.OnPlayerLeftRoom(gone); });
            },
            [&](const protocol::MasterChanged& m) {
                if (outside("masterChanged")) return;
                // Stored even when the actor is not listed, in which case no callback runs. It
                // must precede Decorated, which compares with it to set isMaster.
                room_->master = m.actor;
                auto it = room_->players.find(m.actor);
                if (it == room_->players.end()) return;
                RoomPlayer master = Decorated(it->second);
                Each([&](RoomCallbacks& t) { t.OnMasterClientSwitched(master); });
            },
            [&](const protocol::RoomList& m) {
                lobby_.clear();
                for (const auto& r : m.rooms) lobby_.push_back(RoomInfo{r.name, r.players, r.maxPlayers, r.props});
            },
            [&](const protocol::Counts& m) {
                countRooms_ = m.rooms;
                countPlayers_ = m.players;
            },
            [&](const protocol::PlayerProps& m) {
                if (!room_) return;  // outside a room the server only keeps them
                auto it = room_->players.find(m.actor);
                if (it == room_->players.end()) {
                    Log::Warning("Room service: playerProps for actor " + std::to_string(m.actor) + " not in the room");
                    return;
                }
                // Targets are called even if the message only deleted keys; `changed` is then
                // empty.
                Properties changed = Merge(it->second.props, m.props);
                // Keeps the copy that TakeWelcome sends to a new session in step with the server,
                // deletions included.
                if (m.actor == localActor_) Merge(localProps_, m.props);
                RoomPlayer p = Decorated(it->second);
                Each([&](RoomCallbacks& t) { t.OnPlayerPropertiesUpdate(p, changed); });
            },
            [&](const protocol::RoomProps& m) {
                if (outside("roomProps")) return;
                Properties changed = Merge(room_->props, m.props);
                Each([&](RoomCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
            },
            [&](const protocol::Instantiated& m) {
                if (outside("instantiated")) return;
                NetObject o = ToObject(m.object);
                // Stored before the handler runs and also when there is none, so a later destroyed
                // message finds the view.
                room_->objects[o.view] = o;
                if (InstantiateHandler h = instantiate_) h(o);
            },
            [&](const protocol::Destroyed& m) {
                if (outside("destroyed")) return;
                if (!room_->objects.erase(m.view)) {
                    Log::Warning("Room service: destroyed view " + std::to_string(m.view) + " that was never made");
                    return;
                }
                // The object and its view handler are both gone before the destroy handler runs. A
                // view that was not in the room does not reach it.
                views_.erase(m.view);
                if (DestroyHandler h = destroy_) h(m.view);
            },
            [&](const protocol::RpcRelay& m) {
                if (outside("rpc")) return;
                auto it = views_.find(m.view);
                if (it == views_.end()) {
                    Log::Info("Room service: Rpc ", m.method, " for view ", m.view, " that has no receiver; dropped");
                    // Not kept for later: a handler set after this point does not get the call.
                    return;
                }
                RpcHandler h = it->second;  // the handler may replace itself
                h(m.method, m.args, m.sender);
            },
            [&](const protocol::EventRelay& m) {
                if (outside("event")) return;
                const auto code = static_cast<std::uint8_t>(m.code);
                // Each target gets every event whatever its code, and picks out its own.
                Each([&](RoomCallbacks& t) { t.OnEvent(code, m.data, m.sender); });
            },
        },
        frame.message);
}

}  // namespace pelmora
