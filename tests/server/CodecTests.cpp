// The protocol codec: every message both ways, and what it refuses of hostile text.
#include <gtest/gtest.h>

#include <limits>

#include <ostream>

#include <random>
#include <string>

#include "platform/rooms/Protocol.h"

namespace pelmora::protocol {
namespace {

struct ClientCase {
    const char* name;
    ClientMessage message;
};
// Test names and messages show a case by its name.
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class ClientRoundTrip : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientRoundTrip, DecodesWhatItEncodes) {
    const ClientCase& c = GetParam();
    const std::optional<std::int64_t> none, some = 42;
    for (std::optional<std::int64_t> rid : {none, some})
        for (std::optional<std::int64_t> ack :
             {none, std::optional<std::int64_t>(0), std::optional<std::int64_t>(std::numeric_limits<std::int64_t>::max())}) {
            const std::string text = EncodeClient(c.message, rid, ack);
            auto decoded = DecodeClient(text);
            ASSERT_TRUE(std::holds_alternative<ClientFrame>(decoded))
                << text << ": " << std::get<DecodeError>(decoded).message;
            EXPECT_EQ(std::get<ClientFrame>(decoded), (ClientFrame{rid, c.message, ack})) << text;
            // The frames of a table at play, as our clients write them, are read the quick way (a
            // number of 19 digits is left to the full reading).
            const bool atPlay = (std::holds_alternative<RpcRequest>(c.message) ||
                                 std::holds_alternative<EventRequest>(c.message) ||
                                 std::holds_alternative<Ack>(c.message)) &&
                                ack != std::numeric_limits<std::int64_t>::max();
            auto quick = DecodeClientQuickly(text);
            EXPECT_EQ(quick.has_value(), atPlay) << text;
            if (quick) {
                EXPECT_EQ(*quick, (ClientFrame{rid, c.message, ack})) << text;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Codec, ClientRoundTrip,
    ::testing::Values(
        ClientCase{"Hello", Hello{1, "30", "Hana", std::nullopt}},
        ClientCase{"HelloResume", Hello{1, "30", "Hana", Resume{"0123456789abcdef0123456789abcdef", 41}}},
        ClientCase{"JoinRandom", JoinRandom{{{"level", 0}, {"mode", std::string("x")}}, 2}},
        ClientCase{"JoinRandomAny", JoinRandom{{}, 0}},
        ClientCase{"CreateRoom", CreateRoom{2, {{"level", 0}}, {"level"}}},
        ClientCase{"LeaveRoom", LeaveRoom{}}, ClientCase{"ListRooms", ListRooms{}},
        ClientCase{"Counts", CountsRequest{}},
        ClientCase{"SetPlayerProps", SetPlayerProps{{{"team", 1}, {"gone", std::nullopt}}}},
        ClientCase{"SetRoomProps", SetRoomProps{{{"x", std::string("y")}}}},
        ClientCase{"Instantiate", Instantiate{"Player1", {-5, 0.5f, 0}, {990, 180, 180}}},
        ClientCase{"RpcOthers", RpcRequest{1, "PutXyRPC", RpcTarget::Others, {17, 0, std::string("t"), -3}}},
        ClientCase{"RpcAllBuffered", RpcRequest{1000, "Go_2", RpcTarget::AllBuffered, {}}},
        ClientCase{"EventAll", EventRequest{255, RpcTarget::All, {1}}}, ClientCase{"Ack", Ack{123456789012}},
        ClientCase{"Bye", Bye{}},
        ClientCase{"JoinRandomThatFollows", JoinRandom{{{"level", 1}}, 2, true}},
        ClientCase{"JoinTicket", JoinTicket{"0123456789abcdef0123456789abcdef"}}),
    [](const ::testing::TestParamInfo<ClientCase>& p) { return std::string(p.param.name); });

struct ServerCase {
    const char* name;
    ServerMessage message;
};
// Test names and messages show a case by its name.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class ServerRoundTrip : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerRoundTrip, DecodesWhatItEncodes) {
    const ServerCase& c = GetParam();
    const std::string text = EncodeServer(c.message, 7, 3);
    auto decoded = DecodeServer(text);
    ASSERT_TRUE(std::holds_alternative<ServerFrame>(decoded)) << text << ": " << std::get<DecodeError>(decoded).message;
    EXPECT_EQ(std::get<ServerFrame>(decoded), (ServerFrame{7, 3, c.message})) << text;
    // Relays written the quick way are the same text, byte for byte.
    for (std::int64_t seq : {0, 7})
        EXPECT_EQ(EncodeServer(c.message, seq, std::nullopt), EncodeServerFully(c.message, seq, std::nullopt));
}

const RoomState kRoom{"r7", 2, {{"level", 0}}, 1,
                      {{1, "Hana", {{"level", 0}, {"team", 1}}}, {2, "Joon", {{"level", 0}}}}};
const ObjectState kObject{1000, 1, "Player1", {-5, 0.5f, 0}, {990, 180, 180}};

INSTANTIATE_TEST_SUITE_P(
    Codec, ServerRoundTrip,
    ::testing::Values(ServerCase{"Welcome", Welcome{"0123456789abcdef0123456789abcdef", 3, 9}},
                      ServerCase{"ResumedInRoom", Resumed{2, kRoom}}, ServerCase{"ResumedOutside", Resumed{0, {}}},
                      ServerCase{"ResumedCountingTheClientsMessages", Resumed{2, kRoom, 17}},
                      ServerCase{"Error", Error{ErrorCode::NotInRoom, "not in a room"}},
                      ServerCase{"JoinRandomFailed", JoinRandomFailed{}}, ServerCase{"Created", Created{"r7"}},
                      ServerCase{"Joined", Joined{kRoom, 2, {kObject}}}, ServerCase{"Left", Left{}},
                      ServerCase{"PlayerEntered", PlayerEntered{{2, "Joon", {{"score", 10}}}}},
                      ServerCase{"PlayerLeft", PlayerLeft{2}}, ServerCase{"MasterChanged", MasterChanged{1}},
                      ServerCase{"Rooms", RoomList{{{"r7", 1, 2, {{"level", 0}}}}}},
                      ServerCase{"Counts", Counts{4, 7}},
                      ServerCase{"PlayerProps", PlayerProps{1, {{"team", 1}, {"gone", std::nullopt}}}},
                      ServerCase{"RoomProps", RoomProps{{{"x", std::string("y")}}}},
                      ServerCase{"Instantiated", Instantiated{kObject}}, ServerCase{"Destroyed", Destroyed{1000}},
                      ServerCase{"Rpc", RpcRelay{1, "PutXyRPC", {17, 0, 0, 0}, 2}},
                      ServerCase{"Event", EventRelay{1, {1, std::string("a")}, 2}},
                      ServerCase{"RpcWithTextsToEscape",
                                 RpcRelay{1, "Say", {std::string("a\"b\\c\n\x7f\xed\x95\x9c"), -2147483647 - 1}, 2}},
                      ServerCase{"EventWithNoData", EventRelay{0, {}, 2147483647}},
                      ServerCase{"Redirect", Redirect{"127.0.0.1:7351", "0123456789abcdef0123456789abcdef", "b-r7"}},
                      ServerCase{"RedirectToANamedHost",
                                 Redirect{"node-2.example:7350", "0123456789abcdef0123456789abcdef", "b-r1"}},
                      ServerCase{"RedirectToIPv6", Redirect{"[::1]:7350", "0123456789abcdef0123456789abcdef", "b-r1"}},
                      ServerCase{"TicketError", Error{ErrorCode::Ticket, "no seat"}}),
    [](const ::testing::TestParamInfo<ServerCase>& p) { return std::string(p.param.name); });

TEST(CodecWire, InstantiatedCarriesTheObjectsFieldsAtTheTopAsTheDocumentShows) {
    const std::string text = EncodeServer(Instantiated{kObject}, 5);
    EXPECT_EQ(text,
              R"({"op":"instantiated","view":1000,"owner":1,"template":"Player1","position":[-5.0,0.5,0.0],)"
              R"("rotation":[990.0,180.0,180.0],"seq":5})");
}

TEST(CodecWire, ErrorsCarryTheirNameAndTheRequestsRid) {
    EXPECT_EQ(EncodeServer(Error{ErrorCode::RateLimit, "too many messages"}, 4, 9),
              R"({"op":"error","code":"rate-limit","message":"too many messages","rid":9,"seq":4})");
}

TEST(CodecWire, WelcomeHasNoSequenceNumber) {
    EXPECT_EQ(EncodeServer(Welcome{"0123456789abcdef0123456789abcdef", 0, 1}, 0),
              R"({"op":"welcome","token":"0123456789abcdef0123456789abcdef","rooms":0,"players":1})");
}

TEST(CodecWire, ASenderAClientWritesIsNotPartOfWhatItAsks) {
    auto decoded = DecodeClient(R"({"op":"rpc","view":1,"method":"M","target":"all","args":[1],"sender":99})");
    ASSERT_TRUE(std::holds_alternative<ClientFrame>(decoded));
    const auto& rpc = std::get<RpcRequest>(std::get<ClientFrame>(decoded).message);
    EXPECT_EQ(rpc, (RpcRequest{1, "M", RpcTarget::All, {1}}));
}

TEST(CodecWire, AJoinThatFollowsSaysSoAndAPlainOneIsAsBefore) {
    EXPECT_EQ(EncodeClient(JoinRandom{{{"level", 0}}, 2, true}, 4),
              R"({"op":"joinRandom","expected":{"level":0},"maxPlayers":2,"follow":true,"rid":4})");
    EXPECT_EQ(EncodeClient(JoinRandom{{{"level", 0}}, 2, false}),
              R"({"op":"joinRandom","expected":{"level":0},"maxPlayers":2})");
    auto decoded = DecodeClient(R"({"op":"joinRandom","follow":false})");
    ASSERT_TRUE(std::holds_alternative<ClientFrame>(decoded));
    EXPECT_FALSE(std::get<JoinRandom>(std::get<ClientFrame>(decoded).message).follow);
}

TEST(CodecWire, RedirectAndJoinTicketAsTheDocumentShows) {
    EXPECT_EQ(EncodeServer(Redirect{"127.0.0.1:7351", "0123456789abcdef0123456789abcdef", "b-r7"}, 3, 4),
              R"({"op":"redirect","address":"127.0.0.1:7351","ticket":"0123456789abcdef0123456789abcdef",)"
              R"("room":"b-r7","rid":4,"seq":3})");
    EXPECT_EQ(EncodeClient(JoinTicket{"0123456789abcdef0123456789abcdef"}, 5),
              R"({"op":"joinTicket","ticket":"0123456789abcdef0123456789abcdef","rid":5})");
}

TEST(CodecWire, ErrorNamesRoundTripAndUnknownNamesAreNone) {
    for (ErrorCode c : {ErrorCode::NoHello, ErrorCode::Protocol, ErrorCode::BadJson, ErrorCode::UnknownOp,
                        ErrorCode::BadField, ErrorCode::NotInRoom, ErrorCode::Resume, ErrorCode::RateLimit,
                        ErrorCode::Unavailable, ErrorCode::Ticket})
        EXPECT_EQ(ErrorCodeFromString(ToString(c)), c) << ToString(c);
    EXPECT_EQ(ErrorCodeFromString("oops"), std::nullopt);
}

// ---- what the server's decoder refuses
struct Refused {
    const char* name;
    std::string text;
    ErrorCode code;
};
// Test names and messages show a case by its name.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class ClientRefusal : public ::testing::TestWithParam<Refused> {};

TEST_P(ClientRefusal, IsRefusedWithItsCodeAndABoundedPrintableMessage) {
    const Refused& c = GetParam();
    auto decoded = DecodeClient(c.text);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded)) << c.text.substr(0, 200);
    const DecodeError& e = std::get<DecodeError>(decoded);
    EXPECT_EQ(e.code, c.code) << ToString(e.code) << ": " << e.message;
    EXPECT_FALSE(e.message.empty());
    EXPECT_LE(e.message.size(), kMaxErrorMessage);
    for (char ch : e.message) EXPECT_TRUE(ch >= 0x20 && ch <= 0x7e) << e.message;
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string ManyProps(std::size_t n) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) out += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    return out + "}";
}

