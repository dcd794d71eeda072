// Sessions without sockets: hello, errors, sequence numbers, acks, dropping, resuming, the grace.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/engine/Log.h"
#include "server/MemoryOpenRoomStore.h"
#include "server/SessionHub.h"

namespace pelmora::server {
namespace {

using namespace protocol;
using namespace std::chrono_literals;

// What the hub gave one connection.
class Recorded final : public Link {
public:
    // The frame is copied out of the shared string, so the record stands on its own whatever the
    // hub does with its buffer afterwards.
    void Deliver(std::shared_ptr<const std::string> frame) override { frames.push_back(*frame); }
    void Close(std::uint16_t code, std::string_view) override { closes.push_back(code); }

    // Decodes what has arrived since the last call and empties the record, so each frame is seen
    // once. A frame that does not decode fails the test through EXPECT_TRUE and is left out of the
    // result; the rest are still returned.
    std::vector<ServerFrame> Take() {
        std::vector<ServerFrame> out;
        for (const auto& f : frames) {
            auto d = DecodeServer(f);
            EXPECT_TRUE(std::holds_alternative<ServerFrame>(d)) << f;
            if (auto* frame = std::get_if<ServerFrame>(&d)) out.push_back(*frame);
        }
        frames.clear();
        return out;
    }
    // Goes through Take, so frames of other types are thrown away as well. A test that needs two
    // types from the same batch has to call Take once and sort them itself.
    template <class T>
    std::vector<T> TakeAll() {
        std::vector<T> out;
        for (auto& f : Take())
            if (auto* m = std::get_if<T>(&f.message)) out.push_back(*m);
        return out;
    }
    std::vector<std::string> frames;
    // Unlike frames, this is not emptied by Take: a check on it sees every close since the link
    // was made, and an unwanted second close shows up too.
    std::vector<std::uint16_t> closes;
};

class Sessions : public ::testing::Test {
protected:
    // The store and the metrics come before the hub because its initialiser uses them, and because
    // members are destroyed in reverse order, so the hub goes first.
    MemoryOpenRoomStore store;
    Metrics metrics;
    // The grace is fixed at 20 s so that the tests can step to either side of it, for example 19 s
    // and 20 s + 1 ms.
    HubOptions options = [] {
        HubOptions o;
        o.grace = 20s;
        return o;
    }();
    std::unique_ptr<SessionHub> hub = std::make_unique<SessionHub>(store, metrics, options);
    // The one origin of time. Tests pass t0 plus an offset to Receive, Ended and Tick instead of
    // sleeping, so a grace of 20 s costs no real waiting.
    Clock::time_point t0 = Clock::now();

    // Connection ids taken from the previous hub must not be used after this, since that hub is
    // destroyed here. The store and metrics objects carry over.
    void Remake(HubOptions o) {
        hub = std::make_unique<SessionHub>(store, metrics, o);
        options = o;
    }
    // Sends through the real encoder, at t0. A test that needs a later moment or malformed text
    // calls Receive itself.
    void Say(ConnId c, const ClientMessage& m, std::optional<std::int64_t> rid = std::nullopt) {
        hub->Receive(c, EncodeClient(m, rid), t0);
    }
    // A connection that said hello; returns its token.
    std::string Hello(ConnId c, Recorded& link, const std::string& nickname, const std::string& version = "30") {
        // The protocol:: is needed: inside the fixture and its tests, plain Hello finds this
        // method and not the message type.
        Say(c, protocol::Hello{1, version, nickname, std::nullopt});
        auto w = link.TakeAll<Welcome>();
        // EXPECT and not ASSERT, because a fatal assertion returns void and this method returns a
        // string. That is also why the empty case is handled on the next line.
        EXPECT_EQ(w.size(), 1u);
        return w.empty() ? "" : w[0].token;
    }
    std::optional<Error> LastError(Recorded& link) {
        auto errors = link.TakeAll<Error>();
        if (errors.empty()) return std::nullopt;
        return errors.back();
    }
};

TEST_F(Sessions, TheFirstMessageMustBeHello) {
    Recorded link;
    const ConnId c = hub->Open(link);
    Say(c, CountsRequest{}, 3);
    auto got = link.Take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, (ServerMessage{Error{ErrorCode::NoHello, "the first message must be hello"}}));
    // The request id 3 comes back on the error, so the client can tell which request failed even
    // before there is a session.
    EXPECT_EQ(got[0].rid, 3);
    EXPECT_EQ(link.closes, (std::vector<std::uint16_t>{kClosePolicy}));
}

TEST_F(Sessions, AProtocolTheServerDoesNotSpeakIsRefusedWith1002) {
    Recorded link;
    const ConnId c = hub->Open(link);
    Say(c, protocol::Hello{2, "30", "Hana", std::nullopt});
    auto error = LastError(link);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::Protocol);
    EXPECT_EQ(link.closes, (std::vector<std::uint16_t>{kCloseProtocol}));
    EXPECT_EQ(hub->SessionCount(), 0u);
}

