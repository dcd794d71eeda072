#pragma once
// The room service's wire protocol (docs/rooms-protocol.md) as C++ values: one decoder and one
// encoder for each direction. pelmora-server decodes what clients send and encodes what it sends;
// the game's room client does the reverse with the same code, so both sides keep the same rules.
//
// The decoders take hostile input: they never throw, never crash, do bounded work (the text is
// refused past a size and a nesting depth before it is parsed), and say what was wrong with an
// error code of the protocol and a message of at most kMaxErrorMessage bytes that is safe to log.
// Every field type and limit of the protocol is checked; fields a decoder does not know are
// ignored (a "sender" a client writes is one of them: the server stamps the sender itself).
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rooms/RoomService.h"

namespace pelmora::protocol {

inline constexpr int kVersion = 1;

// ---- limits
inline constexpr std::size_t kMaxClientFrame = 4096;   // bytes of one frame a client sends
inline constexpr std::size_t kMaxServerFrame = 65536;  // bytes of one frame the server sends
inline constexpr std::size_t kMaxProperties = 32;      // keys of one player's or room's properties
inline constexpr std::size_t kMaxKeyLength = 64;       // bytes of a property key (at least 1)
inline constexpr std::size_t kMaxTextValue = 256;      // bytes of a text property value
inline constexpr std::size_t kMaxPropertiesBytes = 2048;  // one player's or room's properties, encoded
inline constexpr std::size_t kMaxArgs = 16;            // arguments of a call or an event
inline constexpr std::size_t kMaxArgText = 1024;       // bytes of a text argument of a call or event
inline constexpr std::size_t kMaxNickname = 64;        // bytes of a nickname
inline constexpr std::size_t kMaxGameVersion = 32;     // characters of a game version
inline constexpr std::size_t kMaxName = 64;            // characters of a method or template name
inline constexpr std::size_t kMaxTokenLength = 64;     // bytes of a token a client may send
inline constexpr std::size_t kTokenHexDigits = 32;     // a token the server gives out: 128 bits
inline constexpr std::size_t kMaxErrorMessage = 200;   // bytes of an error's message
inline constexpr std::size_t kMaxDepth = 8;            // nesting of objects and arrays in a frame
inline constexpr int kMaxRoomPlayers = 16;             // the highest maxPlayers of a room
inline constexpr std::size_t kMaxRoomObjects = 64;     // instantiated objects a room keeps
inline constexpr std::size_t kMaxLobbyRooms = 100;     // rooms in one lobby list
inline constexpr std::size_t kMaxBufferedCalls = 256;  // buffered calls a room keeps for later joiners
inline constexpr double kMaxCoordinate = 1e6;          // |x| of a position or rotation component
inline constexpr std::size_t kMaxAddress = 128;        // bytes of a node's address in a redirect
// The code of joinRandomFailed when no open room matches.
inline constexpr int kNoMatchFound = 32760;

// Property changes: a value sets (or replaces) a key, nothing removes it (null on the wire).
using PropertyChanges = std::map<std::string, std::optional<RpcArg>>;
using Vec3 = std::array<float, 3>;

// Unavailable: matchmaking's shared store cannot be reached just now (rooms in progress go on).
// Ticket: a joinTicket whose ticket is wrong, used or lapsed.
enum class ErrorCode { NoHello, Protocol, BadJson, UnknownOp, BadField, NotInRoom, Resume, RateLimit, Unavailable, Ticket };
std::string_view ToString(ErrorCode code);  // "no-hello", "protocol", ...
std::optional<ErrorCode> ErrorCodeFromString(std::string_view text);

// ---- what the values of a room look like on the wire
struct PlayerState {
    int actor = 0;
    std::string nickname;
    Properties props;
    bool operator==(const PlayerState&) const = default;
};

struct RoomState {
    std::string name;
    int maxPlayers = 0;
    Properties props;
    int master = 0;
    std::vector<PlayerState> players;
    bool operator==(const RoomState&) const = default;
};

struct ObjectState {
    int view = 0;
    int owner = 0;
    std::string templateName;
    Vec3 position{};
    Vec3 rotation{};
    bool operator==(const ObjectState&) const = default;
};

struct LobbyRoom {
    std::string name;
    int players = 0;
    int maxPlayers = 0;
    Properties props;  // only the lobby-visible ones
    bool operator==(const LobbyRoom&) const = default;
};

// ---- what a client sends
struct Resume {
    std::string token;
    std::int64_t seq = 0;  // the last message the client handled
    bool operator==(const Resume&) const = default;
};
struct Hello {
    int protocol = kVersion;
    std::string version;
    std::string nickname;
    std::optional<Resume> resume;
    bool operator==(const Hello&) const = default;
};
struct JoinRandom {
    Properties expected;
    int maxPlayers = 0;  // 0: any
    // The client follows a redirect to the node that holds the room it is given.
    bool follow = false;
    bool operator==(const JoinRandom&) const = default;
};
// The seat a redirect promised, on the node that holds the room.
struct JoinTicket {
    std::string ticket;
    bool operator==(const JoinTicket&) const = default;
};
struct CreateRoom {
    int maxPlayers = 2;
    Properties props;
    std::vector<std::string> lobby;
    bool operator==(const CreateRoom&) const = default;
};
struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};
struct ListRooms {
    bool operator==(const ListRooms&) const = default;
};
struct CountsRequest {
    bool operator==(const CountsRequest&) const = default;
};
struct SetPlayerProps {
    PropertyChanges props;
    bool operator==(const SetPlayerProps&) const = default;
};
struct SetRoomProps {
    PropertyChanges props;
    bool operator==(const SetRoomProps&) const = default;
};
struct Instantiate {
    std::string templateName;
    Vec3 position{};
    Vec3 rotation{};
    bool operator==(const Instantiate&) const = default;
};
struct RpcRequest {
    int view = 0;
    std::string method;
    RpcTarget target = RpcTarget::Others;
    std::vector<RpcArg> args;
    bool operator==(const RpcRequest&) const = default;
};
struct EventRequest {
    int code = 0;  // 0..255
    RpcTarget target = RpcTarget::Others;  // Others or All
    std::vector<RpcArg> data;
    bool operator==(const EventRequest&) const = default;
};
struct Ack {
    std::int64_t seq = 0;
    bool operator==(const Ack&) const = default;
};
struct Bye {
    bool operator==(const Bye&) const = default;
};

