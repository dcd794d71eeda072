/*
 * Keeps the players and rooms of one server in memory and answers the requests that act on them.
 * Handle sends each request to its method, which checks it, changes the state, replies through the
 * outbox and tells the rest of the room with ToRoom. The store is told in step of rooms opened and
 * removed, seats given back, changed room properties and counts. Joining and creating both end in
 * Seat, and leaving, being moved and disconnecting all go through Leave, so membership changes in
 * just those two places. A session must Enter before Handle accepts its requests, and no lock is
 * taken, so calls must not overlap.
 */
#include "server/RoomLogic.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pelmora::server {

using namespace protocol;

// A session's state from Enter to Exit. room points into a RoomData owned by rooms_ and is null
// outside a room; actor is then 0. Seat sets both and Leave clears both, before the room can be
// erased.
struct RoomLogic::Player {
    std::string version;
    std::string nickname;
    Properties props;  // kept outside rooms too; they go with the player into the next room
    RoomData* room = nullptr;
    int actor = 0;
};

// A room lives as long as it has members: CreateRoom makes it and seats its creator at once, and
// the Leave that empties it erases it.
struct RoomLogic::RoomData {
    std::string name;
    std::string version;
    int maxPlayers = 2;
    Properties props;
    std::vector<std::string> lobby;
    // 0 means no master yet; the first Seat fills it in. Afterwards it names a current member,
    // since Leave picks another when the master goes.
    int master = 0;
    // Only grows, so an actor number is not used twice in a room. Leave relies on this when it
    // drops calls and objects by actor.
    int nextActor = 1;
    int nextView = kFirstInstantiatedView;
    // The map's order matters: its first entry is the member who has been in the room longest,
    // which is how Leave picks a new master.
    std::map<int, SessionId> members;  // by actor
    std::vector<ObjectState> objects;  // in the order they were made
    std::vector<RpcRelay> buffered;    // in the order they were first sent, stamped with their sender
};

namespace {

Error Bad(std::string message) { return Error{ErrorCode::BadField, std::move(message)}; }
Error NotInRoom() { return Error{ErrorCode::NotInRoom, "not in a room"}; }
// Sent as an answer rather than returned as the sender's fault: it does not count toward the
// errors in a row that close a session.
Error Unavailable() {
    return Error{ErrorCode::Unavailable, "matchmaking is unavailable for a moment; tables in progress go on"};
}

// The properties after the changes, or an error when they would pass a limit.
std::optional<Error> Merge(const Properties& now, const PropertyChanges& changes, Properties& merged,
                           PropertyChanges& changed) {
    // Works on a copy, so a change set that breaks a limit leaves the caller's properties as they
    // were; callers move the copy in only on success.
    merged = now;
    // Only real differences go into changed. With a=1 and b=2 now, the changes a=1, b removed and
    // c removed give just b removed: a keeps its value and c was not there.
    for (const auto& [key, value] : changes) {
        auto it = merged.find(key);
        if (!value) {
            if (it != merged.end()) {
                merged.erase(it);
                changed[key] = std::nullopt;
            }
        } else if (it == merged.end() || it->second != *value) {
            merged[key] = *value;
            changed[key] = value;
        }
    }
    // Limits are checked on the final result, not after each key, so one request can remove a
    // property and add another while the set is at its maximum.
    if (merged.size() > kMaxProperties) return Bad("more than " + std::to_string(kMaxProperties) + " properties");
    if (EncodedSize(merged) > kMaxPropertiesBytes)
        return Bad("properties larger than " + std::to_string(kMaxPropertiesBytes) + " bytes");
    return std::nullopt;
}

}  // namespace

// The store and outbox are held by reference and must outlive this object; the destructor still
// calls the store.
RoomLogic::RoomLogic(OpenRoomStore& store, Outbox& outbox, RoomLimits limits)
    : store_(store), outbox_(outbox), limits_(limits) {}

RoomLogic::~RoomLogic() {
    // Rooms this server made must not stay behind in a store that outlives it.
    for (const auto& [name, room] : rooms_) store_.Remove(name);
}

// A second Enter for the same session is ignored, which keeps its first version and nickname and
// stops the player being counted twice.
void RoomLogic::Enter(SessionId session, const std::string& version, const std::string& nickname) {
    if (players_.count(session)) return;
    auto player = std::make_unique<Player>();
    player->version = version;
    player->nickname = nickname;
    players_[session] = std::move(player);
    ++counts_[version].players;
    CountsChanged(version);
}

