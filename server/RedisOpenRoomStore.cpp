/*
 * Shares matchmaking among nodes through Redis: each change or query runs as one Lua script, which
 * Redis executes atomically. Rooms this node adds are also kept in own_, so after an outage or a
 * lost key Republish can rebuild the node's part of the store. A background thread beats on its
 * own connection, keeping the node's key alive, sweeping dead nodes, returning lapsed seats and
 * reconnecting. Where locks nest, ownMutex_ is taken before commandMutex_. While Redis is down,
 * changes are only recorded locally, but taking, redeeming, listing and counting throw
 * StoreUnavailable.
 */
#include "server/RedisOpenRoomStore.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "platform/engine/Log.h"
#include "server/Token.h"

namespace pelmora::server {

namespace {

using json = nlohmann::json;

// A property value as the scripts compare it: "i:5" or "s:text" (an int and a text never match).
std::string ValueText(const RpcArg& value) {
    // The tag keeps the int 5 ("i:5") apart from the text "5" ("s:5"), which the scripts would
    // otherwise see as equal strings.
    if (const int* n = std::get_if<int>(&value)) return "i:" + std::to_string(*n);
    return "s:" + std::get<std::string>(value);
}

// Reverses ValueText. "s:" alone is a valid empty text, while an unknown tag, a missing colon, or
// a number that does not parse or fit an int gives nothing.
std::optional<RpcArg> ValueFrom(const std::string& text) {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    if (text[0] == 's') return RpcArg{text.substr(2)};
    if (text[0] == 'i') {
        try {
            return RpcArg{std::stoi(text.substr(2))};
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Writes a flat object of tagged strings, so an int property map = 3 becomes {"map":"i:3"}. kTake
// compares these strings directly, so a room's properties and a query's must both go through here.
std::string PropsJson(const Properties& props) {
    json j = json::object();
    for (const auto& [key, value] : props) j[key] = ValueText(value);
    return j.dump();
}

Properties PropsFrom(const std::string& text) {
    Properties props;
    // Parsing with exceptions off yields a discarded value for bad text, which fails the object
    // test and leaves the properties empty. A single bad entry is skipped without losing the
    // others.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return props;
    for (const auto& [key, value] : j.items())
        if (value.is_string())
            if (auto v = ValueFrom(value.get<std::string>())) props[key] = *v;
    return props;
}

std::string LobbyJson(const std::vector<std::string>& lobby) { return json(lobby).dump(); }

std::vector<std::string> LobbyFrom(const std::string& text) {
    std::vector<std::string> lobby;
    // Same leniency as PropsFrom: text that is not a JSON array gives an empty lobby, and elements
    // that are not strings are dropped.
    json j = json::parse(text, nullptr, false);
    if (!j.is_array()) return lobby;
    for (const auto& key : j)
        if (key.is_string()) lobby.push_back(key.get<std::string>());
    return lobby;
}

// Indexes both kScriptText and gSha, so the order here must match the order of the script texts;
// kScripts stays last because it is the count.
enum ScriptId { kTake, kAdd, kRelease, kRemove, kUpdate, kSweep, kTotals, kRepublish, kBeat, kList, kRedeem, kLapse, kScripts };

// ARGV[1] is the prefix in every script.
const char* const kScriptText[kScripts] = {
    // kTake: version, wanted maxPlayers (0 any), expected props, only this node's rooms ("" any),
    // this node, a ticket ("" none), its life in ms -> {name, node} or, with a ticket and a room of
    // another live node, {name, node, its address} with the ticket stored for the seat
    R"lua(
local p = ARGV[1]
local open = p .. 'open:' .. ARGV[2]
local want = tonumber(ARGV[3])
local expected = cjson.decode(ARGV[4])
local only, self, ticket, life = ARGV[5], ARGV[6], ARGV[7], tonumber(ARGV[8])
for _, name in ipairs(redis.call('ZRANGE', open, 0, -1)) do
  local key = p .. 'room:' .. name
  local r = redis.call('HMGET', key, 'players', 'max', 'props', 'node')
  if not r[1] then
    redis.call('ZREM', open, name)
  else
    local players, max = tonumber(r[1]), tonumber(r[2])
    if players >= max then
      redis.call('ZREM', open, name)
    elseif (want == 0 or max == want) and (only == '' or r[4] == only) then
      local ok = true
      if next(expected) ~= nil then
        local props = cjson.decode(r[3])
        for k, v in pairs(expected) do
          if props[k] ~= v then ok = false break end
        end
      end
      -- Another node's room is offered only while that node is alive to take the joiner.
      local address = false
      if ok and ticket ~= '' and r[4] ~= self then
        address = redis.call('GET', p .. 'node:' .. r[4])
        if not address or address == '' then ok = false end
      end
      if ok then
        players = players + 1
        redis.call('HSET', key, 'players', players)
        if players >= max then redis.call('ZREM', open, name) end
        if address then
          local t = redis.call('TIME')
          local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
          local tk = p .. 'ticket:' .. ticket
          redis.call('HSET', tk, 'room', name, 'version', ARGV[2], 'node', r[4], 'until', now + life)
          redis.call('PEXPIRE', tk, life * 2 + 60000)
          redis.call('ZADD', p .. 'tickets:' .. r[4], now + life, ticket)
          return {name, r[4], address}
        end
        return {name, r[4]}
      end
    end
  end
end
return false
)lua",
    // kAdd: node, name, version, players, max, props, lobby
    R"lua(
local p, node, name = ARGV[1], ARGV[2], ARGV[3]
local key = p .. 'room:' .. name
local old = redis.call('HGET', key, 'version')
if old then redis.call('ZREM', p .. 'open:' .. old, name) end
local order = redis.call('INCR', p .. 'seq')
redis.call('DEL', key)
redis.call('HSET', key, 'node', node, 'version', ARGV[4], 'players', ARGV[5], 'max', ARGV[6], 'props', ARGV[7],
           'lobby', ARGV[8], 'order', order)
redis.call('SADD', p .. 'rooms:' .. node, name)
if tonumber(ARGV[5]) < tonumber(ARGV[6]) then redis.call('ZADD', p .. 'open:' .. ARGV[4], order, name) end
return 1
)lua",
    // kRelease: name
    R"lua(
local p, name = ARGV[1], ARGV[2]
local key = p .. 'room:' .. name
local r = redis.call('HMGET', key, 'players', 'max', 'version', 'order')
if not r[1] then return 0 end
local players = math.max(0, tonumber(r[1]) - 1)
redis.call('HSET', key, 'players', players)
if players < tonumber(r[2]) then redis.call('ZADD', p .. 'open:' .. r[3], tonumber(r[4]), name) end
return 1
)lua",
    // kRemove: name, node
    R"lua(
local p, name = ARGV[1], ARGV[2]
local key = p .. 'room:' .. name
local version = redis.call('HGET', key, 'version')
if version then redis.call('ZREM', p .. 'open:' .. version, name) end
redis.call('DEL', key)
redis.call('SREM', p .. 'rooms:' .. ARGV[3], name)
return 1
)lua",
    // kUpdate: name, props
    R"lua(
local key = ARGV[1] .. 'room:' .. ARGV[2]
if redis.call('EXISTS', key) == 1 then redis.call('HSET', key, 'props', ARGV[3]) end
return 1
)lua",
    // kSweep: -> {rooms swept, live nodes, rooms of live nodes}
    R"lua(
local p = ARGV[1]
local swept, live, rooms = 0, 0, 0
for _, node in ipairs(redis.call('SMEMBERS', p .. 'nodes')) do
  if redis.call('EXISTS', p .. 'node:' .. node) == 0 then
    for _, name in ipairs(redis.call('SMEMBERS', p .. 'rooms:' .. node)) do
      local key = p .. 'room:' .. name
      local version = redis.call('HGET', key, 'version')
      if version then redis.call('ZREM', p .. 'open:' .. version, name) end
      if redis.call('HGET', key, 'node') == node then redis.call('DEL', key) end
      swept = swept + 1
    end
    -- Its tickets' hashes expire by themselves; their seats went with its rooms.
    redis.call('DEL', p .. 'rooms:' .. node, p .. 'counts:' .. node, p .. 'tickets:' .. node)
    redis.call('SREM', p .. 'nodes', node)
  else
    live = live + 1
    rooms = rooms + redis.call('SCARD', p .. 'rooms:' .. node)
  end
end
return {swept, live, rooms}
)lua",
    // kTotals: version, this node -> {rooms, players} of the other live nodes
    R"lua(