std::string Args(std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += i ? ",1" : "1";
    return out + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Codec, ClientRefusal,
    ::testing::Values(
        Refused{"NotJson", "{\"op\":", ErrorCode::BadJson}, Refused{"Empty", "", ErrorCode::BadJson},
        Refused{"Array", "[1,2]", ErrorCode::BadJson}, Refused{"Text", "\"hello\"", ErrorCode::BadJson},
        Refused{"BadUtf8", "{\"op\":\"hello\",\"nickname\":\"\xff\xfe\"}", ErrorCode::BadJson},
        Refused{"TooDeep", "{\"op\":\"rpc\",\"x\":" + Repeat("[", 9) + Repeat("]", 9) + "}", ErrorCode::BadJson},
        Refused{"OverFrameSize", "{\"op\":\"bye\",\"pad\":\"" + std::string(kMaxClientFrame, 'a') + "\"}",
                ErrorCode::BadJson},
        Refused{"NoOp", "{\"rid\":1}", ErrorCode::UnknownOp}, Refused{"OpNumber", "{\"op\":7}", ErrorCode::UnknownOp},
        Refused{"UnknownOp", "{\"op\":\"launch\"}", ErrorCode::UnknownOp},
        Refused{"RidText", "{\"op\":\"bye\",\"rid\":\"1\"}", ErrorCode::BadField},
        Refused{"HelloNoVersion", R"({"op":"hello","protocol":1})", ErrorCode::BadField},
        Refused{"HelloProtocolText", R"({"op":"hello","protocol":"1","version":"30"})", ErrorCode::BadField},
        Refused{"HelloVersionSpaces", R"({"op":"hello","protocol":1,"version":"3 0"})", ErrorCode::BadField},
        Refused{"HelloVersionLong", "{\"op\":\"hello\",\"protocol\":1,\"version\":\"" + std::string(33, '1') + "\"}",
                ErrorCode::BadField},
        Refused{"HelloNicknameLong",
                "{\"op\":\"hello\",\"protocol\":1,\"version\":\"30\",\"nickname\":\"" + std::string(65, 'n') + "\"}",
                ErrorCode::BadField},
        Refused{"HelloNicknameNumber", R"({"op":"hello","protocol":1,"version":"30","nickname":5})",
                ErrorCode::BadField},
        Refused{"ResumeNotObject", R"({"op":"hello","protocol":1,"version":"30","resume":"abc"})",
                ErrorCode::BadField},
        Refused{"ResumeSeqNegative",
                R"({"op":"hello","protocol":1,"version":"30","resume":{"token":"00","seq":-1}})", ErrorCode::BadField},
        Refused{"ResumeTokenLong",
                "{\"op\":\"hello\",\"protocol\":1,\"version\":\"30\",\"resume\":{\"token\":\"" + std::string(65, 'a') +
                    "\",\"seq\":0}}",
                ErrorCode::BadField},
        Refused{"CreateNoMax", R"({"op":"createRoom"})", ErrorCode::BadField},
        Refused{"CreateMaxZero", R"({"op":"createRoom","maxPlayers":0})", ErrorCode::BadField},
        Refused{"CreateMax17", R"({"op":"createRoom","maxPlayers":17})", ErrorCode::BadField},
        Refused{"CreateMaxFraction", R"({"op":"createRoom","maxPlayers":2.5})", ErrorCode::BadField},
        Refused{"CreatePropsArray", R"({"op":"createRoom","maxPlayers":2,"props":[1]})", ErrorCode::BadField},
        Refused{"CreateLobbyNumbers", R"({"op":"createRoom","maxPlayers":2,"lobby":[1]})", ErrorCode::BadField},
        Refused{"JoinMaxNegative", R"({"op":"joinRandom","maxPlayers":-1})", ErrorCode::BadField},
        Refused{"PropsTooMany", "{\"op\":\"setPlayerProps\",\"props\":" + ManyProps(kMaxProperties + 1) + "}",
                ErrorCode::BadField},
        Refused{"PropKeyEmpty", R"({"op":"setPlayerProps","props":{"":1}})", ErrorCode::BadField},
        Refused{"PropKeyLong", "{\"op\":\"setPlayerProps\",\"props\":{\"" + std::string(65, 'k') + "\":1}}",
                ErrorCode::BadField},
        Refused{"PropTextLong", "{\"op\":\"setRoomProps\",\"props\":{\"k\":\"" + std::string(257, 'v') + "\"}}",
                ErrorCode::BadField},
        Refused{"PropFloat", R"({"op":"setRoomProps","props":{"k":1.5}})", ErrorCode::BadField},
        Refused{"PropObject", R"({"op":"setRoomProps","props":{"k":{}}})", ErrorCode::BadField},
        Refused{"PropBool", R"({"op":"setRoomProps","props":{"k":true}})", ErrorCode::BadField},
        Refused{"PropsMissing", R"({"op":"setRoomProps"})", ErrorCode::BadField},
        Refused{"RpcNoView", R"({"op":"rpc","method":"M","target":"all"})", ErrorCode::BadField},
        Refused{"RpcViewZero", R"({"op":"rpc","view":0,"method":"M","target":"all"})", ErrorCode::BadField},
        Refused{"RpcMethodDash", R"({"op":"rpc","view":1,"method":"Put-Xy","target":"all"})", ErrorCode::BadField},
        Refused{"RpcMethodEmpty", R"({"op":"rpc","view":1,"method":"","target":"all"})", ErrorCode::BadField},
        Refused{"RpcMethodLong",
                "{\"op\":\"rpc\",\"view\":1,\"method\":\"" + std::string(65, 'M') + "\",\"target\":\"all\"}",
                ErrorCode::BadField},
        Refused{"RpcTargetUnknown", R"({"op":"rpc","view":1,"method":"M","target":"master"})", ErrorCode::BadField},
        Refused{"RpcNoTarget", R"({"op":"rpc","view":1,"method":"M"})", ErrorCode::BadField},
        Refused{"RpcArgsObject", R"({"op":"rpc","view":1,"method":"M","target":"all","args":{}})",
                ErrorCode::BadField},
        Refused{"RpcArgs17", "{\"op\":\"rpc\",\"view\":1,\"method\":\"M\",\"target\":\"all\",\"args\":" +
                                 Args(kMaxArgs + 1) + "}",
                ErrorCode::BadField},
        Refused{"RpcArgFloat", R"({"op":"rpc","view":1,"method":"M","target":"all","args":[0.5]})",
                ErrorCode::BadField},
        Refused{"RpcArgPast32Bits", R"({"op":"rpc","view":1,"method":"M","target":"all","args":[2147483648]})",
                ErrorCode::BadField},
        Refused{"RpcArgNull", R"({"op":"rpc","view":1,"method":"M","target":"all","args":[null]})",
                ErrorCode::BadField},
        Refused{"RpcArgTextLong",
                "{\"op\":\"rpc\",\"view\":1,\"method\":\"M\",\"target\":\"all\",\"args\":[\"" +
                    std::string(kMaxArgText + 1, 'a') + "\"]}",
                ErrorCode::BadField},
        Refused{"EventCode256", R"({"op":"event","code":256,"target":"all"})", ErrorCode::BadField},
        Refused{"EventCodeNegative", R"({"op":"event","code":-1,"target":"all"})", ErrorCode::BadField},
        Refused{"EventBuffered", R"({"op":"event","code":1,"target":"allBuffered"})", ErrorCode::BadField},
        Refused{"InstantiateTwoCoordinates",
                R"({"op":"instantiate","template":"P","position":[1,2],"rotation":[0,0,0]})", ErrorCode::BadField},
        Refused{"InstantiateFarAway",
                R"({"op":"instantiate","template":"P","position":[1e7,0,0],"rotation":[0,0,0]})", ErrorCode::BadField},
        Refused{"InstantiateTextCoordinate",
                R"({"op":"instantiate","template":"P","position":["1",0,0],"rotation":[0,0,0]})", ErrorCode::BadField},
        Refused{"InstantiateBadTemplate",
                R"({"op":"instantiate","template":"../x","position":[0,0,0],"rotation":[0,0,0]})", ErrorCode::BadField},
        Refused{"AckNoSeq", R"({"op":"ack"})", ErrorCode::BadField},
        Refused{"AckSeqText", R"({"op":"ack","seq":"5"})", ErrorCode::BadField},
        Refused{"CarriedAckText", R"({"op":"counts","ack":"5"})", ErrorCode::BadField},
        Refused{"CarriedAckNegative", R"({"op":"counts","ack":-1})", ErrorCode::BadField},
        Refused{"CarriedAckFraction", R"({"op":"counts","ack":1.5})", ErrorCode::BadField},
        Refused{"JoinFollowText", R"({"op":"joinRandom","follow":"yes"})", ErrorCode::BadField},
        Refused{"JoinFollowNumber", R"({"op":"joinRandom","follow":1})", ErrorCode::BadField},
        Refused{"TicketMissing", R"({"op":"joinTicket"})", ErrorCode::BadField},
        Refused{"TicketEmpty", R"({"op":"joinTicket","ticket":""})", ErrorCode::BadField},
        Refused{"TicketNumber", R"({"op":"joinTicket","ticket":5})", ErrorCode::BadField},
        Refused{"TicketLong", "{\"op\":\"joinTicket\",\"ticket\":\"" + std::string(kMaxTokenLength + 1, 'a') + "\"}",
                ErrorCode::BadField}),
    [](const ::testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

TEST(CodecRefusal, KeepsAValidRidSoTheErrorAnswersTheRequest) {
    auto decoded = DecodeClient(R"({"op":"rpc","rid":77,"view":1,"method":"M"})");
    ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded));
    EXPECT_EQ(std::get<DecodeError>(decoded).rid, 77);
}