// The room is left first, while the player's entry still exists; the entry goes last because p
// refers into it until then.
void RoomLogic::Exit(SessionId session) {
    auto it = players_.find(session);
    if (it == players_.end()) return;
    Player& p = *it->second;
    if (p.room) Leave(p);
    auto c = counts_.find(p.version);
    // The player count drops whenever the entry exists; the entry itself goes only when no rooms
    // of that version remain either. CountsChanged then publishes zeros, because CountsFor returns
    // an empty Counts for a missing version.
    if (c != counts_.end() && --c->second.players <= 0 && c->second.rooms <= 0) counts_.erase(c);
    CountsChanged(p.version);
    players_.erase(it);
}

// A returned error is the sender's fault; nullopt means the request was dealt with, even if the
// answer sent was a refusal such as Unavailable or JoinRandomFailed. rid ties a direct answer to
// its request; messages to the room carry none.
std::optional<Error> RoomLogic::Handle(SessionId session, const ClientMessage& message, std::optional<std::int64_t> rid) {
    auto it = players_.find(session);
    if (it == players_.end()) return Error{ErrorCode::NoHello, "no session"};
    Player& p = *it->second;
    if (auto* m = std::get_if<protocol::JoinRandom>(&message)) return JoinRandom(session, p, *m, rid);
    if (auto* m = std::get_if<protocol::CreateRoom>(&message)) return CreateRoom(session, p, *m, rid);
    if (auto* m = std::get_if<protocol::JoinTicket>(&message)) return JoinTicket(session, p, *m, rid);
    if (std::holds_alternative<LeaveRoom>(message)) {
        if (!p.room) return NotInRoom();
        Leave(p);
        outbox_.Send(session, Left{}, rid);
        return std::nullopt;
    }
    if (std::holds_alternative<protocol::ListRooms>(message)) {
        ListRooms(session, p, rid);
        return std::nullopt;
    }
    if (std::holds_alternative<CountsRequest>(message)) {
        // Starts from this server's own counts and adds those of the others if the store has them,
        // so the answer is sent either way.
        Counts counts = CountsFor(p.version);
        try {
            if (auto others = store_.OtherCounts(p.version)) {
                counts.rooms += others->rooms;
                counts.players += others->players;
            }
        } catch (const StoreUnavailable&) {
            // This server's own counts are still true; the others come back with the store.
        }
        outbox_.Send(session, counts, rid);
        return std::nullopt;
    }
    if (auto* m = std::get_if<protocol::SetPlayerProps>(&message)) return SetPlayerProps(p, m->props);
    if (auto* m = std::get_if<protocol::SetRoomProps>(&message)) return SetRoomProps(p, m->props);
    if (auto* m = std::get_if<protocol::Instantiate>(&message)) return Instantiate(p, *m);
    if (auto* m = std::get_if<RpcRequest>(&message)) return Rpc(session, p, *m);
    if (auto* m = std::get_if<EventRequest>(&message)) return Event(session, p, *m);
    return Bad(std::string("'") + std::string(OpName(message)) + "' is not a room request");
}

std::optional<Error> RoomLogic::JoinRandom(SessionId s, Player& p, const protocol::JoinRandom& m,
                                           std::optional<std::int64_t> rid) {
    // A shared store that is away: the player stays where it is and is told why.
    if (!store_.Available()) {
        outbox_.Send(s, Unavailable(), rid);
        return std::nullopt;
    }
    // The old room is left before a seat is sought, so a player is not in two rooms at once. This
    // Left has no rid, since the rid belongs to the answer to the join itself.
    if (p.room) {
        Leave(p);
        outbox_.Send(s, Left{}, std::nullopt);
    }
    std::optional<TakenSeat> seat;
    try {
        SeatQuery query{p.version, m.expected, m.maxPlayers, !m.follow};
        if (m.follow) {
            seat = store_.TakeSeatAnywhere(query);
        } else if (auto name = store_.TakeSeat(query)) {
            // A seat from TakeSeat has no address or ticket; the empty ticket is what sends it
            // past the redirect below to the local rooms.
            seat = TakenSeat{*name, {}, {}};
        }
    } catch (const StoreUnavailable&) {
        outbox_.Send(s, Unavailable(), rid);
        return std::nullopt;
    }
    if (seat && !seat->ticket.empty()) {
        // The seat is in a room another server holds, kept for this joiner by the ticket: the
        // client goes there and redeems it.
        ++redirected_;
        outbox_.Send(s, Redirect{seat->address, seat->ticket, seat->room}, rid);
        return std::nullopt;
    }
    // The store has already counted this seat as taken, so from here it must either be filled by
    // Seat or given back.
    RoomData* room = nullptr;
    if (seat) {
        auto it = rooms_.find(seat->room);
        if (it != rooms_.end() && static_cast<int>(it->second->members.size()) < it->second->maxPlayers)
            room = it->second.get();
        else
            // Full after all, or a room this server does not hold (a store shared with other
            // servers): the seat goes back, and the room stays where it is.
            store_.ReleaseSeat(seat->room);
    }
    if (!room) {
        outbox_.Send(s, JoinRandomFailed{}, rid);
        return std::nullopt;
    }
    Seat(s, p, *room, rid);
    return std::nullopt;
}