TEST_F(Sessions, WelcomeHasNoSeqAndEverythingAfterCountsUpFromOne) {
    Recorded link;
    const ConnId c = hub->Open(link);
    Say(c, protocol::Hello{1, "30", "Hana", std::nullopt});
    Say(c, CountsRequest{});
    Say(c, CreateRoom{2, {}, {}});
    auto got = link.Take();
    // The welcome plus three frames that the two requests bring between them; the loop below
    // expects those to carry 1, 2 and 3.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(std::holds_alternative<Welcome>(got[0].message));
    EXPECT_EQ(got[0].seq, 0);
    EXPECT_TRUE(IsWellFormedToken(std::get<Welcome>(got[0].message).token));
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].seq, static_cast<std::int64_t>(i));
}

// ---- errors of a session: an answer, the session goes on, ten in a row end it
struct BadFrame {
    // Also becomes the last part of the gtest name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char* name;
    std::string text;
    ErrorCode code;
};
// Test names and messages show a case by its name.
void PrintTo(const BadFrame& c, std::ostream* os) { *os << c.name; }

class SessionErrors : public Sessions, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(SessionErrors, AreAnsweredAndTheSessionGoesOn) {
    Recorded link;
    const ConnId c = hub->Open(link);
    Hello(c, link, "Hana");
    hub->Receive(c, GetParam().text, t0);
    auto error = LastError(link);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GetParam().code);
    EXPECT_TRUE(link.closes.empty());
    // A valid request after the error shows that the session still works, which an open connection
    // alone would not prove.
    Say(c, CountsRequest{});
    EXPECT_EQ(link.TakeAll<Counts>().size(), 1u);
}

// The cases go from the outside in: text that does not parse, JSON that is no object, an object
// whose op is unknown or absent, a known op with a field of the wrong type. The last two are well
// formed and fail only because of the session's state: it has already said hello, or it is in no
// room.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionErrors,
    ::testing::Values(BadFrame{"MalformedJson", "{\"op\":\"counts\"", ErrorCode::BadJson},
                      BadFrame{"NotAnObject", "[]", ErrorCode::BadJson},
                      BadFrame{"UnknownOp", R"({"op":"teleport"})", ErrorCode::UnknownOp},
                      BadFrame{"NoOp", R"({"x":1})", ErrorCode::UnknownOp},
                      BadFrame{"WrongType", R"({"op":"createRoom","maxPlayers":"two"})", ErrorCode::BadField},
                      BadFrame{"SecondHello", R"({"op":"hello","protocol":1,"version":"30"})", ErrorCode::BadField},
                      BadFrame{"RpcOutsideARoom", R"({"op":"rpc","view":1,"method":"M","target":"all"})",
                               ErrorCode::NotInRoom}),
    [](const ::testing::TestParamInfo<BadFrame>& p) { return std::string(p.param.name); });