TEST(CodecRefusal, OutsideTextInTheMessageIsTamedAndCut) {
    const std::string op = "\\u001b[31m" + std::string(3000, 'x') + "\\n";  // escapes: JSON allows them
    auto decoded = DecodeClient("{\"op\":\"" + op + "\"}");
    ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded));
    const auto& e = std::get<DecodeError>(decoded);
    EXPECT_EQ(e.code, ErrorCode::UnknownOp);
    EXPECT_LE(e.message.size(), 64u) << e.message;
    EXPECT_EQ(e.message.find('\x1b'), std::string::npos);
    EXPECT_EQ(e.message.find('\n'), std::string::npos);
}

TEST(CodecRefusal, TheLimitsThemselvesAreAccepted) {
    const std::string atLimits = "{\"op\":\"rpc\",\"view\":2147483647,\"method\":\"" + std::string(kMaxName, 'M') +
                                 "\",\"target\":\"others\",\"args\":[-2147483648,\"" + std::string(kMaxArgText, 'a') +
                                 "\"]}";
    EXPECT_TRUE(std::holds_alternative<ClientFrame>(DecodeClient(atLimits)));
    EXPECT_TRUE(std::holds_alternative<ClientFrame>(
        DecodeClient("{\"op\":\"setPlayerProps\",\"props\":" + ManyProps(kMaxProperties) + "}")));
    EXPECT_TRUE(std::holds_alternative<ClientFrame>(DecodeClient(R"({"op":"event","code":255,"target":"all"})")));
}