local p, version, self = ARGV[1], ARGV[2], ARGV[3]
local rooms, players = 0, 0
for _, node in ipairs(redis.call('SMEMBERS', p .. 'nodes')) do
  if node ~= self and redis.call('EXISTS', p .. 'node:' .. node) == 1 then
    local c = redis.call('HMGET', p .. 'counts:' .. node, 'r:' .. version, 'p:' .. version)
    rooms = rooms + (tonumber(c[1]) or 0)
    players = players + (tonumber(c[2]) or 0)
  end
end
return {rooms, players}
)lua",
    // kRepublish: node, then name, version, players, max, props, lobby for each room
    R"lua(
local p, node = ARGV[1], ARGV[2]
local set = p .. 'rooms:' .. node
for _, name in ipairs(redis.call('SMEMBERS', set)) do
  local key = p .. 'room:' .. name
  local version = redis.call('HGET', key, 'version')
  if version then redis.call('ZREM', p .. 'open:' .. version, name) end
  redis.call('DEL', key)
end
redis.call('DEL', set)
local i = 3
while i + 5 <= #ARGV do
  local name = ARGV[i]
  local order = redis.call('INCR', p .. 'seq')
  redis.call('HSET', p .. 'room:' .. name, 'node', node, 'version', ARGV[i + 1], 'players', ARGV[i + 2],
             'max', ARGV[i + 3], 'props', ARGV[i + 4], 'lobby', ARGV[i + 5], 'order', order)
  redis.call('SADD', set, name)
  if tonumber(ARGV[i + 2]) < tonumber(ARGV[i + 3]) then
    redis.call('ZADD', p .. 'open:' .. ARGV[i + 1], order, name)
  end
  i = i + 6
