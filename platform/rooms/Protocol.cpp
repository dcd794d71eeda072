/*
 * Turns room-protocol messages into JSON text and back, for both the client's and the server's
 * side of the connection. Decode checks a frame's size, nesting, JSON and envelope, then hands the
 * object to ReadClient or ReadServer, which build the typed message from small field readers. A
 * reader that finds a fault throws a Refusal, which Decode turns into a DecodeError, so bad input
 * comes back as a value. Encoding goes the other way: the op name first, then the message's
 * fields, then the envelope numbers, all dumped as one line. No state is kept between calls, and
 * the field names and texts in the readers and writers must stay in step.
 */
#include "platform/rooms/Protocol.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace pelmora::protocol {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// A refusal inside the decoder; caught at its top and turned into a DecodeError.
struct Refusal {
    ErrorCode code;
    // May be of any length and hold any bytes at this point; Decode passes it through Bounded
    // before it goes out.
    std::string message;
};

// Being noreturn, this lets callers use a pointer or optional right after testing it, and lets
// readers end in a refusal without a return value.
[[noreturn]] void Refuse(ErrorCode code, std::string message) { throw Refusal{code, std::move(message)}; }
// `what` is a phrase that follows the quoted field name: "rid" with "must be a whole number" reads
// 'rid' must be a whole number.
[[noreturn]] void BadField(std::string_view field, std::string_view what) {
    Refuse(ErrorCode::BadField, "'" + std::string(field) + "' " + std::string(what));
}

// Outside text in an error message: only characters that are safe anywhere, cut short.
std::string Tame(std::string_view text, std::size_t max = 32) {
    std::string out;
    for (char c : text) {
        // Tested before each append, so a text of exactly `max` characters stays whole; 33
        // characters with a max of 32 give 32 characters and then "...".
        if (out.size() >= max) {
            out += "...";
            break;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        // Works on bytes, so a UTF-8 character of two bytes becomes two question marks.
        out += plain ? c : '?';
    }
    return out;
}

// Limits a message to kMaxErrorMessage bytes of printable ASCII. Cutting first may split a UTF-8
// character, which does no harm because each byte left of it turns into '?'. Where char is signed,
// bytes from 0x80 up are negative and are caught by the lower bound; where it is unsigned, by the
// upper one.
std::string Bounded(std::string message) {
    if (message.size() > kMaxErrorMessage) message.resize(kMaxErrorMessage);
    for (char& c : message)
        if (c < 0x20 || c > 0x7e) c = '?';
    return message;
}

// The deepest nesting of objects and arrays, counted without parsing; stops early past `limit`.
std::size_t Depth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    // Brackets inside a JSON string are not nesting, so the scan tracks quotes, and `escaped`
    // keeps an escaped quote from ending the string: {"a":"\"["} has depth 1.
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > deepest) deepest = depth;
            // The value returned here is limit + 1, not the true depth, which is enough for a
            // caller that compares it with the limit.
            if (deepest > limit) return deepest;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned
            // counter; such text is left for the parser to refuse.
            --depth;
        }
    }
    return deepest;
}

// Goes by how the number was written: 3 is whole, while 3.0 and 3e0 are stored as floating point
// and do not count. Signed and unsigned integers both do.
bool IsWhole(const json& j) { return j.is_number_integer(); }

// A whole number in [lo, hi], or nothing when it is not one.
std::optional<std::int64_t> WholeIn(const json& j, std::int64_t lo, std::int64_t hi) {
    if (!IsWhole(j)) return std::nullopt;
    // The parser stores a number without a minus sign as unsigned 64-bit, so it is tested as such
    // before the cast. 9223372036854775808 read straight as int64 would wrap to a negative number
    // and could pass a range that allows negatives.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        const auto v = static_cast<std::int64_t>(u);
        if (v < lo || v > hi) return std::nullopt;
        return v;
    }
    // For parsed text, this is reached by numbers written with a minus sign.
    const auto v = j.get<std::int64_t>();
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// Widened to int64 so they can serve as bounds for WholeIn; a value found within them casts to int
// without loss.
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The pointer leads into `obj` and is valid only while that object lives unchanged. Null means the
// key is absent; a key whose value is JSON null gives a real pointer, so callers that treat the
// two alike test is_null() as well.
const json* Find(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A JSON null counts as a wrong value here, not as a missing one. The bounds in the message are
// the ones tested, so the two cannot drift apart.
std::int64_t NeedWhole(const json& obj, const char* key, std::int64_t lo, std::int64_t hi) {
    const json* j = Find(obj, key);
    if (!j) BadField(key, "is missing");
    auto v = WholeIn(*j, lo, hi);
    if (!v) BadField(key, "must be a whole number " + std::to_string(lo) + ".." + std::to_string(hi));
    return *v;
}

// Absent and null both give `fallback`, which is not itself held to lo..hi. A value that is
// present but wrong is refused, not replaced by the fallback.
std::int64_t OptWhole(const json& obj, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t fallback) {
    const json* j = Find(obj, key);
    if (!j || j->is_null()) return fallback;
    auto v = WholeIn(*j, lo, hi);
    if (!v) BadField(key, "must be a whole number " + std::to_string(lo) + ".." + std::to_string(hi));
    return *v;
}

// The cast loses nothing as long as lo and hi lie within 32 bits, so a field that needs kInt64Max
// must use NeedWhole instead.
int NeedInt(const json& obj, const char* key, std::int64_t lo, std::int64_t hi) {
    return static_cast<int>(NeedWhole(obj, key, lo, hi));
}

// Limits count UTF-8 bytes, not characters, and both ends are included. A minBytes of 0 allows an
// empty text but still not an absent field.
std::string NeedText(const json& obj, const char* key, std::size_t minBytes, std::size_t maxBytes) {
    const json* j = Find(obj, key);
    if (!j) BadField(key, "is missing");
    if (!j->is_string()) BadField(key, "must be a text");
    const auto& s = j->get_ref<const std::string&>();
    if (s.size() < minBytes || s.size() > maxBytes)
        BadField(key, "must be " + std::to_string(minBytes) + ".." + std::to_string(maxBytes) + " bytes");
    return s;
}

// NeedText settles the length first, so when IsValidName fails after it the cause is a character,
// and the message can say so.
std::string NeedName(const json& obj, const char* key) {
    std::string s = NeedText(obj, key, 1, kMaxName);
    if (!IsValidName(s)) BadField(key, "must be letters, digits and _");
    return s;
}

// Accepts a text or a 32-bit whole number; booleans, fractions, null, arrays and objects are
// refused. The text limit is a parameter because call arguments use kMaxArgText and property
// values kMaxTextValue.
RpcArg ReadArg(const json& j, const char* field, std::size_t maxText) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s.size() > maxText) BadField(field, "has a text longer than " + std::to_string(maxText) + " bytes");
        return s;
    }
    auto v = WholeIn(j, kInt32Min, kInt32Max);
    if (!v) BadField(field, "holds a value that is neither a 32-bit whole number nor a text");
    return static_cast<int>(*v);
}