// The ticket is redeemed before the current room is left, so a player with a bad ticket stays
// where it is. Unlike an unreachable store, a refused ticket is returned as the sender's error.
std::optional<Error> RoomLogic::JoinTicket(SessionId s, Player& p, const protocol::JoinTicket& m,
                                           std::optional<std::int64_t> rid) {
    std::optional<std::string> name;
    try {
        name = store_.RedeemTicket(m.ticket, p.version);
    } catch (const StoreUnavailable&) {
        outbox_.Send(s, Unavailable(), rid);
        return std::nullopt;
    }
    RoomData* room = nullptr;
    if (name) {
        auto it = rooms_.find(*name);
        if (it != rooms_.end() && static_cast<int>(it->second->members.size()) < it->second->maxPlayers)
            room = it->second.get();
        else if (it != rooms_.end())
            store_.ReleaseSeat(*name);  // the seat the ticket held, which the room cannot give
    }
    if (!room) {
        ++ticketsRefused_;
        return Error{ErrorCode::Ticket, "the ticket does not hold a seat here (wrong, used or lapsed)"};
    }
    if (p.room) {
        Leave(p);
        outbox_.Send(s, Left{}, std::nullopt);
    }
    Seat(s, p, *room, rid);
    return std::nullopt;
}

std::optional<Error> RoomLogic::CreateRoom(SessionId s, Player& p, const protocol::CreateRoom& m,
                                           std::optional<std::int64_t> rid) {
    // All checks come before Leave, so a rejected request does not cost the player its current
    // room.
    if (m.maxPlayers < 1 || m.maxPlayers > kMaxRoomPlayers)
        return Bad("'maxPlayers' must be 1.." + std::to_string(kMaxRoomPlayers));
    if (m.props.size() > kMaxProperties || EncodedSize(m.props) > kMaxPropertiesBytes)
        return Bad("'props' larger than " + std::to_string(kMaxPropertiesBytes) + " bytes");
    if (p.room) {
        Leave(p);
        outbox_.Send(s, Left{}, std::nullopt);
    }
    auto room = std::make_unique<RoomData>();
    room->name = store_.RoomPrefix() + std::to_string(nextRoom_++);
    room->version = p.version;
    room->maxPlayers = m.maxPlayers;
    room->props = m.props;
    room->lobby = m.lobby;
    // The reference stays good after the move, because moving the unique_ptr into rooms_ does not
    // move the RoomData it owns.
    RoomData& r = *room;
    rooms_[r.name] = std::move(room);
    ++counts_[r.version].rooms;
    CountsChanged(r.version);
    // Registered with one player already counted: the creator is seated directly and takes no seat
    // through the store. A room for 4 therefore starts with 3 free seats.
    store_.Add(OpenRoom{r.name, r.version, 1, r.maxPlayers, r.props, r.lobby});
    // The creator gets two messages with the same rid, Created and then the Joined that Seat
    // sends.
    outbox_.Send(s, Created{r.name}, rid);
    Seat(s, p, r, rid);
    return std::nullopt;
}

// Does not check for space or touch the store's seat count; callers must have secured the seat and
// taken the player out of any earlier room.
void RoomLogic::Seat(SessionId s, Player& p, RoomData& room, std::optional<std::int64_t> rid) {
    const int actor = room.nextActor++;
    room.members[actor] = s;
    if (room.master == 0) room.master = actor;
    p.room = &room;
    p.actor = actor;
    // Sent after the member is added, so the newcomer finds itself in the state. The objects
    // travel in this message, ahead of the buffered calls, so a call on an instantiated view
    // arrives after its object is known.
    outbox_.Send(s, Joined{StateOf(room), actor, room.objects}, rid);
    for (const RpcRelay& call : room.buffered) outbox_.Send(s, call, std::nullopt);
    ToRoom(room, PlayerEntered{PlayerState{actor, p.nickname, p.props}}, s);
}

