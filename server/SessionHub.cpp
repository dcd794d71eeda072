/*
 * Keeps sessions apart from the connections that carry them, so a client whose socket breaks can
 * come back to its seat. A connection starts without a session and gets one from a hello, new or
 * resumed; its later requests go to the rooms, whose messages return through Send. There each
 * message is numbered and kept for replay until it is acknowledged or pushed out by the limits. A
 * dropped session stays without a link until it is resumed, its grace runs out or it overflows.
 * Settle runs at the end of a call to finish deferred endings and copy the figures into the
 * metrics.
 */
#include "server/SessionHub.h"

#include <utility>

#include "platform/engine/Log.h"
#include "server/Token.h"

namespace pelmora::server {

using namespace protocol;

// The hub hands itself to the rooms as their Outbox.
SessionHub::SessionHub(OpenRoomStore& store, Metrics& metrics, HubOptions options, RoomLimits limits)
    : rooms_(store, *this, limits), metrics_(metrics), options_(options) {}

SessionHub::~SessionHub() = default;

ConnId SessionHub::Open(Link& link) {
    const ConnId id = nextConn_++;
    // Session 0 stands for a connection without a session, and connection 0 for a session without
    // a connection, so neither kind of id may ever be 0.
    conns_[id] = Connection{&link, 0, 0, false};
    return id;
}

std::optional<SessionId> SessionHub::SessionOf(ConnId conn) const {
    auto it = conns_.find(conn);
    if (it == conns_.end() || it->second.session == 0) return std::nullopt;
    return it->second.session;
}

std::size_t SessionHub::HeldCount() const { return held_; }

void SessionHub::Receive(ConnId id, std::string_view text, Clock::time_point) {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second.closing) return;
    Connection& c = it->second;
    // Counted before anything is made of it: the client counts every frame it sends after hello,
    // and after a drop sends again what the server had not taken.
    if (c.session != 0) ++sessions_.at(c.session).received;
    ClientDecode decoded = DecodeClient(text);
    if (auto* error = std::get_if<DecodeError>(&decoded)) {
        ++metrics_.refusedFrames;
        Failed(id, c, Error{error->code, error->message}, error->rid);
        Settle();
        return;
    }
    const ClientFrame& frame = std::get<ClientFrame>(decoded);
    if (c.session == 0) {
        if (auto* hello = std::get_if<protocol::Hello>(&frame.message)) Hello(id, c, *hello, frame.rid);
        else Failed(id, c, Error{ErrorCode::NoHello, "the first message must be hello"}, frame.rid);
        Settle();
        return;
    }
    const SessionId sid = c.session;
    // An acknowledgement can ride on any frame; it is applied before the message itself, which may
    // fail without undoing it.
    if (frame.ack) Acknowledge(sessions_.at(sid), *frame.ack);
    if (std::holds_alternative<protocol::Hello>(frame.message)) {
        Failed(id, c, Error{ErrorCode::BadField, "hello was said already"}, frame.rid);
    } else if (auto* ack = std::get_if<Ack>(&frame.message)) {
        Acknowledge(sessions_.at(sid), ack->seq);
        c.errorsInRow = 0;
    } else if (std::holds_alternative<Bye>(frame.message)) {
        // The close comes first and the session ends at once, so when the connection finishes
        // later, Ended finds no session to hold.
        CloseConnection(c, kCloseNormal, "bye");
        EndSession(sid);
    } else if (auto error = rooms_.Handle(sid, frame.message, frame.rid)) {
        Failed(id, c, *error, frame.rid);
    } else {
        // Any request that succeeds starts the error count anew.
        c.errorsInRow = 0;
    }
    Settle();
}

// The client has handled the messages up to seq: they need not be kept for a reconnect.
void SessionHub::Acknowledge(Session& s, std::int64_t seq) {
    // With messages 5, 6 and 7 kept, an acknowledgement of 6 leaves 7. Repeated or older numbers
    // remove nothing.
    while (!s.replay.empty() && s.replay.front().seq <= seq) {
        s.replayBytes -= s.replay.front().frame->size();
        s.replay.pop_front();
    }
}

void SessionHub::Refuse(ConnId id, ErrorCode code, std::string_view message) {
    auto it = conns_.find(id);
    if (it == conns_.end() || it->second.closing) return;
    // A refused frame was one of the client's too: it is counted as taken, and not sent again.
    if (it->second.session != 0) ++sessions_.at(it->second.session).received;
    ++metrics_.refusedFrames;
    Error error{code, std::string(message)};
    if (it->second.session) Send(it->second.session, error, std::nullopt);
    else SendBare(it->second, error, std::nullopt);
    Settle();
}