// With `required` false an absent key gives an empty list, but an explicit null is refused as not
// an array, unlike in OptProps and ReadKeyList.
std::vector<RpcArg> ReadArgs(const json& obj, const char* key, bool required) {
    std::vector<RpcArg> out;
    const json* j = Find(obj, key);
    if (!j) {
        if (required) BadField(key, "is missing");
        return out;
    }
    if (!j->is_array()) BadField(key, "must be an array");
    // Checked before anything is reserved or read, so an overlong array costs no further work.
    if (j->size() > kMaxArgs) BadField(key, "has more than " + std::to_string(kMaxArgs) + " values");
    out.reserve(j->size());
    for (const auto& e : *j) out.push_back(ReadArg(e, key, kMaxArgText));
    return out;
}

// Limits the length in bytes and leaves the characters free, so a property key may hold what
// IsValidName would refuse. The message names the field and not the key.
void CheckKey(const std::string& k, const char* field) {
    if (k.empty() || k.size() > kMaxKeyLength)
        BadField(field, "has a key that is not 1.." + std::to_string(kMaxKeyLength) + " bytes");
}

// The parser has already folded duplicate keys into one, so the size counts distinct keys and each
// emplace inserts. One bad key or value refuses the whole set.
Properties ReadProps(const json& j, const char* field) {
    if (!j.is_object()) BadField(field, "must be an object");
    if (j.size() > kMaxProperties) BadField(field, "has more than " + std::to_string(kMaxProperties) + " keys");
    Properties out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        CheckKey(it.key(), field);
        out.emplace(it.key(), ReadArg(it.value(), field, kMaxTextValue));
    }
    return out;
}

// Absent and null both mean no properties; anything else must pass ReadProps.
Properties OptProps(const json& obj, const char* key) {
    const json* j = Find(obj, key);
    if (!j || j->is_null()) return {};
    return ReadProps(*j, key);
}

// Differs from ReadProps in that null has a meaning: {"a":1,"b":null} gives a the value 1 and b a
// nullopt, which stays distinct from a key that was not mentioned. ChangesJson writes the nullopt
// back as null. The field itself is required, though it may be an empty object.
PropertyChanges ReadChanges(const json& obj, const char* key) {
    const json* j = Find(obj, key);
    if (!j) BadField(key, "is missing");
    if (!j->is_object()) BadField(key, "must be an object");
    if (j->size() > kMaxProperties) BadField(key, "has more than " + std::to_string(kMaxProperties) + " keys");
    PropertyChanges out;
    for (auto it = j->begin(); it != j->end(); ++it) {
        CheckKey(it.key(), key);
        // Has to come before ReadArg, which refuses null.
        if (it.value().is_null()) out.emplace(it.key(), std::nullopt);
        else out.emplace(it.key(), ReadArg(it.value(), key, kMaxTextValue));
    }
    return out;
}

// Takes exactly three numbers, whole or fractional, so [1, 0, 2.5] is accepted.
Vec3 ReadVec3(const json& obj, const char* key) {
    const json* j = Find(obj, key);
    if (!j) BadField(key, "is missing");
    if (!j->is_array() || j->size() != 3) BadField(key, "must be an array of 3 numbers");
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const json& e = (*j)[i];
        if (!e.is_number()) BadField(key, "must be an array of 3 numbers");
        const double d = e.get<double>();
        // Tested on the double, before it is narrowed to float. A NaN would pass the fabs
        // comparison, since comparing with NaN is false, so isfinite is needed beside it.
        if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate) BadField(key, "holds a number out of range");
        out[i] = static_cast<float>(d);
    }
    return out;
}

// `buffered` tells whether "allBuffered" may be used: rpc passes true, event passes false. A value
// that is not a text and a text that is unknown end in the same refusal, whose list of choices
// follows the flag.
RpcTarget ReadTarget(const json& obj, bool buffered) {
    const json* j = Find(obj, "target");
    if (!j) BadField("target", "is missing");
    if (j->is_string()) {
        const auto& s = j->get_ref<const std::string&>();
        if (s == "others") return RpcTarget::Others;
        if (s == "all") return RpcTarget::All;
        if (s == "allBuffered" && buffered) return RpcTarget::AllBuffered;
    }
    BadField("target", buffered ? "must be \"others\", \"all\" or \"allBuffered\"" : "must be \"others\" or \"all\"");
}