end
return 1
)lua",
    // kBeat: node, address, expiry ms, then "r:<version>", n, "p:<version>", n ... -> whether the
    // node's key was still there (when it was not, its rooms may have been swept)
    R"lua(
local p, node = ARGV[1], ARGV[2]
local had = redis.call('EXISTS', p .. 'node:' .. node)
redis.call('SET', p .. 'node:' .. node, ARGV[3], 'PX', ARGV[4])
redis.call('SADD', p .. 'nodes', node)
local counts = p .. 'counts:' .. node
redis.call('DEL', counts)
local i = 5
while i + 1 <= #ARGV do
  redis.call('HSET', counts, ARGV[i], ARGV[i + 1])
  i = i + 2
end
return had
)lua",
    // kList: version, limit -> name, players, max, props, lobby for each room with a free seat
    R"lua(
local p = ARGV[1]
local open = p .. 'open:' .. ARGV[2]
local limit = tonumber(ARGV[3])
local out = {}
local n = 0
for _, name in ipairs(redis.call('ZRANGE', open, 0, -1)) do
  if n >= limit then break end
  local r = redis.call('HMGET', p .. 'room:' .. name, 'players', 'max', 'props', 'lobby')
  if r[1] and tonumber(r[1]) < tonumber(r[2]) then
    table.insert(out, name)
    table.insert(out, r[1])
    table.insert(out, r[2])
    table.insert(out, r[3])
    table.insert(out, r[4])
    n = n + 1
  end
end
return out
)lua",
    // kRedeem: ticket, version, this node -> the room, once; a lapsed ticket gives its seat back
    R"lua(
local p, ticket = ARGV[1], ARGV[2]
local tk = p .. 'ticket:' .. ticket
local r = redis.call('HMGET', tk, 'room', 'version', 'node', 'until')
if not r[1] then return false end
-- Not this node's, or another version: the ticket and its seat stay as they are.
if r[3] ~= ARGV[4] or r[2] ~= ARGV[3] then return false end
redis.call('DEL', tk)
redis.call('ZREM', p .. 'tickets:' .. r[3], ticket)
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
if now < tonumber(r[4]) then return r[1] end
local key = p .. 'room:' .. r[1]
local q = redis.call('HMGET', key, 'players', 'max', 'version', 'order')
if q[1] then
  local players = math.max(0, tonumber(q[1]) - 1)
  redis.call('HSET', key, 'players', players)
  if players < tonumber(q[2]) then redis.call('ZADD', p .. 'open:' .. q[3], tonumber(q[4]), r[1]) end
end
return false
)lua",
    // kLapse: this node -> tickets for its rooms that lapsed unredeemed; their seats go back
    R"lua(
local p = ARGV[1]
local set = p .. 'tickets:' .. ARGV[2]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local n = 0
for _, ticket in ipairs(redis.call('ZRANGEBYSCORE', set, '-inf', now)) do
  redis.call('ZREM', set, ticket)
  local tk = p .. 'ticket:' .. ticket
  local name = redis.call('HGET', tk, 'room')
  redis.call('DEL', tk)
  if name then
    local key = p .. 'room:' .. name
    local q = redis.call('HMGET', key, 'players', 'max', 'version', 'order')
    if q[1] then
      local players = math.max(0, tonumber(q[1]) - 1)
      redis.call('HSET', key, 'players', players)
      if players < tonumber(q[2]) then redis.call('ZADD', p .. 'open:' .. q[3], tonumber(q[4]), name) end
    end
  end
  n = n + 1
end
return n
)lua",
};

// Guards gSha, which every store in the process and both connections of each share. It is held
// only to read or write an entry, not while Redis is being asked.
std::mutex gShaMutex;
// An empty entry means the script still has to be loaded. A hash depends only on the script's
// text, so it stays good when a connection is replaced.
std::string gSha[kScripts];

}  // namespace

struct RedisOpenRoomStore::Reply {
    bool ok = false;       // an answer came (it may be a Redis error)
    bool error = false;    // the answer is an error
    bool nil = false;
    long long integer = 0;
    std::string text;
    std::vector<Reply> elements;

    // Copies the whole answer, nested arrays included, so that the hiredis reply can be freed at
    // once. A script's false arrives as nil, its numbers as integers and its tables as arrays.
    static Reply From(const redisReply* r) {
        Reply out;
        out.ok = true;
        switch (r->type) {
            case REDIS_REPLY_ERROR:
                out.error = true;
                out.text.assign(r->str, r->len);
                break;
            case REDIS_REPLY_NIL: out.nil = true; break;
            case REDIS_REPLY_INTEGER: out.integer = r->integer; break;
            case REDIS_REPLY_STRING:
            case REDIS_REPLY_STATUS: out.text.assign(r->str, r->len); break;
            case REDIS_REPLY_ARRAY:
                for (std::size_t i = 0; i < r->elements; ++i) out.elements.push_back(From(r->element[i]));
                break;
            default: break;
        }
        return out;
    }
    // Reads a script's answer as text whichever way it came: an integer 7 gives "7", and nil gives
    // an empty string.
    std::string Str() const { return nil ? std::string() : (text.empty() ? std::to_string(integer) : text); }
};