// A frame with 1..maxEdits bytes changed, cut out or put in from the alphabet.
std::string Mutated(std::string text, std::mt19937& random, const std::string& alphabet, int maxEdits) {
    const int edits = 1 + static_cast<int>(random() % static_cast<unsigned>(maxEdits));
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
            case 0: text[at] = alphabet[random() % alphabet.size()]; break;
            case 1: text.erase(at, 1 + random() % 3); break;
            default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        }
    }
    return text;
}

// Hostile bytes: mutations of valid frames are decoded or refused, never more, and every
// refusal stays bounded.
TEST(CodecRefusal, MutatedFramesAreDecodedOrRefusedWithBoundedMessages) {
    const std::vector<std::string> seeds = {
        EncodeClient(Hello{1, "30", "Hana", Resume{"0123456789abcdef0123456789abcdef", 4}}),
        EncodeClient(CreateRoom{2, {{"level", 0}}, {"level"}}),
        EncodeClient(RpcRequest{1, "PutXyRPC", RpcTarget::AllBuffered, {17, std::string("x")}}),
        EncodeClient(Instantiate{"Player1", {1, 2, 3}, {4, 5, 6}}),
        EncodeClient(SetRoomProps{{{"a", 1}, {"b", std::nullopt}}}),
    };
    std::mt19937 random(20261223);
    const std::string alphabet = "{}[]\",:\\0123456789-.eE truefalsn\x01\xff\xc3";
    int refused = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = Mutated(seeds[random() % seeds.size()], random, alphabet, 4);
        auto decoded = DecodeClient(text);
        if (auto* error = std::get_if<DecodeError>(&decoded)) {
            ++refused;
            ASSERT_LE(error->message.size(), kMaxErrorMessage) << text;
            ASSERT_FALSE(error->message.empty()) << text;
        } else {
            // What it accepts it can say again in the same words.
            const ClientFrame& frame = std::get<ClientFrame>(decoded);
            auto again = DecodeClient(EncodeClient(frame));
            ASSERT_TRUE(std::holds_alternative<ClientFrame>(again)) << text;
            EXPECT_EQ(std::get<ClientFrame>(again), frame) << text;
        }
    }
    EXPECT_GT(refused, 1000);
}