TEST_F(Sessions, TenErrorsInARowCloseTheSessionButAGoodMessageBetweenResetsTheCount) {
    Recorded link, other;
    const ConnId c = hub->Open(link);
    const ConnId o = hub->Open(other);
    Hello(c, link, "Hana");
    Hello(o, other, "Joon");
    // Nine errors stay one below the limit. The good message then resets the count, so nine more
    // are still tolerated and the next one is the tenth in a row. Without the reset, the first
    // error of the second batch would already close the session.
    for (int i = 0; i < 9; ++i) hub->Receive(c, "nonsense", t0);
    Say(c, CountsRequest{});
    for (int i = 0; i < 9; ++i) hub->Receive(c, "nonsense", t0);
    EXPECT_TRUE(link.closes.empty());
    hub->Receive(c, "nonsense", t0);
    EXPECT_EQ(link.closes, (std::vector<std::uint16_t>{kClosePolicy}));
    // The count drops from two to one with no Tick, so a session closed for errors is ended at
    // once and not held for the grace.
    EXPECT_EQ(hub->SessionCount(), 1u) << "the other session is not touched";
    Say(o, CountsRequest{});
    EXPECT_EQ(other.TakeAll<Counts>().size(), 1u);
    EXPECT_TRUE(other.closes.empty());
}

// ---- two players in a room, one of them drops
class Held : public Sessions {
protected:
    Recorded a, b;
    ConnId ca = 0, cb = 0;
    std::string tokenB;

    // The order fixes the roles the tests rely on: a creates the room and is actor 1 and its
    // master, b joins it as actor 2. Only a's frames are cleared; b's stay, so that LastSeqOf can
    // read how far b has got.
    void SetUp() override {
        ca = hub->Open(a);
        cb = hub->Open(b);
        Hello(ca, a, "Hana");
        tokenB = Hello(cb, b, "Joon");
        Say(ca, CreateRoom{2, {}, {}});
        Say(cb, JoinRandom{});
        a.Take();
    }
    // Empties the link as it reads. Called again with nothing new it returns 0, so a test keeps
    // the result in a variable when it needs it twice.
    std::int64_t LastSeqOf(Recorded& link) {
        std::int64_t last = 0;
        for (auto& f : link.Take()) last = std::max(last, f.seq);
        return last;
    }
};

TEST_F(Held, AResumeInTheGraceGetsTheSameActorAndEveryMissedMessageOnceInOrder) {
    const std::int64_t handled = LastSeqOf(b);
    hub->Ended(cb, Ending::Dropped, t0);
    // Sent while b has no connection. If b had handled up to n, these five take n+1 to n+5 and
    // wait for its return.
    for (int i = 0; i < 5; ++i) Say(ca, RpcRequest{1, "Move", RpcTarget::Others, {i}});
    EXPECT_TRUE(a.Take().empty()) << "the others see nothing of a drop";

    Recorded b2;
    const ConnId cb2 = hub->Open(b2);
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, handled}}), t0 + 19s);
    auto got = b2.Take();
    // One Resumed followed by the five missed relays.
    ASSERT_EQ(got.size(), 6u);
    const auto& resumed = std::get<Resumed>(got[0].message);
    EXPECT_EQ(resumed.actor, 2);
    ASSERT_TRUE(resumed.room);
    EXPECT_EQ(resumed.room->players.size(), 2u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(got[1 + i].seq, handled + 1 + i);
        // The final 1 is the sender's actor number, a's. In the answer further down it is 2, which
        // shows that b speaks as the same player after the resume.
        EXPECT_EQ(got[1 + i].message, (ServerMessage{RpcRelay{1, "Move", {i}, 1}}));
    }
    // It goes on as the same player, and the grace is over for it.
    Say(cb2, RpcRequest{1, "Back", RpcTarget::Others, {}});
    EXPECT_EQ(a.TakeAll<RpcRelay>(), (std::vector<RpcRelay>{{1, "Back", {}, 2}}));
    // Well past the 20 s counted from the drop. If the resume had not ended the grace, a would get
    // PlayerLeft here.
    hub->Tick(t0 + 60s);
    EXPECT_TRUE(a.TakeAll<PlayerLeft>().empty());
    EXPECT_EQ(metrics.resumedSessions.load(), 1u);
}