// Keeps the order and any duplicates as sent. Absent or null gives an empty list, and each key
// obeys the same length rule as a property key.
std::vector<std::string> ReadKeyList(const json& obj, const char* key) {
    std::vector<std::string> out;
    const json* j = Find(obj, key);
    if (!j || j->is_null()) return out;
    if (!j->is_array()) BadField(key, "must be an array of texts");
    if (j->size() > kMaxProperties) BadField(key, "has more than " + std::to_string(kMaxProperties) + " keys");
    for (const auto& e : *j) {
        if (!e.is_string()) BadField(key, "must be an array of texts");
        CheckKey(e.get_ref<const std::string&>(), key);
        out.push_back(e.get<std::string>());
    }
    return out;
}

// ---- client messages
ClientMessage ReadClient(const std::string& op, const json& o) {
    // The first matching op builds its message. Keys that a message does not read are ignored, so
    // an extra field does not refuse the frame.
    if (op == "hello") {
        Hello m;
        // Any number from 0 that fits an int passes; it is handed on as it is, not compared with a
        // supported protocol.
        m.protocol = NeedInt(o, "protocol", 0, kInt32Max);
        m.version = NeedText(o, "version", 1, kMaxGameVersion);
        if (!IsValidGameVersion(m.version)) BadField("version", "must be letters, digits, '.', '_' and '-'");
        const json* nick = Find(o, "nickname");
        // An absent or null nickname leaves the field as Hello initialises it; an empty text is
        // accepted too.
        if (nick && !nick->is_null()) m.nickname = NeedText(o, "nickname", 0, kMaxNickname);
        if (const json* r = Find(o, "resume"); r && !r->is_null()) {
            if (!r->is_object()) BadField("resume", "must be an object");
            Resume resume;
            // Limited in length but not in form: an empty or non-hex token still decodes, so
            // judging it is left to whoever takes the Hello. The tokens in welcome and redirect
            // are held to the exact form instead.
            resume.token = NeedText(*r, "token", 0, kMaxTokenLength);
            resume.seq = NeedWhole(*r, "seq", 0, kInt64Max);
            m.resume = std::move(resume);
        }
        return m;
    }
    if (op == "joinRandom") {
        JoinRandom m;
        m.expected = OptProps(o, "expected");
        // Absent, null and 0 all come out as 0, and FillClient leaves a 0 out again.
        m.maxPlayers = static_cast<int>(OptWhole(o, "maxPlayers", 0, kMaxRoomPlayers, 0));
        if (const json* f = Find(o, "follow"); f && !f->is_null()) {
            if (!f->is_boolean()) BadField("follow", "must be true or false");
            m.follow = f->get<bool>();
        }
        return m;
    }
    if (op == "joinTicket") return JoinTicket{NeedText(o, "ticket", 1, kMaxTokenLength)};
    if (op == "createRoom") {
        CreateRoom m;
        // Required and at least 1 here, whereas joinRandom may leave it out or send 0.
        m.maxPlayers = NeedInt(o, "maxPlayers", 1, kMaxRoomPlayers);
        m.props = OptProps(o, "props");
        m.lobby = ReadKeyList(o, "lobby");
        return m;
    }
    if (op == "leaveRoom") return LeaveRoom{};
    if (op == "listRooms") return ListRooms{};
    if (op == "counts") return CountsRequest{};
    if (op == "setPlayerProps") return SetPlayerProps{ReadChanges(o, "props")};
    if (op == "setRoomProps") return SetRoomProps{ReadChanges(o, "props")};
    if (op == "instantiate") {
        Instantiate m;
        m.templateName = NeedName(o, "template");
        m.position = ReadVec3(o, "position");
        m.rotation = ReadVec3(o, "rotation");
        return m;
    }
    if (op == "rpc") {
        RpcRequest m;
        m.view = NeedInt(o, "view", 1, kInt32Max);
        m.method = NeedName(o, "method");
        m.target = ReadTarget(o, true);
        m.args = ReadArgs(o, "args", false);
        return m;
    }
    if (op == "event") {
        EventRequest m;
        // The range matches the std::uint8_t code that RaiseEvent takes.
        m.code = NeedInt(o, "code", 0, 255);
        m.target = ReadTarget(o, false);
        m.data = ReadArgs(o, "data", false);
        return m;
    }
    if (op == "ack") return Ack{NeedWhole(o, "seq", 0, kInt64Max)};
    if (op == "bye") return Bye{};
    // The op is the sender's own text, so Tame limits it before it is quoted: the op "a b" is
    // reported as 'a?b'.
    Refuse(ErrorCode::UnknownOp, "unknown op '" + Tame(op) + "'");
}

// ---- server messages
PlayerState ReadPlayer(const json& j, const char* field) {
    // `field` names the field that holds the player and is used when the element is not an object;
    // faults inside it are reported under their own keys, such as 'actor'.
    if (!j.is_object()) BadField(field, "must be an object");
    PlayerState p;
    p.actor = NeedInt(j, "actor", 1, kInt32Max);
    p.nickname = NeedText(j, "nickname", 0, kMaxNickname);
    p.props = OptProps(j, "props");
    return p;
}