// The player must be in a room. room may be destroyed by the end of this call, so callers must not
// use a reference to it afterwards.
void RoomLogic::Leave(Player& p) {
    RoomData& room = *p.room;
    const int actor = p.actor;
    room.members.erase(actor);
    p.room = nullptr;
    p.actor = 0;
    // Calls buffered by the leaver are dropped, so later joiners do not replay calls from an actor
    // that is gone.
    std::erase_if(room.buffered, [&](const RpcRelay& call) { return call.sender == actor; });
    std::vector<int> destroyed;
    std::erase_if(room.objects, [&](const ObjectState& o) {
        if (o.owner != actor) return false;
        destroyed.push_back(o.view);
        return true;
    });
    // An emptied room is removed from the store outright instead of giving back a seat, and there
    // is nobody left to tell about the leaver's objects.
    if (room.members.empty()) {
        // Nobody is left: the room goes, from matchmaking too.
        store_.Remove(room.name);
        auto c = counts_.find(room.version);
        if (c != counts_.end() && --c->second.rooms <= 0 && c->second.players <= 0) counts_.erase(c);
        CountsChanged(room.version);
        // Copied because erasing the room destroys room.name, which must not serve as the key of
        // its own erase.
        const std::string name = room.name;
        rooms_.erase(name);
        return;
    }
    store_.ReleaseSeat(room.name);
    ToRoom(room, PlayerLeft{actor});
    if (room.master == actor) {
        // The lowest remaining actor number takes over: if master 1 leaves members 2 and 5, the
        // new master is 2.
        room.master = room.members.begin()->first;
        ToRoom(room, MasterChanged{room.master});
    }
    for (int view : destroyed) ToRoom(room, Destroyed{view});
}

// Works outside a room too, where the change is stored and nobody is told. Inside one, the whole
// room hears of it, the sender included.
std::optional<Error> RoomLogic::SetPlayerProps(Player& p, const PropertyChanges& changes) {
    Properties merged;
    PropertyChanges changed;
    if (auto error = Merge(p.props, changes, merged, changed)) return error;
    p.props = std::move(merged);
    if (p.room && !changed.empty()) ToRoom(*p.room, PlayerProps{p.actor, std::move(changed)});
    return std::nullopt;
}

std::optional<Error> RoomLogic::SetRoomProps(Player& p, const PropertyChanges& changes) {
    if (!p.room) return NotInRoom();
    RoomData& room = *p.room;
    Properties merged;
    PropertyChanges changed;
    if (auto error = Merge(room.props, changes, merged, changed)) return error;
    // When nothing differs, neither the store nor the room is bothered.
    if (changed.empty()) return std::nullopt;
    room.props = std::move(merged);
    store_.Update(room.name, room.props);
    ToRoom(room, RoomProps{std::move(changed)});
    return std::nullopt;
}

std::optional<Error> RoomLogic::Instantiate(Player& p, const protocol::Instantiate& m) {
    if (!p.room) return NotInRoom();
    RoomData& room = *p.room;
    if (room.objects.size() >= limits_.maxObjects)
        return Bad("more than " + std::to_string(limits_.maxObjects) + " objects in the room");
    // Stops one short of the largest int, since handing that number out would overflow nextView on
    // the increment.
    if (room.nextView == std::numeric_limits<int>::max()) return Bad("no view numbers left in the room");
    // The object belongs to the sender's actor, and Leave destroys it with that actor. The sender
    // learns the new view number from the same Instantiated message as everyone else.
    ObjectState object{room.nextView++, p.actor, m.templateName, m.position, m.rotation};
    room.objects.push_back(object);
    ToRoom(room, Instantiated{object});
    return std::nullopt;
}

std::optional<Error> RoomLogic::Rpc(SessionId s, Player& p, const RpcRequest& m) {
    if (!p.room) return NotInRoom();
    RoomData& room = *p.room;
    // Only views numbered from kFirstInstantiatedView up are looked up; lower numbers are passed
    // on unchecked, because the room keeps no record of them.
    if (m.view >= kFirstInstantiatedView &&
        std::none_of(room.objects.begin(), room.objects.end(), [&](const ObjectState& o) { return o.view == m.view; }))
        return Bad("no view " + std::to_string(m.view) + " in the room");
    RpcRelay call{m.view, m.method, m.args, p.actor};
    ++relayed_;
    // Passing 0 as the session to skip means nobody is skipped, so the sender gets its own call
    // back unless the target is Others. The send comes before the move into buffered, which
    // empties call.
    ToRoom(room, call, m.target == RpcTarget::Others ? s : 0);
    // Past the room's limit a call still reaches everyone here, but later joiners miss it.
    if (m.target == RpcTarget::AllBuffered && room.buffered.size() < limits_.maxBufferedCalls)
        room.buffered.push_back(std::move(call));
    return std::nullopt;
}