// What the client sent after hello, a refused frame and one of the old connection's last ones
// included, is counted in "resumed", so the client knows what to send again.
TEST_F(Held, AResumeSaysHowManyOfTheClientsMessagesTheServerTook) {
    // b has said hello, then joinRandom: one message so far.
    Say(cb, RpcRequest{1, "Move", RpcTarget::Others, {1}});
    // Text that cannot be parsed still counts as taken, so a client that counts what it sent stays
    // in step with the server.
    hub->Receive(cb, "not json", t0);
    hub->Refuse(cb, ErrorCode::RateLimit, "too many messages");
    const std::int64_t handled = LastSeqOf(b);
    hub->Ended(cb, Ending::Dropped, t0);
    Recorded b2;
    const ConnId cb2 = hub->Open(b2);
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, handled}}), t0 + 1s);
    auto resumed = b2.TakeAll<Resumed>();
    ASSERT_EQ(resumed.size(), 1u);
    // joinRandom, the Move call, the unparsable text and the refused frame make 4. The hello is
    // not counted.
    EXPECT_EQ(resumed[0].received, 4);
    // And the count goes on over the new connection.
    Say(cb2, RpcRequest{1, "Back", RpcTarget::Others, {}});
    hub->Ended(cb2, Ending::Dropped, t0 + 2s);
    Recorded b3;
    const ConnId cb3 = hub->Open(b3);
    hub->Receive(cb3, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, handled}}), t0 + 3s);
    resumed = b3.TakeAll<Resumed>();
    ASSERT_EQ(resumed.size(), 1u);
    // The earlier 4 plus the Back call. Neither of the resuming hellos adds to it.
    EXPECT_EQ(resumed[0].received, 5);
}

TEST_F(Held, AfterTheGraceThePeerGetsPlayerLeftAndTheMasterMoves) {
    hub->Ended(ca, Ending::Dropped, t0);  // the master drops
    hub->Tick(t0 + 19s);
    EXPECT_TRUE(b.TakeAll<PlayerLeft>().empty());
    // Nothing ends until Tick is called with a time past the grace; 1 ms beyond 20 s is enough.
    hub->Tick(t0 + 20s + 1ms);
    auto got = b.Take();
    // The order matters to a client: it learns that actor 1 left before it is told that actor 2 is
    // the new master.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, (ServerMessage{PlayerLeft{1}}));
    EXPECT_EQ(got[1].message, (ServerMessage{MasterChanged{2}}));
    EXPECT_EQ(hub->SessionCount(), 1u);
}

TEST_F(Held, ACloseFrameLeavesAtOnce) {
    // No Tick follows: an ending of kind Left skips the grace that Dropped would start.
    hub->Ended(cb, Ending::Left, t0);
    EXPECT_EQ(a.TakeAll<PlayerLeft>(), (std::vector<PlayerLeft>{{2}}));
}

TEST_F(Held, ByeLeavesAtOnceAndClosesNormally) {
    Say(cb, Bye{});
    EXPECT_EQ(b.closes, (std::vector<std::uint16_t>{kCloseNormal}));
    EXPECT_EQ(a.TakeAll<PlayerLeft>(), (std::vector<PlayerLeft>{{2}}));
    // The connection's own end arrives after the bye has already taken the player out, and must
    // not announce the departure a second time.
    hub->Ended(cb, Ending::Left, t0);
    EXPECT_TRUE(a.Take().empty());
}

struct WrongToken {
    const char* name;
    // A function and not a string, since the real token is known only once SetUp has run; each
    // case derives its wrong token from it.
    std::function<std::string(const std::string&)> token;
    std::string version;
};
// Test names and messages show a case by its name.
void PrintTo(const WrongToken& c, std::ostream* os) { *os << c.name; }

class HeldWrongToken : public Held, public ::testing::WithParamInterface<WrongToken> {};

TEST_P(HeldWrongToken, IsRefusedAndTheHeldSeatIsNotTouched) {
    const std::int64_t handled = LastSeqOf(b);
    hub->Ended(cb, Ending::Dropped, t0);
    Recorded intruder;
    const ConnId ci = hub->Open(intruder);
    // One second into the grace the seat is still held, so the refusal comes from the token or the
    // version and not from an expired session.
    hub->Receive(ci,
                 EncodeClient(protocol::Hello{1, GetParam().version, "X", Resume{GetParam().token(tokenB), handled}}),
                 t0 + 1s);
    auto error = LastError(intruder);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::Resume);
    EXPECT_TRUE(intruder.closes.empty()) << "it may start a new session with a plain hello";
    EXPECT_TRUE(a.Take().empty());
    // The right token still gets the seat back.
    Recorded b2;
    // The hold has to survive the failed attempt: a refusal that used up or ended the held session
    // would lock out its real owner.
    const ConnId cb2 = hub->Open(b2);
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, handled}}), t0 + 2s);
    auto resumed = b2.TakeAll<Resumed>();
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].actor, 2);
    // And the one refused may begin afresh.
    hub->Receive(ci, EncodeClient(protocol::Hello{1, "30", "X", std::nullopt}), t0 + 3s);
    EXPECT_EQ(intruder.TakeAll<Welcome>().size(), 1u);
}