// Checks each field on its own, not how they fit together: the master need not be among the
// players, and their number is held to kMaxRoomPlayers, not to this room's maxPlayers. Code that
// uses a RoomState must not take such links for granted.
RoomState ReadRoom(const json& o, const char* key) {
    const json* j = Find(o, key);
    if (!j) BadField(key, "is missing");
    if (!j->is_object()) BadField(key, "must be an object");
    RoomState r;
    r.name = NeedText(*j, "name", 1, kMaxName);
    r.maxPlayers = NeedInt(*j, "maxPlayers", 1, kMaxRoomPlayers);
    r.props = OptProps(*j, "props");
    r.master = NeedInt(*j, "master", 0, kInt32Max);
    const json* players = Find(*j, "players");
    if (!players) BadField("players", "is missing");
    if (!players->is_array() || players->size() > static_cast<std::size_t>(kMaxRoomPlayers))
        BadField("players", "must be an array of at most " + std::to_string(kMaxRoomPlayers) + " players");
    for (const auto& p : *players) r.players.push_back(ReadPlayer(p, "players"));
    return r;
}

// Serves both the entries of a joined message's object list and a whole instantiated frame, where
// op, seq and rid sit beside the object's fields and are ignored. The owner may be 0, while a view
// starts at 1.
ObjectState ReadObject(const json& j, const char* field) {
    if (!j.is_object()) BadField(field, "must be an object");
    ObjectState s;
    s.view = NeedInt(j, "view", 1, kInt32Max);
    s.owner = NeedInt(j, "owner", 0, kInt32Max);
    s.templateName = NeedName(j, "template");
    s.position = ReadVec3(j, "position");
    s.rotation = ReadVec3(j, "rotation");
    return s;
}

// An absent or null message gives an empty text, so an error without words still decodes. A long
// one is cut by Bounded instead of being refused; a value of another type is refused.
std::string NeedMessage(const json& o) {
    const json* j = Find(o, "message");
    if (!j || j->is_null()) return {};
    if (!j->is_string()) BadField("message", "must be a text");
    return Bounded(j->get<std::string>());
}

ServerMessage ReadServer(const std::string& op, const json& o) {
    // "rpc" and "event" are client ops too, but with different fields: a target there, a sender
    // here. The two directions therefore need separate readers.
    if (op == "welcome") {
        Welcome m;
        // An equal minimum and maximum demand exactly kTokenHexDigits bytes; the next line then
        // checks the characters.
        m.token = NeedText(o, "token", kTokenHexDigits, kTokenHexDigits);
        if (!IsWellFormedToken(m.token)) BadField("token", "must be hex digits");
        m.rooms = NeedInt(o, "rooms", 0, kInt32Max);
        m.players = NeedInt(o, "players", 0, kInt32Max);
        return m;
    }
    if (op == "resumed") {
        Resumed m;
        // The actor may be 0 here, while joined demands at least 1, and the room may be absent.
        // The two are read independently, so one must not be inferred from the other.
        m.actor = NeedInt(o, "actor", 0, kInt32Max);
        if (const json* r = Find(o, "room"); r && !r->is_null()) m.room = ReadRoom(o, "room");
        // An absent field leaves m.received as Resumed initialises it. A null is refused, unlike
        // for the room above.
        if (Find(o, "received")) m.received = NeedWhole(o, "received", 0, kInt64Max);
        return m;
    }
    if (op == "error") {
        Error m;
        // An error's code travels as a text and must equal one that ToString gives; an unknown one
        // refuses the whole frame. The 32 is a loose bound, as the longest of those texts has 11
        // characters.
        const std::string code = NeedText(o, "code", 1, 32);
        auto c = ErrorCodeFromString(code);
        if (!c) BadField("code", "is not an error code");
        m.code = *c;
        m.message = NeedMessage(o);
        return m;
    }
    if (op == "joinRandomFailed") {
        JoinRandomFailed m;
        // A plain number from the whole 32-bit range, negatives included, unlike the text code of
        // an error.
        m.code = NeedInt(o, "code", kInt32Min, kInt32Max);
        m.message = NeedMessage(o);
        return m;
    }
    if (op == "created") return Created{NeedText(o, "name", 1, kMaxName)};
    if (op == "redirect") {
        Redirect m;
        m.address = NeedText(o, "address", 1, kMaxAddress);
        // The client goes on to connect to this address, so its shape is checked before the
        // redirect is accepted.
        if (!IsPlausibleAddress(m.address)) BadField("address", "must be HOST:PORT");
        m.ticket = NeedText(o, "ticket", kTokenHexDigits, kTokenHexDigits);
        if (!IsWellFormedToken(m.ticket)) BadField("ticket", "must be hex digits");
        m.room = NeedText(o, "room", 1, kMaxName);
        return m;
    }
    if (op == "joined") {
        Joined m;
        m.room = ReadRoom(o, "room");
        m.actor = NeedInt(o, "actor", 1, kInt32Max);
        // Absent and null both mean no objects. The count is tested before the first one is read.
        if (const json* objs = Find(o, "objects"); objs && !objs->is_null()) {
            if (!objs->is_array() || objs->size() > kMaxRoomObjects)
                BadField("objects", "must be an array of at most " + std::to_string(kMaxRoomObjects) + " objects");
            for (const auto& e : *objs) m.objects.push_back(ReadObject(e, "objects"));
        }
        return m;
    }
    if (op == "left") return Left{};
    if (op == "playerEntered") {
        const json* p = Find(o, "player");
        if (!p) BadField("player", "is missing");
        return PlayerEntered{ReadPlayer(*p, "player")};
    }
    if (op == "playerLeft") return PlayerLeft{NeedInt(o, "actor", 1, kInt32Max)};
    // May be 0, as a room's master may, whereas playerLeft must name an actor from 1.
    if (op == "masterChanged") return MasterChanged{NeedInt(o, "actor", 0, kInt32Max)};
    if (op == "rooms") {
        RoomList m;
        const json* rooms = Find(o, "rooms");
        if (!rooms) BadField("rooms", "is missing");
        // The list is required, so an empty lobby has to come as []; FillServer writes it that
        // way.
        if (!rooms->is_array() || rooms->size() > kMaxLobbyRooms)
            BadField("rooms", "must be an array of at most " + std::to_string(kMaxLobbyRooms) + " rooms");
        for (const auto& r : *rooms) {
            if (!r.is_object()) BadField("rooms", "must hold objects");
            LobbyRoom l;
            l.name = NeedText(r, "name", 1, kMaxName);
            l.players = NeedInt(r, "players", 0, kMaxRoomPlayers);
            l.maxPlayers = NeedInt(r, "maxPlayers", 1, kMaxRoomPlayers);
            l.props = OptProps(r, "props");
            m.rooms.push_back(std::move(l));
        }
        return m;
    }
    if (op == "counts") return Counts{NeedInt(o, "rooms", 0, kInt32Max), NeedInt(o, "players", 0, kInt32Max)};
    if (op == "playerProps") {
        PlayerProps m;
        m.actor = NeedInt(o, "actor", 1, kInt32Max);
        m.props = ReadChanges(o, "props");
        return m;
    }
    if (op == "roomProps") return RoomProps{ReadChanges(o, "props")};
    if (op == "instantiated") return Instantiated{ReadObject(o, "instantiated")};  // the object's fields at the top
    if (op == "destroyed") return Destroyed{NeedInt(o, "view", 1, kInt32Max)};
    if (op == "rpc") {
        // The relayed call carries the sender's actor in place of the target that the client's
        // request named.
        RpcRelay m;
        m.view = NeedInt(o, "view", 1, kInt32Max);
        m.method = NeedName(o, "method");
        m.args = ReadArgs(o, "args", false);
        m.sender = NeedInt(o, "sender", 1, kInt32Max);
        return m;
    }
    if (op == "event") {
        EventRelay m;
        m.code = NeedInt(o, "code", 0, 255);
        m.data = ReadArgs(o, "data", false);
        m.sender = NeedInt(o, "sender", 1, kInt32Max);
        return m;
    }
    Refuse(ErrorCode::UnknownOp, "unknown op '" + Tame(op) + "'");
}