std::optional<Error> RoomLogic::Event(SessionId s, Player& p, const EventRequest& m) {
    if (!p.room) return NotInRoom();
    // Events are not kept for later joiners, so the buffered target is refused rather than treated
    // as a plain broadcast.
    if (m.target == RpcTarget::AllBuffered) return Bad("'target' of an event must be \"others\" or \"all\"");
    ++relayed_;
    ToRoom(*p.room, EventRelay{m.code, m.data, p.actor}, m.target == RpcTarget::Others ? s : 0);
    return std::nullopt;
}

// Publishes the current totals for a version, not a difference, so it must run after counts_ has
// been changed.
void RoomLogic::CountsChanged(const std::string& version) { store_.SetLocalCounts(version, CountsFor(version)); }

void RoomLogic::ListRooms(SessionId s, const Player& p, std::optional<std::int64_t> rid) {
    RoomList list;
    std::size_t bytes = 0;
    std::vector<OpenRoom> rooms;
    try {
        rooms = store_.List(p.version, kMaxLobbyRooms);
    } catch (const StoreUnavailable&) {
        outbox_.Send(s, Unavailable(), rid);
        return;
    }
    for (const OpenRoom& open : rooms) {
        LobbyRoom entry{open.name, open.players, open.maxPlayers, {}};
        // Only the properties a room names in its lobby list are shown, and a named key the room
        // does not have is skipped.
        for (const std::string& key : open.lobby)
            if (auto it = open.props.find(key); it != open.props.end()) entry.props.insert(*it);
        // Each entry is charged its properties, its name and a flat 64 bytes: 100 bytes of
        // properties and a 10-byte name count as 174. The entry that passes the limit is left out
        // and ends the list, even if a smaller one follows.
        bytes += EncodedSize(entry.props) + entry.name.size() + 64;
        if (bytes > limits_.maxLobbyBytes) break;
        list.rooms.push_back(std::move(entry));
    }
    outbox_.Send(s, list, rid);
}

void RoomLogic::ToRoom(const RoomData& room, const ServerMessage& message, SessionId except) {
    for (const auto& [actor, session] : room.members)
        if (session != except) outbox_.Send(session, message, std::nullopt);
}

protocol::RoomState RoomLogic::StateOf(const RoomData& room) const {
    RoomState state{room.name, room.maxPlayers, room.props, room.master, {}};
    for (const auto& [actor, session] : room.members) {
        // at() throws if a member has no player entry; Exit prevents that by leaving the room
        // before it erases the player.
        const Player& p = *players_.at(session);
        state.players.push_back(PlayerState{actor, p.nickname, p.props});
    }
    return state;
}

protocol::Counts RoomLogic::CountsFor(const std::string& version) const {
    auto it = counts_.find(version);
    return it == counts_.end() ? Counts{} : it->second;
}

std::size_t RoomLogic::RoomCount() const { return rooms_.size(); }
std::size_t RoomLogic::PlayerCount() const { return players_.size(); }
bool RoomLogic::Entered(SessionId session) const { return players_.count(session) != 0; }

// 0 stands both for an unknown session and for one outside a room; real actor numbers start at 1.
int RoomLogic::ActorOf(SessionId session) const {
    auto it = players_.find(session);
    return it == players_.end() ? 0 : it->second->actor;
}

std::optional<protocol::RoomState> RoomLogic::RoomOf(SessionId session) const {
    auto it = players_.find(session);
    if (it == players_.end() || !it->second->room) return std::nullopt;
    return StateOf(*it->second->room);
}

std::optional<protocol::RoomState> RoomLogic::Room(const std::string& name) const {
    auto it = rooms_.find(name);
    if (it == rooms_.end()) return std::nullopt;
    return StateOf(*it->second);
}

// Returns a copy; an unknown room looks the same as one without objects.
std::vector<protocol::ObjectState> RoomLogic::ObjectsOf(const std::string& room) const {
    auto it = rooms_.find(room);
    return it == rooms_.end() ? std::vector<ObjectState>{} : it->second->objects;
}

std::size_t RoomLogic::BufferedCallsOf(const std::string& room) const {
    auto it = rooms_.find(room);
    return it == rooms_.end() ? 0 : it->second->buffered.size();
}

}  // namespace pelmora::server