using ClientMessage = std::variant<Hello, JoinRandom, CreateRoom, LeaveRoom, ListRooms, CountsRequest, SetPlayerProps,
                                   SetRoomProps, Instantiate, RpcRequest, EventRequest, Ack, Bye, JoinTicket>;

struct ClientFrame {
    std::optional<std::int64_t> rid;
    ClientMessage message;
    // Any frame may acknowledge the server's messages up to this seq, as an ack would: a client
    // that is sending anyway needs no ack of its own.
    std::optional<std::int64_t> ack;
    bool operator==(const ClientFrame&) const = default;
};

// ---- what the server sends
struct Welcome {
    std::string token;
    int rooms = 0;
    int players = 0;
    bool operator==(const Welcome&) const = default;
};
struct Resumed {
    int actor = 0;                   // 0 when the session is in no room
    std::optional<RoomState> room;   // the room as it is now
    // How many of the session's messages from the client the server has taken (everything after
    // hello); the client sends again what came after them. Absent (-1) from a server that does
    // not count: nothing is sent again.
    std::int64_t received = -1;
    bool operator==(const Resumed&) const = default;
};
struct Error {
    ErrorCode code = ErrorCode::BadField;
    std::string message;
    bool operator==(const Error&) const = default;
};
struct JoinRandomFailed {
    int code = kNoMatchFound;
    std::string message = "no match found";
    bool operator==(const JoinRandomFailed&) const = default;
};
// The answer to a joinRandom with follow whose seat is in a room another node holds: the client
// goes to `address` and redeems `ticket` there with joinTicket.
struct Redirect {
    std::string address;  // HOST:PORT
    std::string ticket;   // kTokenHexDigits hex digits
    std::string room;
    bool operator==(const Redirect&) const = default;
};
struct Created {
    std::string name;
    bool operator==(const Created&) const = default;
};
struct Joined {
    RoomState room;
    int actor = 0;
    std::vector<ObjectState> objects;
    bool operator==(const Joined&) const = default;
};
struct Left {
    bool operator==(const Left&) const = default;
};
struct PlayerEntered {
    PlayerState player;
    bool operator==(const PlayerEntered&) const = default;
};
struct PlayerLeft {
    int actor = 0;
    bool operator==(const PlayerLeft&) const = default;
};
struct MasterChanged {
    int actor = 0;
    bool operator==(const MasterChanged&) const = default;
};
struct RoomList {
    std::vector<LobbyRoom> rooms;
    bool operator==(const RoomList&) const = default;
};
struct Counts {
    int rooms = 0;
    int players = 0;
    bool operator==(const Counts&) const = default;
};
struct PlayerProps {
    int actor = 0;
    PropertyChanges props;  // the keys that changed; nothing for a removed key
    bool operator==(const PlayerProps&) const = default;
};
struct RoomProps {
    PropertyChanges props;
    bool operator==(const RoomProps&) const = default;
};
struct Instantiated {
    ObjectState object;
    bool operator==(const Instantiated&) const = default;
};
struct Destroyed {
    int view = 0;
    bool operator==(const Destroyed&) const = default;
};
struct RpcRelay {
    int view = 0;
    std::string method;
    std::vector<RpcArg> args;
    int sender = 0;
    bool operator==(const RpcRelay&) const = default;
};
struct EventRelay {
    int code = 0;
    std::vector<RpcArg> data;
    int sender = 0;
    bool operator==(const EventRelay&) const = default;
};