// What every frame has: size, depth, one JSON object with a text "op"; then the message itself.
template <class Frame, class Read>
std::variant<Frame, DecodeError> Decode(std::string_view text, std::size_t maxBytes, Read read, Frame frame) {
    // Filled as the checks proceed and returned in place of the frame when one of them refuses.
    // `frame` arrives with its starting values, and `read` supplies the message.
    DecodeError error;
    try {
        // The order of the checks matters: the size limit bounds the work of what follows, and the
        // depth is counted before parsing so that deeply nested text does not reach the parser. A
        // frame of exactly maxBytes passes.
        if (text.size() > maxBytes)
            Refuse(ErrorCode::BadJson, "frame of " + std::to_string(text.size()) + " bytes, more than " +
                                           std::to_string(maxBytes));
        if (Depth(text, kMaxDepth) > kMaxDepth)
            Refuse(ErrorCode::BadJson, "nested deeper than " + std::to_string(kMaxDepth));
        // The nullptr means no parser callback, and the false turns parse exceptions off: bad JSON
        // gives a discarded value, which is tested next.
        json o = json::parse(text.begin(), text.end(), nullptr, false);
        if (o.is_discarded()) Refuse(ErrorCode::BadJson, "not JSON");
        if (!o.is_object()) Refuse(ErrorCode::BadJson, "not a JSON object");
        // Read before the op and the fields, so a refusal from there on carries the rid and can be
        // matched to its request. A refusal before this point, or of the rid itself, has none.
        if (const json* rid = Find(o, "rid"); rid && !rid->is_null()) {
            auto v = WholeIn(*rid, std::numeric_limits<std::int64_t>::min(), kInt64Max);
            if (!v) BadField("rid", "must be a whole number");
            frame.rid = *v;
            error.rid = *v;
        }
        const json* op = Find(o, "op");
        // A missing op and one that is not a text count as unknown ops, not as bad fields.
        if (!op) Refuse(ErrorCode::UnknownOp, "no op");
        if (!op->is_string()) Refuse(ErrorCode::UnknownOp, "op is not a text");
        read(op->get_ref<const std::string&>(), o, frame);
        return frame;
    } catch (const Refusal& r) {
        error.code = r.code;
        error.message = Bounded(r.message);
    } catch (const std::exception&) {
        // Refusal does not derive from std::exception, so each needs its own handler. This one
        // takes what the library and the containers throw, and replaces their wording with a fixed
        // text.
        error.code = ErrorCode::BadJson;
        error.message = "unreadable frame";
    }
    return error;
}

// ---- encoding
ojson ArgJson(const RpcArg& a) {
    // An RpcArg is taken to be an int or a text; std::get would throw on a third kind, so adding
    // one means changing this function and ReadArg together.
    if (const int* i = std::get_if<int>(&a)) return *i;
    return std::get<std::string>(a);
}

// Starting from array() makes an empty list come out as []; a default-built value would come out
// as null, which ReadArgs refuses.
ojson ArgsJson(const std::vector<RpcArg>& args) {
    ojson out = ojson::array();
    for (const auto& a : args) out.push_back(ArgJson(a));
    return out;
}

// Starts from object() so that no properties are written as {} and not as null.
ojson PropsJson(const Properties& props) {
    ojson out = ojson::object();
    for (const auto& [k, v] : props) out[k] = ArgJson(v);
    return out;
}

// A nullopt is written as null, the form ReadChanges turns back into a nullopt; skipping it would
// lose that change.
ojson ChangesJson(const PropertyChanges& props) {
    ojson out = ojson::object();
    for (const auto& [k, v] : props) out[k] = v ? ArgJson(*v) : ojson(nullptr);
    return out;
}