void SessionHub::Failed(ConnId, Connection& c, Error error, std::optional<std::int64_t> rid) {
    const bool before = c.session == 0;
    // Before a session exists the connection has one try: a hello that is not right is the end.
    const bool fatal = before && error.code != ErrorCode::Resume;
    // Sent before any close below, since a WsConn flushes its queue first and drops what comes
    // after.
    if (before) SendBare(c, error, rid);
    else Send(c.session, error, rid);
    if (fatal) {
        CloseConnection(c, error.code == ErrorCode::Protocol ? kCloseProtocol : kClosePolicy, "no hello");
        ++metrics_.closedByServer;
        return;
    }
    if (++c.errorsInRow >= options_.maxErrorsInRow) {
        // Taken now because EndSession clears the connection's session.
        const SessionId sid = c.session;
        CloseConnection(c, kClosePolicy, "too many errors");
        ++metrics_.closedByServer;
        if (sid) EndSession(sid);
    }
}

void SessionHub::Hello(ConnId id, Connection& c, const protocol::Hello& hello, std::optional<std::int64_t> rid) {
    if (hello.protocol != kVersion) {
        Failed(id, c, Error{ErrorCode::Protocol, "this server speaks protocol " + std::to_string(kVersion)}, rid);
        return;
    }
    if (hello.resume) {
        Resume(id, c, hello, rid);
        return;
    }
    Session s;
    s.id = nextSession_++;
    s.token = NewToken();
    s.version = hello.version;
    s.conn = id;
    s.link = c.link;
    c.session = s.id;
    c.errorsInRow = 0;
    // Copied before the session is moved into the map.
    const SessionId sid = s.id;
    const std::string token = s.token;
    sessions_.emplace(sid, std::move(s));
    rooms_.Enter(sid, hello.version, hello.nickname);
    const Counts counts = rooms_.CountsFor(hello.version);
    // Carries no sequence number of the session, so it takes no place in the replay.
    SendBare(c, Welcome{token, counts.rooms, counts.players}, rid);
    Log::Info("session ", sid, " started");
}

void SessionHub::Resume(ConnId id, Connection& c, const protocol::Hello& hello, std::optional<std::int64_t> rid) {
    // Every session's token is looked at, whichever matches, so the time says nothing of them.
    Session* found = nullptr;
    for (auto& [sid, s] : sessions_)
        if (TokensEqual(hello.resume->token, s.token)) found = &s;
    const std::int64_t seq = hello.resume->seq;
    bool ok = found && found->version == hello.version;
    if (ok) {
        // The client names the last message it handled, and everything after it must still be
        // kept. With 5 to 9 kept and 10 next, 4 to 9 are accepted: 4 gets all five again, 9 gets
        // none, and 3 fails because message 4 is gone. With nothing kept, 9 alone is accepted.
        const std::int64_t oldest = found->replay.empty() ? found->nextSeq : found->replay.front().seq;
        ok = seq >= oldest - 1 && seq < found->nextSeq;
    }
    if (!ok) {
        Failed(id, c, Error{ErrorCode::Resume, "no session to resume"}, rid);
        return;
    }
    Session& s = *found;
    if (s.link) {
        // A second connection takes the session over; the older one is closed.
        auto old = conns_.find(s.conn);
        if (old != conns_.end()) {
            // Detached first, so the end of the old connection does not end or hold the session
            // that has moved on.
            old->second.session = 0;
            CloseConnection(old->second, kClosePolicy, "resumed on another connection");
        }
    }
    // held_ counts sessions without a link, so this has to look before the new link is set.
    if (!s.link) --held_;
    s.conn = id;
    s.link = c.link;
    s.heldUntil.reset();
    c.session = s.id;
    c.errorsInRow = 0;
    while (!s.replay.empty() && s.replay.front().seq <= seq) {
        s.replayBytes -= s.replay.front().frame->size();
        s.replay.pop_front();
    }
    const int actor = rooms_.ActorOf(s.id);
    // Goes ahead of the replayed frames and tells the client how many of its own frames were
    // taken, so it knows which to send again.
    SendBare(c, Resumed{actor, rooms_.RoomOf(s.id), s.received}, rid);
    // The stored frames go out unchanged, with their old numbers, and stay kept until they are
    // acknowledged.
    for (const Entry& e : s.replay) c.link->Deliver(e.frame);
    ++metrics_.resumedSessions;
    Log::Info("session ", s.id, " resumed after message ", seq);
}