// Hostile bytes on the quick path: mutations of the frames of a table at play are read quickly only
// where the full reading reads the same frame.
TEST(CodecQuick, MutatedTableFramesAreReadQuicklyOnlyAsTheFullReadingReadsThem) {
    const std::vector<std::string> seeds = {
        EncodeClient(RpcRequest{1, "PutXyRPC", RpcTarget::Others, {17, 0, -3, std::string("x y")}}, std::nullopt, 12),
        EncodeClient(RpcRequest{1000, "Go_2", RpcTarget::AllBuffered, {}}, 5),
        EncodeClient(EventRequest{255, RpcTarget::All, {1, std::string("")}}, std::nullopt, 0),
        EncodeClient(Ack{123456789012}, 9),
        R"({"op":"rpc","view":1,"method":"M","target":"others","args":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})",
    };
    std::mt19937 random(20261224);
    const std::string alphabet = "{}[]\",:\\0123456789-.eE truefalsnopackrgdvi\x01\x7f\xff\xc3";
    int quick = 0;
    for (int round = 0; round < 40000; ++round) {
        const std::string text = Mutated(seeds[random() % seeds.size()], random, alphabet, 3);
        auto fast = DecodeClientQuickly(text);
        if (!fast) continue;
        ++quick;
        auto full = DecodeClientFully(text);
        ASSERT_TRUE(std::holds_alternative<ClientFrame>(full))
            << text << ": read quickly, refused in full: " << std::get<DecodeError>(full).message;
        ASSERT_EQ(*fast, std::get<ClientFrame>(full)) << text;
    }
    EXPECT_GT(quick, 1000) << "the mutations that stay frames of a table at play";
}