// Each float is widened to double and printed as such, so 0.1f appears as 0.10000000149011612 and
// narrows back to the same float in ReadVec3. A NaN or infinity would be dumped as null, which
// ReadVec3 refuses.
ojson Vec3Json(const Vec3& v) { return ojson::array({v[0], v[1], v[2]}); }

// The texts must match those ReadTarget accepts. With no default case, a compiler can warn when a
// new target lacks an entry.
std::string_view TargetText(RpcTarget t) {
    switch (t) {
        case RpcTarget::Others: return "others";
        case RpcTarget::All: return "all";
        case RpcTarget::AllBuffered: return "allBuffered";
    }
    return "others";
}

ojson PlayerJson(const PlayerState& p) {
    // An ordered JSON keeps its keys in the order they are set, so the order of these assignments
    // is the order in the text.
    ojson out;
    out["actor"] = p.actor;
    out["nickname"] = p.nickname;
    out["props"] = PropsJson(p.props);
    return out;
}

ojson RoomJson(const RoomState& r) {
    ojson out;
    out["name"] = r.name;
    out["maxPlayers"] = r.maxPlayers;
    out["props"] = PropsJson(r.props);
    out["master"] = r.master;
    ojson players = ojson::array();
    for (const auto& p : r.players) players.push_back(PlayerJson(p));
    out["players"] = std::move(players);
    return out;
}

ojson ObjectJson(const ObjectState& s) {
    ojson out;
    out["view"] = s.view;
    out["owner"] = s.owner;
    out["template"] = s.templateName;
    out["position"] = Vec3Json(s.position);
    out["rotation"] = Vec3Json(s.rotation);
    return out;
}

// Joins several lambdas into one object with an overloaded call operator, from which std::visit
// takes the one fitting the message's type. A lambda for the exact type wins over a const auto&
// one, so a generic entry catches just the types not listed.
template <class... F>
struct Visitor : F... {
    using F::operator()...;
};
// Lets Visitor{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... F>
Visitor(F...) -> Visitor<F...>;

// Adds the message's own fields to `out`, which already holds "op". The empty generic lambda at
// the end serves leaveRoom, listRooms, counts and bye. It also means that a new message with
// fields compiles without an entry here and would go out with its op alone, so the entry must be
// remembered.
void FillClient(ojson& out, const ClientMessage& message) {
    std::visit(Visitor{
                   [&](const Hello& m) {
                       out["protocol"] = m.protocol;
                       out["version"] = m.version;
                       out["nickname"] = m.nickname;
                       // Two pairs that each begin with a text make the library build an object
                       // here, not an array.
                       if (m.resume) out["resume"] = ojson{{"token", m.resume->token}, {"seq", m.resume->seq}};
                   },
                   [&](const JoinRandom& m) {
                       out["expected"] = PropsJson(m.expected);
                       // 0 means no number was asked for; it is left out, and ReadClient reads the
                       // absent field back as 0.
                       if (m.maxPlayers > 0) out["maxPlayers"] = m.maxPlayers;
                       if (m.follow) out["follow"] = true;
                   },
                   [&](const JoinTicket& m) { out["ticket"] = m.ticket; },
                   [&](const CreateRoom& m) {
                       out["maxPlayers"] = m.maxPlayers;
                       out["props"] = PropsJson(m.props);
                       out["lobby"] = m.lobby;
                   },
                   [&](const SetPlayerProps& m) { out["props"] = ChangesJson(m.props); },
                   [&](const SetRoomProps& m) { out["props"] = ChangesJson(m.props); },
                   [&](const Instantiate& m) {
                       out["template"] = m.templateName;
                       out["position"] = Vec3Json(m.position);
                       out["rotation"] = Vec3Json(m.rotation);
                   },
                   [&](const RpcRequest& m) {
                       out["view"] = m.view;
                       out["method"] = m.method;
                       out["target"] = TargetText(m.target);
                       out["args"] = ArgsJson(m.args);
                   },
                   [&](const EventRequest& m) {
                       out["code"] = m.code;
                       out["target"] = TargetText(m.target);
                       out["data"] = ArgsJson(m.data);
                   },
                   [&](const Ack& m) { out["seq"] = m.seq; },
                   [&](const auto&) {},
               },
               message);
}