// An unreachable Redis does not make construction fail: the heartbeat thread keeps trying. When
// Redis does answer, the first Beat runs before the constructor returns, so the node's key exists
// before any room is added, and with own_ still empty its republish clears rooms left under the
// same id.
RedisOpenRoomStore::RedisOpenRoomStore(RedisOptions options) : options_(std::move(options)) {
    // The id is part of the node's keys and of its room names, so it is checked before a
    // connection or the thread exists.
    if (options_.nodeId.empty()) throw std::invalid_argument("a node needs an id");
    Reconnect();
    if (up_) Beat();
    thread_ = std::thread([this] { HeartbeatLoop(); });
}

RedisOpenRoomStore::~RedisOpenRoomStore() {
    {
        // Set under the mutex the loop waits with, so the wake-up cannot fall between its test of
        // stop_ and its sleep.
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopCv_.notify_all();
    // The thread must end before the keys are deleted; a later beat would put the node's key and
    // its rooms back.
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard own(ownMutex_);
        std::lock_guard lock(commandMutex_);
        if (up_ && command_) {
            // This node's rooms and key go now rather than at the key's expiry.
            Script(command_, kRepublish, {options_.nodeId});
            // Without its key the node counts as dead, so kTake stops sending joiners to it. If
            // the script above lost the connection, command_ is null by now and Command does
            // nothing.
            Command(command_, {"DEL", options_.prefix + "node:" + options_.nodeId,
                               options_.prefix + "counts:" + options_.nodeId,
                               options_.prefix + "tickets:" + options_.nodeId});
            // Takes the node out of the set that kSweep and kTotals walk; the rooms are gone
            // already, so no other node has to sweep them.
            Command(command_, {"SREM", options_.prefix + "nodes", options_.nodeId});
        }
        if (command_) redisFree(command_);
        command_ = nullptr;
    }
    std::lock_guard lock(beatMutex_);
    if (beat_) redisFree(beat_);
    beat_ = nullptr;
}

// Sends one command and waits for its answer. The caller holds the mutex of the connection it
// passes, because a failure frees that connection and nulls the caller's pointer. An answer with
// ok false means nothing came back; an error reported by Redis has ok true and error true.
RedisOpenRoomStore::Reply RedisOpenRoomStore::Command(redisContext*& c, const std::vector<std::string>& args) const {
    if (!c) return {};
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const std::string& a : args) {
        // Pointers and lengths go separately, so spaces, quotes or zero bytes in a name or
        // property cannot split an argument. They point into args, which outlives the call.
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    void* raw = redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
    // hiredis gives a null reply when the connection itself failed, and such a context cannot be
    // used again. Its error text must be read before it is freed; later calls then stop at the
    // null check until Reconnect puts in a new one.
    if (!raw) {
        Lost(c->errstr[0] ? c->errstr : "no answer");
        redisFree(c);
        c = nullptr;
        return {};
    }
    auto* reply = static_cast<redisReply*>(raw);
    Reply out = Reply::From(reply);
    freeReplyObject(reply);
    return out;
}

// Runs a script by its hash, loading the text first when the hash is not known. The "0" says that
// no KEYS follow, so the prefix is ARGV[1] and the first of args is ARGV[2], which is how the
// scripts number them.
RedisOpenRoomStore::Reply RedisOpenRoomStore::Script(redisContext*& c, int which, const std::vector<std::string>& args) const {
    std::vector<std::string> full{"EVALSHA", "", "0", options_.prefix};
    full.insert(full.end(), args.begin(), args.end());
    // Two rounds are enough: the first may find that Redis has forgotten the script, and the
    // second loads it and runs it. If that is refused as unknown too, the empty reply reads as no
    // answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string sha;
        {
            std::lock_guard lock(gShaMutex);
            sha = gSha[which];
        }
        if (sha.empty()) {
            // No lock is held while loading, so two threads may load the same script; both get the
            // same hash, and the second store changes nothing.
            Reply loaded = Command(c, {"SCRIPT", "LOAD", kScriptText[which]});
            if (!loaded.ok || loaded.error) return loaded;
            sha = loaded.text;
            std::lock_guard lock(gShaMutex);
            gSha[which] = sha;
        }
        full[1] = sha;
        Reply reply = Command(c, full);
        // A restarted Redis has forgotten the scripts: load them again.
        if (reply.ok && reply.error && reply.text.rfind("NOSCRIPT", 0) == 0) {
            std::lock_guard lock(gShaMutex);
            gSha[which].clear();
            continue;
        }
        // Other script errors are logged and still returned, so callers have to test error as well
        // as ok.
        if (reply.ok && reply.error) Log::Warning("matchmaking store: " + reply.text);
        return reply;
    }
    return {};
}