TEST(CodecQuick, WhatItLeavesToTheFullReading) {
    for (const char* text : {
             R"({"op":"rpc", "view":1,"method":"M","target":"others"})",          // a space
             R"({"op":"rpc","view":1,"method":"M","target":"others","x":1})",     // a field it does not know
             R"({"op":"rpc","view":1,"view":2,"method":"M","target":"others"})",  // a field twice
             R"({"op":"rpc","view":1.0,"method":"M","target":"others"})",         // a fraction
             R"({"op":"rpc","view":01,"method":"M","target":"others"})",          // not JSON
             R"({"op":"rpc","view":-0,"method":"M","target":"others"})",
             R"({"op":"rpc","view":1,"method":"M","target":"others","args":["\u00e9"]})",  // an escape
             R"({"op":"rpc","view":1,"method":"M","target":"others","args":[1234567890123456789]})",
             R"({"op":"event","code":1,"target":"allBuffered"})",  // events are not kept
             R"({"op":"ack","seq":1,"ack":-1})",
             R"({"op":"hello","protocol":1})",
         }) {
        EXPECT_FALSE(DecodeClientQuickly(text)) << text;
        // And DecodeClient answers it as the full reading does.
        auto full = DecodeClientFully(text);
        auto both = DecodeClient(text);
        EXPECT_EQ(std::holds_alternative<ClientFrame>(full), std::holds_alternative<ClientFrame>(both)) << text;
    }
}