// Counterpart of FillClient for the server's messages, with the same duty to add an entry for a
// new type that has fields. Left is the one message here that has none and falls to the generic
// lambda.
void FillServer(ojson& out, const ServerMessage& message) {
    std::visit(Visitor{
                   [&](const Welcome& m) {
                       out["token"] = m.token;
                       out["rooms"] = m.rooms;
                       out["players"] = m.players;
                   },
                   [&](const Resumed& m) {
                       out["actor"] = m.actor;
                       if (m.room) out["room"] = RoomJson(*m.room);
                       // A negative value stands for a count that is not given and is left out; 0
                       // is a real count and is written.
                       if (m.received >= 0) out["received"] = m.received;
                   },
                   [&](const Error& m) {
                       out["code"] = ToString(m.code);
                       out["message"] = m.message;
                   },
                   [&](const JoinRandomFailed& m) {
                       out["code"] = m.code;
                       out["message"] = m.message;
                   },
                   [&](const Created& m) { out["name"] = m.name; },
                   [&](const Redirect& m) {
                       out["address"] = m.address;
                       out["ticket"] = m.ticket;
                       out["room"] = m.room;
                   },
                   [&](const Joined& m) {
                       out["room"] = RoomJson(m.room);
                       out["actor"] = m.actor;
                       ojson objects = ojson::array();
                       for (const auto& s : m.objects) objects.push_back(ObjectJson(s));
                       out["objects"] = std::move(objects);
                   },
                   [&](const PlayerEntered& m) { out["player"] = PlayerJson(m.player); },
                   [&](const PlayerLeft& m) { out["actor"] = m.actor; },
                   [&](const MasterChanged& m) { out["actor"] = m.actor; },
                   [&](const RoomList& m) {
                       ojson rooms = ojson::array();
                       for (const auto& r : m.rooms) {
                           ojson e;
                           e["name"] = r.name;
                           e["players"] = r.players;
                           e["maxPlayers"] = r.maxPlayers;
                           e["props"] = PropsJson(r.props);
                           rooms.push_back(std::move(e));
                       }
                       out["rooms"] = std::move(rooms);
                   },
                   [&](const Counts& m) {
                       out["rooms"] = m.rooms;
                       out["players"] = m.players;
                   },
                   [&](const PlayerProps& m) {
                       out["actor"] = m.actor;
                       out["props"] = ChangesJson(m.props);
                   },
                   [&](const RoomProps& m) { out["props"] = ChangesJson(m.props); },
                   [&](const Instantiated& m) {
                       // The fields go beside "op" and not under a key of their own, because
                       // ReadServer passes the whole frame to ReadObject. They are copied one by
                       // one since assigning the object to `out` would wipe the op already there.
                       const ojson object = ObjectJson(m.object);
                       for (auto it = object.begin(); it != object.end(); ++it) out[it.key()] = *it;
                   },
                   [&](const Destroyed& m) { out["view"] = m.view; },
                   [&](const RpcRelay& m) {
                       out["view"] = m.view;
                       out["method"] = m.method;
                       out["args"] = ArgsJson(m.args);
                       out["sender"] = m.sender;
                   },
                   [&](const EventRelay& m) {
                       out["code"] = m.code;
                       out["data"] = ArgsJson(m.data);
                       out["sender"] = m.sender;
                   },
                   [&](const auto&) {},
               },
               message);
}

// The -1 gives one line without indentation, and the false leaves UTF-8 characters unescaped.
// Invalid UTF-8 in a text is replaced by U+FFFD; the library's default handler would throw in the
// middle of encoding.
std::string Dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

}  // namespace

// These texts are what goes over the wire, so changing one changes the protocol for both ends. A
// value outside the enum falls through to the last return.
std::string_view ToString(ErrorCode code) {
    switch (code) {
        case ErrorCode::NoHello: return "no-hello";
        case ErrorCode::Protocol: return "protocol";
        case ErrorCode::BadJson: return "bad-json";
        case ErrorCode::UnknownOp: return "unknown-op";
        case ErrorCode::BadField: return "bad-field";
        case ErrorCode::NotInRoom: return "not-in-room";
        case ErrorCode::Resume: return "resume";
        case ErrorCode::RateLimit: return "rate-limit";
        case ErrorCode::Unavailable: return "unavailable";
        case ErrorCode::Ticket: return "ticket";
    }
    return "bad-field";
}

// Compares with the texts of ToString, so there is no second table to keep. A new code must join
// this list, though, or ReadServer refuses the error frames that carry it. The match is exact,
// including case.
std::optional<ErrorCode> ErrorCodeFromString(std::string_view text) {
    for (ErrorCode c : {ErrorCode::NoHello, ErrorCode::Protocol, ErrorCode::BadJson, ErrorCode::UnknownOp,
                        ErrorCode::BadField, ErrorCode::NotInRoom, ErrorCode::Resume, ErrorCode::RateLimit,
                        ErrorCode::Unavailable, ErrorCode::Ticket})
        if (ToString(c) == text) return c;
    return std::nullopt;
}

// Tries the quick decoder and turns to the full one when it gives nothing. A frame over the limit
// skips the quick one, so that the size check in Decode produces the refusal. The two must agree
// on the frames they both accept, or the outcome would depend on which one took it.
ClientDecode DecodeClient(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        if (auto quick = DecodeClientQuickly(text)) return *std::move(quick);
    return DecodeClientFully(text, maxBytes);
}

ClientDecode DecodeClientFully(std::string_view text, std::size_t maxBytes) {
    return Decode(
        text, maxBytes,
        [](const std::string& op, const json& o, ClientFrame& frame) {
            // An ack may ride along with any op. It belongs to the frame and not to the message,
            // and a bad one refuses the whole frame before the message is read.
            if (const json* ack = Find(o, "ack"); ack && !ack->is_null()) {
                auto v = WholeIn(*ack, 0, kInt64Max);
                if (!v) BadField("ack", "must be a whole number from 0");
                frame.ack = *v;
            }
            frame.message = ReadClient(op, o);
        },
        ClientFrame{std::nullopt, Bye{}, std::nullopt});
}

ServerDecode DecodeServer(std::string_view text, std::size_t maxBytes) {
    return Decode(
        text, maxBytes,
        [](const std::string& op, const json& o, ServerFrame& frame) {
            // Absent and null read as 0, the value for a frame without a number; EncodeServerFully
            // leaves out a seq that is not above 0.
            frame.seq = OptWhole(o, "seq", 0, kInt64Max, 0);
            frame.message = ReadServer(op, o);
        },
        ServerFrame{0, std::nullopt, Left{}});
}

// Sets "op" first, so it leads the text: LeaveRoom with rid 7 and ack 12 gives
// {"op":"leaveRoom","rid":7,"ack":12}. The protocol's limits are not checked here, so the caller
// has to keep to them.
std::string EncodeClient(const ClientMessage& message, std::optional<std::int64_t> rid,
                         std::optional<std::int64_t> ack) {
    ojson out;
    out["op"] = OpName(message);
    FillClient(out, message);
    if (rid) out["rid"] = *rid;
    if (ack) out["ack"] = *ack;
    return Dump(out);
}