using ServerMessage = std::variant<Welcome, Resumed, Error, JoinRandomFailed, Created, Joined, Left, PlayerEntered,
                                   PlayerLeft, MasterChanged, RoomList, Counts, PlayerProps, RoomProps, Instantiated,
                                   Destroyed, RpcRelay, EventRelay, Redirect>;

struct ServerFrame {
    std::int64_t seq = 0;  // 0 only on welcome (and on errors before it)
    std::optional<std::int64_t> rid;
    ServerMessage message;
    bool operator==(const ServerFrame&) const = default;
};

// ---- decoding and encoding
struct DecodeError {
    ErrorCode code = ErrorCode::BadJson;
    std::string message;              // at most kMaxErrorMessage bytes, printable ASCII
    std::optional<std::int64_t> rid;  // the frame's rid when it had a valid one
    bool operator==(const DecodeError&) const = default;
};

using ClientDecode = std::variant<ClientFrame, DecodeError>;
using ServerDecode = std::variant<ServerFrame, DecodeError>;

// A frame from a client (the server's side). Text past maxBytes is refused unparsed.
ClientDecode DecodeClient(std::string_view text, std::size_t maxBytes = kMaxClientFrame);
// The two ways DecodeClient reads: the frames of a table at play (calls, events, acks) written as
// our clients write them, read straight from the text (nothing for any other frame), and the full
// reading of a JSON document for everything. What the quick one reads, it reads as the full one.
std::optional<ClientFrame> DecodeClientQuickly(std::string_view text);
ClientDecode DecodeClientFully(std::string_view text, std::size_t maxBytes = kMaxClientFrame);
// A frame from the server (the client's side).
ServerDecode DecodeServer(std::string_view text, std::size_t maxBytes = kMaxServerFrame);

// One JSON object on one line. The encoders write what they are given; what the decoders refuse
// (a value past a limit) is the caller's to keep out.
std::string EncodeClient(const ClientMessage& message, std::optional<std::int64_t> rid = std::nullopt,
                         std::optional<std::int64_t> ack = std::nullopt);
std::string EncodeClient(const ClientFrame& frame);
std::string EncodeServer(const ServerMessage& message, std::int64_t seq, std::optional<std::int64_t> rid = std::nullopt);
std::string EncodeServer(const ServerFrame& frame);
// The relays of calls and events with plain texts, written straight (nothing for anything else):
// the same text EncodeServer writes, which uses it.
std::optional<std::string> EncodeServerQuickly(const ServerMessage& message, std::int64_t seq,
                                               std::optional<std::int64_t> rid);
std::string EncodeServerFully(const ServerMessage& message, std::int64_t seq, std::optional<std::int64_t> rid);

// The bytes properties take as a JSON object (what kMaxPropertiesBytes bounds).
std::size_t EncodedSize(const Properties& props);

// The "op" of a message, as on the wire.
std::string_view OpName(const ClientMessage& message);
std::string_view OpName(const ServerMessage& message);

// Whether a text is a token as the server gives them out: kTokenHexDigits lowercase hex digits.
bool IsWellFormedToken(std::string_view token);
// Method and template names: 1..kMaxName characters of [A-Za-z0-9_].
bool IsValidName(std::string_view name);
// Game versions: 1..kMaxGameVersion characters of [A-Za-z0-9._-].
bool IsValidGameVersion(std::string_view version);
// A node's address in a redirect: HOST:PORT, 1..kMaxAddress characters of [A-Za-z0-9.:[]-] with a
// port after the last colon (the client parses it further).
bool IsPlausibleAddress(std::string_view address);

}  // namespace pelmora::protocol