// Marks the store down, which turns callers away early and makes the next heartbeat reconnect. The
// exchange lets only the first failure of an outage reach the log; Reconnect arms it again.
void RedisOpenRoomStore::Lost(const std::string& why) const {
    up_ = false;
    if (!lostLogged_.exchange(true))
        Log::Error("matchmaking store lost (redis " + options_.host + ":" + std::to_string(options_.port) + "): " + why);
}

// Opens both connections before replacing either, so a failure halfway leaves the old pair in
// place. Connecting happens outside the locks, and other callers do not have to wait out a connect
// timeout.
bool RedisOpenRoomStore::Reconnect() {
    auto connect = [&]() -> redisContext* {
        timeval tv{};
        // Splits milliseconds into the seconds and microseconds timeval wants: 1500 becomes 1 and
        // 500000.
        tv.tv_sec = options_.timeout.count() / 1000;
        tv.tv_usec = static_cast<suseconds_t>((options_.timeout.count() % 1000) * 1000);
        redisContext* c = redisConnectWithTimeout(options_.host.c_str(), options_.port, tv);
        // hiredis returns null only when it cannot allocate; other failures come as a context with
        // err set, which still has to be freed.
        if (!c || c->err) {
            if (c) {
                Lost(c->errstr);
                redisFree(c);
            } else {
                Lost("out of memory");
            }
            return nullptr;
        }
        // The connect timeout does not cover later commands. This one does, so a Redis that hangs
        // cannot hold a caller and its mutex for good.
        redisSetTimeout(c, tv);
        return c;
    };
    redisContext* beat = connect();
    if (!beat) return false;
    redisContext* command = connect();
    if (!command) {
        redisFree(beat);
        return false;
    }
    {
        std::lock_guard lock(beatMutex_);
        if (beat_) redisFree(beat_);
        beat_ = beat;
    }
    {
        std::lock_guard lock(commandMutex_);
        if (command_) redisFree(command_);
        command_ = command;
    }
    {
        std::lock_guard lock(ownMutex_);
        // Changes made while the store was down reached only own_, so the next Beat has to write
        // this node's rooms afresh.
        republish_ = true;
    }
    const bool wasLost = lostLogged_.exchange(false);
    // Set last, once both connections are in place and the republish is due.
    up_ = true;
    if (wasLost) Log::Info("matchmaking store back (redis ", options_.host, ":", static_cast<int>(options_.port), ")");
    return true;
}

void RedisOpenRoomStore::Republish() {
    // Under ownMutex_: no change of this node's rooms passes it.
    std::vector<std::string> args{options_.nodeId};
    // Adds six arguments for each room, in the order kRepublish reads them, so two rooms make 13
    // with the node id. The script hands out new order numbers in this sequence, so rooms do not
    // keep the age they had before.
    for (const auto& [name, room] : own_) {
        args.push_back(name);
        args.push_back(room.version);
        args.push_back(std::to_string(room.players));
        args.push_back(std::to_string(room.maxPlayers));
        args.push_back(PropsJson(room.props));
        args.push_back(LobbyJson(room.lobby));
    }
    std::lock_guard lock(commandMutex_);
    Reply r = Script(command_, kRepublish, args);
    // The flag stays set when the script fails, so a later Beat tries again.
    if (r.ok && !r.error) republish_ = false;
}

// One heartbeat: copies the counts, renews the node's key, sweeps dead nodes, returns lapsed
// tickets' seats, then republishes if needed. ownMutex_ is released during the work on the beat
// connection, so a slow beat does not hold up room changes until it has to republish.
void RedisOpenRoomStore::Beat() {
    std::vector<std::string> args;
    {
        std::lock_guard own(ownMutex_);
        // The last value is the key's life in milliseconds, kept at 1 or more because Redis
        // refuses an expiry of 0. The advertised address becomes the key's value, and kTake hands
        // it to joiners.
        args = {options_.nodeId, options_.advertise, std::to_string(std::max<long long>(1, options_.heartbeat.count()))};
        // With 3 rooms and 7 players of version 1.2 this adds "r:1.2", "3", "p:1.2", "7". kBeat
        // replaces the whole hash, so a version no longer in counts_ disappears from it.
        for (const auto& [version, c] : counts_) {
            args.push_back("r:" + version);
            args.push_back(std::to_string(c.rooms));
            args.push_back("p:" + version);
            args.push_back(std::to_string(c.players));
        }
    }
    Reply had;
    Reply sweep;
    {
        std::lock_guard lock(beatMutex_);
        // The beat goes before the sweep: a node whose own key had expired would otherwise sweep
        // its own rooms.
        had = Script(beat_, kBeat, args);
        if (had.ok && !had.error) sweep = Script(beat_, kSweep, {});
        if (had.ok && !had.error) {
            // Each node returns only the seats of tickets for its own rooms. kSweep drops the
            // ticket lists of dead nodes together with their rooms.
            Reply lapsed = Script(beat_, kLapse, {options_.nodeId});
            if (lapsed.ok && !lapsed.error) ticketsLapsed_ += static_cast<std::uint64_t>(lapsed.integer);
        }
    }
    // With no good beat there is nothing to act on; republish_ keeps its value for the next one.
    if (!had.ok || had.error) return;
    {
        std::lock_guard own(ownMutex_);
        // A key that had expired (a stall, or a Redis that lost its data): the rooms may be swept.
        if (had.integer == 0) republish_ = true;
        // Serves both causes, the missing key just seen and the flag Reconnect set. The lock stays
        // held throughout, so a room added or removed meanwhile waits and then applies on top.
        if (republish_) Republish();
    }
    // Swept rooms add up, while nodes and rooms are overwritten; a failed sweep leaves the last
    // figures standing. The sweep counted before any republish above, so restored rooms may show
    // only at the next beat.
    if (sweep.ok && sweep.elements.size() == 3) {
        swept_ += static_cast<std::uint64_t>(sweep.elements[0].integer);
        liveNodes_ = sweep.elements[1].integer;
        allRooms_ = sweep.elements[2].integer;
    }
}