std::string EncodeClient(const ClientFrame& frame) { return EncodeClient(frame.message, frame.rid, frame.ack); }

// As in DecodeClient, the quick path may decline a message by returning nothing, and the full one
// then takes it. Whichever writes the text, it has to decode to the same message.
std::string EncodeServer(const ServerMessage& message, std::int64_t seq, std::optional<std::int64_t> rid) {
    if (auto quick = EncodeServerQuickly(message, seq, rid)) return *std::move(quick);
    return EncodeServerFully(message, seq, rid);
}

std::string EncodeServerFully(const ServerMessage& message, std::int64_t seq, std::optional<std::int64_t> rid) {
    ojson out;
    out["op"] = OpName(message);
    FillServer(out, message);
    if (rid) out["rid"] = *rid;
    // Left with seq 5 and no rid gives {"op":"left","seq":5}; with seq 0 the field is absent.
    if (seq > 0) out["seq"] = seq;
    return Dump(out);
}

std::string EncodeServer(const ServerFrame& frame) { return EncodeServer(frame.message, frame.seq, frame.rid); }

// Counts the bytes of the JSON form, braces and quotes included: a single property a with value 1
// is {"a":1}, 7 bytes. It encodes the whole set to find out, so each call costs as much as writing
// it.
std::size_t EncodedSize(const Properties& props) { return Dump(PropsJson(props)).size(); }

// Has no generic lambda, so a type added to the variant does not compile until it has a name here.
// The names must match those ReadClient compares with; the views point at literals and stay valid.
std::string_view OpName(const ClientMessage& message) {
    return std::visit(Visitor{
                          [](const Hello&) { return std::string_view("hello"); },
                          [](const JoinRandom&) { return std::string_view("joinRandom"); },
                          [](const CreateRoom&) { return std::string_view("createRoom"); },
                          [](const LeaveRoom&) { return std::string_view("leaveRoom"); },
                          [](const ListRooms&) { return std::string_view("listRooms"); },
                          [](const CountsRequest&) { return std::string_view("counts"); },
                          [](const SetPlayerProps&) { return std::string_view("setPlayerProps"); },
                          [](const SetRoomProps&) { return std::string_view("setRoomProps"); },
                          [](const Instantiate&) { return std::string_view("instantiate"); },
                          [](const RpcRequest&) { return std::string_view("rpc"); },
                          [](const EventRequest&) { return std::string_view("event"); },
                          [](const Ack&) { return std::string_view("ack"); },
                          [](const Bye&) { return std::string_view("bye"); },
                          [](const JoinTicket&) { return std::string_view("joinTicket"); },
                      },
                      message);
}

// The same rule for the server's messages, with ReadServer as the counterpart.
std::string_view OpName(const ServerMessage& message) {
    return std::visit(Visitor{
                          [](const Welcome&) { return std::string_view("welcome"); },
                          [](const Resumed&) { return std::string_view("resumed"); },
                          [](const Error&) { return std::string_view("error"); },
                          [](const JoinRandomFailed&) { return std::string_view("joinRandomFailed"); },
                          [](const Created&) { return std::string_view("created"); },
                          [](const Joined&) { return std::string_view("joined"); },
                          [](const Left&) { return std::string_view("left"); },
                          [](const PlayerEntered&) { return std::string_view("playerEntered"); },
                          [](const PlayerLeft&) { return std::string_view("playerLeft"); },
                          [](const MasterChanged&) { return std::string_view("masterChanged"); },
                          [](const RoomList&) { return std::string_view("rooms"); },
                          [](const Counts&) { return std::string_view("counts"); },
                          [](const PlayerProps&) { return std::string_view("playerProps"); },
                          [](const RoomProps&) { return std::string_view("roomProps"); },
                          [](const Instantiated&) { return std::string_view("instantiated"); },
                          [](const Destroyed&) { return std::string_view("destroyed"); },
                          [](const RpcRelay&) { return std::string_view("rpc"); },
                          [](const EventRelay&) { return std::string_view("event"); },
                          [](const Redirect&) { return std::string_view("redirect"); },
                      },
                      message);
}

// Checks the form alone, not whether a server knows the token. Uppercase digits are refused, so a
// token has one spelling.
bool IsWellFormedToken(std::string_view token) {
    if (token.size() != kTokenHexDigits) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Compares byte ranges and so does not depend on the locale; letters outside ASCII are refused,
// and a digit may come first.
bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxName) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// As IsValidName, with '.' and '-' allowed as well and a length limit of its own, so "1.4.2-beta"
// passes if it is short enough.
bool IsValidGameVersion(std::string_view version) {
    if (version.empty() || version.size() > kMaxGameVersion) return false;
    for (char c : version)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// Tests the shape HOST:PORT without resolving the host or weighing the port's value.
bool IsPlausibleAddress(std::string_view address) {
    if (address.empty() || address.size() > kMaxAddress) return false;
    for (char c : address)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':' || c == '[' || c == ']'))
            return false;
    // The last colon is the one before the port, as a bracketed IPv6 host has colons of its own:
    // in [::1]:7000 it is found at index 5.
    const auto colon = address.rfind(':');
    // Refuses a missing colon, an empty host, an empty port and a port of more than five digits.
    // For host:12345 the colon is at 4 and the size is 10, so 4 + 6 < 10 is false and it passes; a
    // sixth digit makes the size 11 and it fails.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= address.size() || colon + 6 < address.size())
        return false;
    for (char c : address.substr(colon + 1))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace pelmora::protocol