// OneDigitOff keeps 31 characters and swaps the next for a different one, so it needs a token of
// at least 32. Prefix and Longer would pass a comparison that stopped at the shorter length.
// OtherVersion hands over the right token with version 31 where the session began with 30, so the
// token alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Sessions, HeldWrongToken,
    ::testing::Values(
        WrongToken{"Missing", [](const std::string&) { return std::string(); }, "30"},
        WrongToken{"OneDigitOff",
                   [](const std::string& tok) { return tok.substr(0, 31) + (tok[31] == '0' ? "1" : "0"); }, "30"},
        WrongToken{"Prefix", [](const std::string& tok) { return tok.substr(0, 16); }, "30"},
        WrongToken{"Longer", [](const std::string& tok) { return tok + "0"; }, "30"},
        WrongToken{"OtherVersion", [](const std::string& tok) { return tok; }, "31"}),
    [](const ::testing::TestParamInfo<WrongToken>& p) { return std::string(p.param.name); });

// How b acknowledges what it has handled: with an ack of its own, or on a frame it sends anyway.
struct AckWay {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    std::string (*frame)(std::int64_t seq);
};
// Must stay in the same namespace as AckWay, where gtest finds it by argument-dependent lookup.
void PrintTo(const AckWay& w, std::ostream* os) { *os << w.name; }

class HeldAcked : public Held, public ::testing::WithParamInterface<AckWay> {};

// If b first acknowledges n, the call from a reaches it as n+1, which is last. Once that is
// acknowledged too, resuming from n would need n+1 again, which is no longer kept, so it is
// refused. Resuming from n+1 needs nothing and gets a lone Resumed.
TEST_P(HeldAcked, AResumeFromBeforeWhatIsKeptIsRefused) {
    // b acknowledges everything so far, then the server sends more, which it acknowledges too.
    hub->Receive(cb, GetParam().frame(LastSeqOf(b)), t0);
    Say(ca, RpcRequest{1, "M", RpcTarget::Others, {}});
    const std::int64_t last = LastSeqOf(b);
    hub->Receive(cb, GetParam().frame(last), t0);
    hub->Ended(cb, Ending::Dropped, t0);
    Recorded b2;
    const ConnId cb2 = hub->Open(b2);
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, last - 1}}), t0 + 1s);
    auto error = LastError(b2);
    ASSERT_TRUE(error) << "what was acknowledged is gone: it cannot be given again";
    EXPECT_EQ(error->code, ErrorCode::Resume);
    // The same connection tries again: a refused resume leaves it free to send another hello.
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, last}}), t0 + 1s);
    auto got = b2.Take();
    ASSERT_EQ(got.size(), 1u) << "nothing missed";
    EXPECT_TRUE(std::holds_alternative<Resumed>(got[0].message));
}

// The call and the event carry the acknowledged number as the third argument of EncodeClient, next
// to an empty request id. Both go to Others, so b is not a receiver of its own message.
INSTANTIATE_TEST_SUITE_P(
    Sessions, HeldAcked,
    ::testing::Values(AckWay{"OwnAck", [](std::int64_t seq) { return EncodeClient(Ack{seq}); }},
                      AckWay{"OnACall",
                             [](std::int64_t seq) {
                                 return EncodeClient(RpcRequest{1, "Back", RpcTarget::Others, {}}, std::nullopt, seq);
                             }},
                      AckWay{"OnAnEvent",
                             [](std::int64_t seq) {
                                 return EncodeClient(EventRequest{7, RpcTarget::Others, {}}, std::nullopt, seq);
                             }}),
    [](const ::testing::TestParamInfo<AckWay>& p) { return std::string(p.param.name); });