// The new address has to reach the node's key before others can send joiners to it, hence a beat
// right away. It comes after the lock is released, since Beat takes ownMutex_ itself.
void RedisOpenRoomStore::SetAdvertise(const std::string& address) {
    {
        std::lock_guard own(ownMutex_);
        options_.advertise = address;
    }
    BeatNow();
}

// Beats on the caller's thread, reconnecting first if the store is down, so it can block for the
// connection timeouts.
void RedisOpenRoomStore::BeatNow() {
    if (!up_) Reconnect();
    if (up_) Beat();
}

// Beats at once, then once each period until stop_. stopMutex_ is released during the work, so the
// destructor can set stop_ without waiting for Redis.
void RedisOpenRoomStore::HeartbeatLoop() {
    auto backoff = std::chrono::milliseconds(100);
    // Three beats fit into one life of the key, so a single late one does not make the node look
    // dead: a heartbeat of 6000 ms beats every 2000 ms. The floor of 50 ms stops a tiny setting
    // from spinning.
    const auto period = std::max(std::chrono::milliseconds(50), options_.heartbeat / 3);
    std::unique_lock lock(stopMutex_);
    while (!stop_) {
        lock.unlock();
        std::chrono::milliseconds wait = period;
        if (!up_) {
            if (Reconnect()) {
                ++reconnects_;
                backoff = std::chrono::milliseconds(100);
                Beat();
            } else {
                // Failed attempts wait 100, 200, 400 ms and so on, up to maxBackoff; a success
                // starts again from 100.
                wait = backoff;
                backoff = std::min(backoff * 2, options_.maxBackoff);
            }
        } else {
            Beat();
        }
        lock.lock();
        // The predicate is tested before sleeping, so a stop requested during the work ends the
        // loop without another wait.
        stopCv_.wait_for(lock, wait, [this] { return stop_; });
    }
}

// Records the room in own_ even when Redis is down, as that is what Republish restores from.
// ownMutex_ is held until the script has run, so a republish cannot slip between the local change
// and the shared one. Update, ReleaseSeat and Remove follow the same pattern.
void RedisOpenRoomStore::Add(const OpenRoom& room) {
    std::lock_guard own(ownMutex_);
    own_[room.name] = room;
    std::lock_guard lock(commandMutex_);
    // Tested after commandMutex_ is taken, because the caller before may just have lost the
    // connection.
    if (!up_) return;
    Script(command_, kAdd,
           {options_.nodeId, room.name, room.version, std::to_string(room.players), std::to_string(room.maxPlayers),
            PropsJson(room.props), LobbyJson(room.lobby)});
}

void RedisOpenRoomStore::Update(const std::string& name, const Properties& props) {
    std::lock_guard own(ownMutex_);
    if (auto it = own_.find(name); it != own_.end()) it->second.props = props;
    std::lock_guard lock(commandMutex_);
    if (!up_) return;
    // kUpdate writes only if the room's hash exists, so a late update cannot bring back a removed
    // room as a hash holding nothing but properties.
    Script(command_, kUpdate, {name, PropsJson(props)});
}

void RedisOpenRoomStore::ReleaseSeat(const std::string& name) {
    std::lock_guard own(ownMutex_);
    // Both copies stop at 0. From 4 of 4 players the count falls to 3, and kRelease puts the room
    // back among the open ones under its old order number, so it regains its place by age.
    if (auto it = own_.find(name); it != own_.end() && it->second.players > 0) --it->second.players;
    std::lock_guard lock(commandMutex_);
    if (!up_) return;
    Script(command_, kRelease, {name});
}