void SessionHub::Ended(ConnId id, Ending ending, Clock::time_point now) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    const SessionId sid = it->second.session;
    conns_.erase(it);
    auto s = sessions_.find(sid);
    // The connection had no session, or the session is gone or lives on another connection:
    // nothing to hold or end.
    if (sid == 0 || s == sessions_.end() || s->second.conn != id) {
        Settle();
        return;
    }
    if (ending == Ending::Left) {
        EndSession(sid);
    } else {
        // The rooms are not told, so the player keeps the seat and Send goes on filling the replay
        // for the return.
        s->second.conn = 0;
        s->second.link = nullptr;
        s->second.heldUntil = now + options_.grace;
        ++held_;
        ++metrics_.droppedSessions;
        Log::Info("session ", sid, " dropped; its seat is held");
    }
    Settle();
}

void SessionHub::Tick(Clock::time_point now) {
    if (held_ == 0) {
        Settle();
        return;
    }
    // Gathered first, because EndSession erases from the map being walked.
    std::vector<SessionId> lapsed;
    for (const auto& [sid, s] : sessions_)
        if (!s.link && s.heldUntil && *s.heldUntil <= now) lapsed.push_back(sid);
    for (SessionId sid : lapsed) {
        Log::Info("session ", sid, " did not come back; its seat is given up");
        EndSession(sid);
    }
    Settle();
}

void SessionHub::CloseAll(std::uint16_t code, std::string_view reason) {
    for (auto& [id, c] : conns_) {
        // Cleared so that the later Ended calls find nothing; the sessions themselves are ended
        // below.
        c.session = 0;
        CloseConnection(c, code, reason);
    }
    std::vector<SessionId> all;
    for (const auto& [sid, s] : sessions_) all.push_back(sid);
    for (SessionId sid : all) EndSession(sid);
    Settle();
}

void SessionHub::Send(SessionId to, const ServerMessage& message, std::optional<std::int64_t> rid) {
    auto it = sessions_.find(to);
    if (it == sessions_.end()) return;
    Session& s = it->second;
    auto frame = std::make_shared<const std::string>(EncodeServer(message, s.nextSeq, rid));
    s.replay.push_back(Entry{s.nextSeq++, frame});
    s.replayBytes += frame->size();
    // The oldest go first. With a link up this just narrows what a resume can reach back to.
    // Without one the client can no longer get everything, so the session is marked once and ended
    // in Settle: ending it here would call back into the rooms in the middle of their own sending.
    while (s.replay.size() > options_.replayMessages || s.replayBytes > options_.replayBytes) {
        if (!s.link && !s.overflowed) {
            s.overflowed = true;  // it could not be given back all it missed
            overflowed_.push_back(to);
        }
        s.replayBytes -= s.replay.front().frame->size();
        s.replay.pop_front();
    }
    // The link shares the string with the replay, and still gets a message too big to be kept
    // there.
    if (s.link) s.link->Deliver(std::move(frame));
}

void SessionHub::SendBare(Connection& c, const ServerMessage& message, std::optional<std::int64_t> rid) {
    // Number 0 marks a frame outside the session's sequence; it is not kept or sent again.
    c.link->Deliver(std::make_shared<const std::string>(EncodeServer(message, 0, rid)));
}

void SessionHub::CloseConnection(Connection& c, std::uint16_t code, std::string_view reason) {
    if (c.closing) return;
    c.closing = true;
    c.link->Close(code, reason);
}

void SessionHub::EndSession(SessionId id) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    if (it->second.conn) {
        auto c = conns_.find(it->second.conn);
        if (c != conns_.end()) c->second.session = 0;
    }
    if (!it->second.link) --held_;
    // Erased before the rooms are told, so whatever they send to this session while it leaves
    // finds no one.
    sessions_.erase(it);
    rooms_.Exit(id);
}

void SessionHub::Settle() {
    // Ending one session can make the rooms send to others and overflow those too, so this goes on
    // until the list is empty. An entry may name a session that has ended in the meantime.
    while (!overflowed_.empty()) {
        const SessionId sid = overflowed_.back();
        overflowed_.pop_back();
        if (!sessions_.count(sid)) continue;
        Log::Info("session ", sid, " missed more than can be kept; its seat is given up");
        EndSession(sid);
    }
    metrics_.sessions = static_cast<std::int64_t>(sessions_.size());
    metrics_.heldSessions = static_cast<std::int64_t>(HeldCount());
    metrics_.rooms = static_cast<std::int64_t>(rooms_.RoomCount());
    metrics_.relayed = rooms_.Relayed();
    metrics_.redirected = rooms_.Redirected();
    metrics_.refusedTickets = rooms_.TicketsRefused();
}

}  // namespace pelmora::server