// There is no Ended before the second hello, so the hub itself has to detach the old connection,
// close it and move the session to the new one.
TEST_F(Held, ASecondConnectionTakesOverASessionStillConnected) {
    const std::int64_t handled = LastSeqOf(b);
    Recorded b2;
    const ConnId cb2 = hub->Open(b2);
    hub->Receive(cb2, EncodeClient(protocol::Hello{1, "30", "Joon", Resume{tokenB, handled}}), t0);
    EXPECT_EQ(b.closes, (std::vector<std::uint16_t>{kClosePolicy}));
    EXPECT_EQ(b2.TakeAll<Resumed>().size(), 1u);
    hub->Ended(cb, Ending::Left, t0);  // the old connection's end is not the session's
    EXPECT_TRUE(a.TakeAll<PlayerLeft>().empty());
    Say(ca, RpcRequest{1, "M", RpcTarget::Others, {}});
    EXPECT_EQ(b2.TakeAll<RpcRelay>().size(), 1u);
    // LastSeqOf emptied this record at the start, so it also shows that nothing was delivered to
    // the old link during or after the takeover.
    EXPECT_TRUE(b.frames.empty());
}

TEST_F(Held, AHeldSessionThatMissesMoreThanCanBeKeptIsGivenUp) {
    HubOptions small;
    small.replayMessages = 8;
    // ca and cb from SetUp belong to the hub replaced here, so the test opens connections of its
    // own.
    Remake(small);
    Recorded x, y;
    const ConnId cx = hub->Open(x), cy = hub->Open(y);
    Hello(cx, x, "X");
    Hello(cy, y, "Y");
    Say(cx, CreateRoom{2, {}, {}});
    Say(cy, JoinRandom{});
    x.Take();
    hub->Ended(cy, Ending::Dropped, t0);
    // Nine calls against room for eight. The session is given up on overflow, without a Tick,
    // because a resume could no longer return every missed message.
    for (int i = 0; i < 9; ++i) Say(cx, RpcRequest{1, "M", RpcTarget::Others, {i}});
    EXPECT_EQ(x.TakeAll<PlayerLeft>(), (std::vector<PlayerLeft>{{2}}));
}

TEST_F(Sessions, TokensNeverReachTheLog) {
    std::vector<std::string> lines;
    // The listener holds a reference to lines, so it has to be removed before that vector goes out
    // of scope.
    const int listener = Log::AddListener([&](Log::Level, std::string_view line) { lines.emplace_back(line); });
    Recorded a, b;
    const ConnId ca = hub->Open(a);
    const std::string token = Hello(ca, a, "Hana");
    hub->Ended(ca, Ending::Dropped, t0);
    const ConnId cb = hub->Open(b);
    hub->Receive(cb, EncodeClient(protocol::Hello{1, "30", "Hana", Resume{token, 0}}), t0);
    // The same hello again, now on a connection that has already presented the token, so the
    // handling of a repeated hello is listened to as well.
    hub->Receive(cb, EncodeClient(protocol::Hello{1, "30", "Hana", Resume{token, 0}}), t0);
    hub->Ended(cb, Ending::Dropped, t0);
    // An hour is far past the grace, so whatever is logged when a held session expires is also
    // captured.
    hub->Tick(t0 + 1h);
    Log::RemoveListener(listener);
    // Without this the loop would pass on an empty list and prove nothing.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(line.find(token), std::string::npos) << line;
}

TEST_F(Sessions, MetricsFollowTheSessions) {
    Recorded a;
    const ConnId ca = hub->Open(a);
    Hello(ca, a, "Hana");
    EXPECT_EQ(metrics.sessions.load(), 1);
    hub->Ended(ca, Ending::Dropped, t0);
    EXPECT_EQ(metrics.heldSessions.load(), 1);
    EXPECT_EQ(metrics.droppedSessions.load(), 1u);
    // One second past the grace: both the session and its hold must leave the gauges, or they
    // would drift upwards with every drop.
    hub->Tick(t0 + 21s);
    EXPECT_EQ(metrics.sessions.load(), 0);
    EXPECT_EQ(metrics.heldSessions.load(), 0);
}

}  // namespace
}  // namespace pelmora::server