void RedisOpenRoomStore::Remove(const std::string& name) {
    std::lock_guard own(ownMutex_);
    // Dropped from own_ first, or a later Republish would bring the room back.
    own_.erase(name);
    std::lock_guard lock(commandMutex_);
    if (!up_) return;
    Script(command_, kRemove, {name, options_.nodeId});
}

// Asks without a ticket, so kTake answers with the room and its node only, and no address or
// ticket is lost by returning just the name.
std::optional<std::string> RedisOpenRoomStore::TakeSeat(const SeatQuery& query) {
    auto seat = Take(query, false);
    if (!seat) return std::nullopt;
    return seat->room;
}

std::optional<TakenSeat> RedisOpenRoomStore::TakeSeatAnywhere(const SeatQuery& query) { return Take(query, true); }

// Runs kTake and turns its answer into a seat. No elements means no room matched, two mean a seat
// that needs no redirect, and three add the address of the other node that holds the room. Holding
// ownMutex_ across the script keeps own_ in step with the count in Redis.
std::optional<TakenSeat> RedisOpenRoomStore::Take(const SeatQuery& query, bool anywhere) {
    // A ticket is made for every call that may need one; it is stored only with a seat in
    // another node's room.
    const std::string ticket = anywhere ? NewToken() : std::string();
    // When seats are not shared, or the query asks for here, the script is given this node's id
    // and passes over rooms of other nodes.
    const bool shared = options_.shareSeats && !query.here;
    std::lock_guard own(ownMutex_);
    Reply r;
    {
        std::lock_guard lock(commandMutex_);
        // An exception rather than an empty result, so callers can tell an outage from there being
        // no matching room.
        if (!up_) throw StoreUnavailable("matchmaking is unavailable: its store cannot be reached");
        // The life is at least 1 ms. kTake keeps the ticket's hash longer than the ticket is good:
        // a life of 30000 ms lapses after 30 seconds, but the hash stays for 120, so kLapse can
        // still read which room gets the seat back.
        r = Script(command_, kTake,
                   {query.version, std::to_string(query.maxPlayers), PropsJson(query.expected),
                    shared ? std::string() : options_.nodeId, options_.nodeId, ticket,
                    std::to_string(std::max<long long>(1, options_.ticketLife.count()))});
    }
    if (!r.ok || r.error) throw StoreUnavailable("matchmaking is unavailable: its store cannot be reached");
    if (r.elements.size() < 2) return std::nullopt;
    TakenSeat seat{r.elements[0].Str(), {}, {}};
    if (r.elements.size() == 3) {
        seat.ticket = ticket;
        seat.address = r.elements[2].Str();
        ++ticketsIssued_;
    }
    // Only this node's rooms are in own_. A seat in another node's room is counted there when its
    // ticket is redeemed.
    if (auto it = own_.find(seat.room); it != own_.end()) ++it->second.players;
    return seat;
}

// Turns a ticket into its room's name, once: kRedeem deletes the ticket in the same step, so a
// second try finds nothing. A ticket for another node or version is left untouched, and one past
// its time gives its seat back and is refused.
std::optional<std::string> RedisOpenRoomStore::RedeemTicket(const std::string& ticket, const std::string& version) {
    // Only what a ticket can be reaches Redis as part of a key.
    if (!protocol::IsWellFormedToken(ticket)) return std::nullopt;
    std::lock_guard own(ownMutex_);
    Reply r;
    {
        std::lock_guard lock(commandMutex_);
        if (!up_) throw StoreUnavailable("matchmaking is unavailable: its store cannot be reached");
        r = Script(command_, kRedeem, {ticket, version, options_.nodeId});
    }
    if (!r.ok || r.error) throw StoreUnavailable("matchmaking is unavailable: its store cannot be reached");
    if (r.nil || r.text.empty()) return std::nullopt;
    ++ticketsRedeemed_;
    // Redis counted this seat when the ticket was issued, so only the local copy is raised: with 3
    // in the hash, own_ goes from 2 to 3.
    if (auto it = own_.find(r.text); it != own_.end()) ++it->second.players;
    return r.text;
}

// Lists rooms of every node, since kList does not look at who holds them. It leaves own_ alone, so
// commandMutex_ is enough.
std::vector<OpenRoom> RedisOpenRoomStore::List(const std::string& version, std::size_t limit) const {
    Reply r;
    {
        std::lock_guard lock(commandMutex_);
        if (!up_) throw StoreUnavailable("the room list is unavailable: its store cannot be reached");
        r = Script(command_, kList, {version, std::to_string(limit)});
    }
    if (!r.ok || r.error) throw StoreUnavailable("the room list is unavailable: its store cannot be reached");
    std::vector<OpenRoom> out;
    // The answer is flat, five values to a room. Ten elements give rooms at 0 and 5, and the bound
    // would leave out an incomplete last group.
    for (std::size_t i = 0; i + 4 < r.elements.size(); i += 5) {
        OpenRoom room;
        room.name = r.elements[i].Str();
        room.version = version;
        room.players = static_cast<int>(std::stol(r.elements[i + 1].Str()));
        room.maxPlayers = static_cast<int>(std::stol(r.elements[i + 2].Str()));
        room.props = PropsFrom(r.elements[i + 3].Str());
        room.lobby = LobbyFrom(r.elements[i + 4].Str());
        out.push_back(std::move(room));
    }
    return out;
}