TEST(CodecServerSide, TheClientsDecoderRefusesAMalformedTokenAndUnknownErrorNames) {
    EXPECT_TRUE(std::holds_alternative<DecodeError>(
        DecodeServer(R"({"op":"welcome","token":"XYZ","rooms":0,"players":0})")));
    EXPECT_TRUE(std::holds_alternative<DecodeError>(DecodeServer(R"({"op":"error","code":"boom"})")));
    EXPECT_TRUE(std::holds_alternative<DecodeError>(DecodeServer(R"({"op":"rpc","view":1,"method":"M","args":[]})")))
        << "a relayed call without the server's stamp is not one";
}

// What the client's decoder refuses of a redirect: it would send the client somewhere.
struct RefusedRedirect {
    const char* name;
    std::string text;
};
void PrintTo(const RefusedRedirect& c, std::ostream* os) { *os << c.name; }

class RedirectRefusal : public ::testing::TestWithParam<RefusedRedirect> {};

TEST_P(RedirectRefusal, IsABadFieldWithABoundedPrintableMessage) {
    auto decoded = DecodeServer(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<DecodeError>(decoded)) << GetParam().text;
    const auto& e = std::get<DecodeError>(decoded);
    EXPECT_EQ(e.code, ErrorCode::BadField) << e.message;
    EXPECT_LE(e.message.size(), kMaxErrorMessage);
}

const std::string kTicket = "0123456789abcdef0123456789abcdef";
std::string RedirectText(const std::string& address, const std::string& ticket, const std::string& room) {
    return "{\"op\":\"redirect\",\"address\":\"" + address + "\",\"ticket\":\"" + ticket + "\",\"room\":\"" + room +
           "\"}";
}

INSTANTIATE_TEST_SUITE_P(
    Codec, RedirectRefusal,
    ::testing::Values(
        RefusedRedirect{"NoPort", RedirectText("127.0.0.1", kTicket, "b-r1")},
        RefusedRedirect{"PortNotNumber", RedirectText("127.0.0.1:http", kTicket, "b-r1")},
        RefusedRedirect{"PortTooLong", RedirectText("127.0.0.1:1234567", kTicket, "b-r1")},
        RefusedRedirect{"EmptyHost", RedirectText(":7350", kTicket, "b-r1")},
        RefusedRedirect{"PathInAddress", RedirectText("127.0.0.1:7350/x", kTicket, "b-r1")},
        RefusedRedirect{"SpaceInAddress", RedirectText("127.0.0.1 :7350", kTicket, "b-r1")},
        RefusedRedirect{"AddressTooLong", RedirectText(std::string(kMaxAddress, 'a') + ":1", kTicket, "b-r1")},
        RefusedRedirect{"ShortTicket", RedirectText("127.0.0.1:7350", kTicket.substr(1), "b-r1")},
        RefusedRedirect{"UpperCaseTicket", RedirectText("127.0.0.1:7350", "0123456789ABCDEF0123456789abcdef", "b-r1")},
        RefusedRedirect{"NoRoom", R"({"op":"redirect","address":"127.0.0.1:7350","ticket":")" + kTicket + "\"}"},
        RefusedRedirect{"EmptyRoom", RedirectText("127.0.0.1:7350", kTicket, "")}),
    [](const ::testing::TestParamInfo<RefusedRedirect>& p) { return std::string(p.param.name); });

TEST(CodecNames, TokensNamesAndVersions) {
    EXPECT_TRUE(IsWellFormedToken("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(IsWellFormedToken("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(IsWellFormedToken("0123456789abcdef0123456789abcde"));
    EXPECT_TRUE(IsValidName("PutXyRPC_2"));
    EXPECT_FALSE(IsValidName("Put Xy"));
    EXPECT_FALSE(IsValidName(std::string(kMaxName + 1, 'a')));
    EXPECT_TRUE(IsValidGameVersion("1.0.30-b_2"));
    EXPECT_FALSE(IsValidGameVersion(""));
    EXPECT_FALSE(IsValidGameVersion("30/1"));
}

}  // namespace
}  // namespace pelmora::protocol