// Node "n1" names its rooms from "n1-r". With distinct ids two nodes cannot make the same name,
// which would share one room hash.
std::string RedisOpenRoomStore::RoomPrefix() const { return options_.nodeId + "-r"; }

// Only stores the figures; the next Beat publishes them. Versions with nothing left are erased, so
// old ones do not pile up in the published hash.
void RedisOpenRoomStore::SetLocalCounts(const std::string& version, const protocol::Counts& counts) {
    std::lock_guard own(ownMutex_);
    if (counts.rooms <= 0 && counts.players <= 0) counts_.erase(version);
    else counts_[version] = counts;
}

// Adds up what other nodes published at their last beats, so the figures may lag slightly. Nodes
// whose key has expired are left out, even before a sweep removes them.
std::optional<protocol::Counts> RedisOpenRoomStore::OtherCounts(const std::string& version) {
    Reply r;
    {
        std::lock_guard lock(commandMutex_);
        if (!up_) throw StoreUnavailable("the counts are unavailable: their store cannot be reached");
        r = Script(command_, kTotals, {version, options_.nodeId});
    }
    // Any answer but the pair of rooms and players is treated as an outage, which protects the
    // indexing below.
    if (!r.ok || r.error || r.elements.size() != 2)
        throw StoreUnavailable("the counts are unavailable: their store cannot be reached");
    protocol::Counts others{static_cast<int>(r.elements[0].integer), static_cast<int>(r.elements[1].integer)};
    return others;
}

// Builds the store's Prometheus lines from values already in memory and sends nothing to Redis, so
// it also works during an outage. ownMutex_ is held just long enough to count the rooms.
std::string RedisOpenRoomStore::MetricsText() const {
    std::size_t own = 0;
    {
        std::lock_guard lock(ownMutex_);
        own = own_.size();
    }
    const std::int64_t all = allRooms_.load();
    // With 3 own rooms of 12 the share is 0.25, printed as 0.250000. A total of 0, as before the
    // first sweep, avoids the division: 1 if this node has rooms, otherwise 0. The own count is
    // current, while the total dates from the last heartbeat.
    const double share = all > 0 ? static_cast<double>(own) / static_cast<double>(all) : (own > 0 ? 1.0 : 0.0);
    std::string out;
    out += "# HELP pelmora_store_up Whether matchmaking's shared store (redis) can be reached.\n";
    out += "# TYPE pelmora_store_up gauge\npelmora_store_up " + std::string(up_ ? "1" : "0") + "\n";
    out += "# HELP pelmora_store_reconnects_total Times the node reconnected to the store.\n";
    out += "# TYPE pelmora_store_reconnects_total counter\npelmora_store_reconnects_total " +
           std::to_string(reconnects_.load()) + "\n";
    out += "# HELP pelmora_store_nodes Live nodes sharing the store, at the last heartbeat.\n";
    out += "# TYPE pelmora_store_nodes gauge\npelmora_store_nodes " + std::to_string(liveNodes_.load()) + "\n";
    out += "# HELP pelmora_store_rooms Rooms of every live node, at the last heartbeat.\n";
    out += "# TYPE pelmora_store_rooms gauge\npelmora_store_rooms " + std::to_string(all) + "\n";
    out += "# HELP pelmora_store_swept_rooms_total Rooms taken out of matchmaking for nodes that stopped beating.\n";
    out += "# TYPE pelmora_store_swept_rooms_total counter\npelmora_store_swept_rooms_total " +
           std::to_string(swept_.load()) + "\n";
    out += "# HELP pelmora_store_tickets_issued_total Seats in another node's rooms promised to joiners sent there.\n";
    out += "# TYPE pelmora_store_tickets_issued_total counter\npelmora_store_tickets_issued_total " +
           std::to_string(ticketsIssued_.load()) + "\n";
    out += "# HELP pelmora_store_tickets_redeemed_total Tickets for this node's rooms redeemed by their joiners.\n";
    out += "# TYPE pelmora_store_tickets_redeemed_total counter\npelmora_store_tickets_redeemed_total " +
           std::to_string(ticketsRedeemed_.load()) + "\n";
    out += "# HELP pelmora_store_tickets_lapsed_total Tickets for this node's rooms that lapsed; their seats went back.\n";
    out += "# TYPE pelmora_store_tickets_lapsed_total counter\npelmora_store_tickets_lapsed_total " +
           std::to_string(ticketsLapsed_.load()) + "\n";
    out += "# HELP pelmora_node_room_share This node's share of the rooms of every node (0 to 1).\n";
    out += "# TYPE pelmora_node_room_share gauge\npelmora_node_room_share " + std::to_string(share) + "\n";
    return out;
}

}  // namespace pelmora::server
