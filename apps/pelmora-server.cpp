// pelmora-server: our room service (docs/rooms-protocol.md) on one address.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "apps/CommandLine.h"
#include "apps/ServiceNotify.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/engine/Version.h"
#include "server/RoomServer.h"
#ifdef PELMORA_HAVE_REDIS
#include "server/RedisOpenRoomStore.h"
#endif

using namespace pelmora;

namespace {

// The defaults and ranges in this text are written by hand, apart from the checks in main:
// --heartbeat's "1 to 600 (default 5)", for one, must agree with both its ParseWhole call and the
// variable's initial value.
const char* kUsage =
    "usage: pelmora-server [options]\n"
    "  --listen ADDR:PORT     where to listen (default 127.0.0.1:7350; port 0: any free one)\n"
    "  --grace SECONDS        how long a dropped player keeps its seat, 1 to 3600 (default 20)\n"
    "  --rate N               messages per second per connection, 0 for no limit (default 50)\n"
    "  --burst N              messages a connection may send at once past the rate (default 100)\n"
    "  --queue N              messages waiting for a slow reader before it is disconnected\n"
    "                         (default 1024)\n"
    "  --max-connections N    connections at once (default 10000)\n"
    "  --ping SECONDS         seconds between pings, 1 to 60 (default 2); three missed pongs drop\n"
    "                         a connection\n"
    "  --redis HOST:PORT      share matchmaking with the other nodes on this Redis (default: none,\n"
    "                         matchmaking in memory)\n"
    "  --node-id ID           this node's id among them, 1 to 24 of [A-Za-z0-9_-] (default: a\n"
    "                         random one); the names of its rooms begin with it\n"
    "  --advertise HOST:PORT  where clients reach this node (default: the --listen address)\n"
    "  --heartbeat SECONDS    expiry of the node's key in Redis, 1 to 600 (default 5): the rooms\n"
    "                         of a node that stopped leave matchmaking this long after\n"
    "  --share-seats on|off   whether a joiner may be given a seat in another node's room and\n"
    "                         sent there with a ticket (default on; off: each node seats its\n"
    "                         joiners in its own rooms)\n"
    "  --log                  log lines on stderr\n"
    "  --help                 this text\n"
    "  --version              the version, and the commit it was built from\n"
    "The server prints \"listening on ADDR:PORT\" on stdout once it listens (and tells systemd\n"
    "READY=1 when it runs as a notify service). SIGTERM or SIGINT closes every connection with a\n"
    "close frame and exits 0.\n"
    "exit codes: 0 stopped by a signal; 1 the address cannot be used; 2 a bad option\n";

// Reports one line that points to --help instead of printing the whole usage as cli::Bad does. The
// 2 is for main to return as the exit code.
int Bad(const std::string& message) {
    Report::Problem(message + " (see --help)");
    return 2;
}

// "ADDR:PORT" with a numeric IPv4 address or a bracketed IPv6 one.
bool ParseListen(const std::string& text, std::string& address, std::uint16_t& port) {
    // The last colon splits the text, since an IPv6 address has colons of its own: "[::1]:7350"
    // gives the host "[::1]" and the port text "7350".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long n = 0;
    if (!cli::ParseWhole(text.substr(colon + 1), 0, 65535, n)) return false;
    // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are not
    // used; inet_pton serves as the check that the host is numeric.
    unsigned char parsed[16];
    if (inet_pton(AF_INET, host.c_str(), parsed) != 1 && inet_pton(AF_INET6, host.c_str(), parsed) != 1) return false;
    // The results are written once every check has passed, so a refused text leaves the caller's
    // address and port as they were.
    address = host;
    port = static_cast<std::uint16_t>(n);
    return true;
}

// "HOST:PORT" with a host name or address.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    long long n = 0;
    // The range starts at 1, unlike ParseListen's: this is an address to connect to, where port 0
    // means nothing.
    if (!cli::ParseWhole(text.substr(colon + 1), 1, 65535, n)) return false;
    // From here on the host is already overwritten, even if a later check returns false. The
    // callers give up at once in that case.
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The colon is allowed for IPv6 addresses, whose brackets are gone by now. The cast matters
    // because isalnum is undefined for a negative char.
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':')) return false;
    port = static_cast<std::uint16_t>(n);
    // Catches "[]:6379", which passes the colon test but has nothing left once the brackets are
    // removed.
    return !host.empty();
}

// An empty id is refused, so in main an empty nodeId can stand for "not given".
bool ValidNodeId(const std::string& id) {
    if (id.empty() || id.size() > 24) return false;
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

}  // namespace

// Reads the options, blocks the stop signals, builds the store and the server, announces the
// address, then sleeps until a signal comes and takes everything down in reverse order. The
// signals must be blocked before the server starts its thread.
int main(int argc, char** argv) {
    Report::SetProgram("pelmora-server");
    server::ServerOptions options;
    std::string address = "127.0.0.1";
    std::uint16_t port = 7350;
    std::string redisHost;
    std::uint16_t redisPort = 0;
    std::string nodeId;
    std::string advertise;
    long long heartbeat = 5;
    bool shareSeats = true;
    // Remembers that the option was given at all; shareSeats alone cannot tell an explicit "on"
    // from the default.
    bool shareSeatsSet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
        // Moves i onto the option's value, so the loop does not read that value as an option next.
        // At the end of the line it returns false and v stays empty.
        auto value = [&] {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", VersionLine("pelmora-server").c_str());
            return 0;
        } else if (a == "--listen") {
            if (!value() || !ParseListen(v, address, port))
                return Bad("--listen takes ADDR:PORT with a numeric address, not " + Report::Quote(v));
        } else if (a == "--grace") {
            if (!value() || !cli::ParseWhole(v, 1, 3600, n)) return Bad("--grace takes whole seconds from 1 to 3600");
            options.hub.grace = std::chrono::seconds(n);
        } else if (a == "--rate") {
            if (!value() || !cli::ParseWhole(v, 0, 100000, n)) return Bad("--rate takes a whole number from 0 to 100000");
            options.ratePerSecond = static_cast<double>(n);
        } else if (a == "--burst") {
            if (!value() || !cli::ParseWhole(v, 1, 100000, n)) return Bad("--burst takes a whole number from 1 to 100000");
            options.rateBurst = static_cast<double>(n);
        } else if (a == "--queue") {
            if (!value() || !cli::ParseWhole(v, 16, 1000000, n))
                return Bad("--queue takes a whole number from 16 to 1000000");
            options.queueMessages = static_cast<std::size_t>(n);
        } else if (a == "--max-connections") {
            if (!value() || !cli::ParseWhole(v, 1, 1000000, n))
                return Bad("--max-connections takes a whole number from 1 to 1000000");
            options.maxConnections = static_cast<std::size_t>(n);
        } else if (a == "--ping") {
            if (!value() || !cli::ParseWhole(v, 1, 60, n)) return Bad("--ping takes whole seconds from 1 to 60");
            options.pingInterval = std::chrono::seconds(n);
        } else if (a == "--redis") {
            if (!value() || !ParseHostPort(v, redisHost, redisPort))
                return Bad("--redis takes HOST:PORT, not " + Report::Quote(v));
        } else if (a == "--node-id") {
            if (!value() || !ValidNodeId(v)) return Bad("--node-id takes 1 to 24 of A-Z a-z 0-9 _ -");
            nodeId = v;
        } else if (a == "--advertise") {
            std::string h;
            std::uint16_t p = 0;
            // Here h and p serve the check alone; the text is kept whole, brackets included, for
            // the store to hand on.
            if (!value() || !ParseHostPort(v, h, p))
                return Bad("--advertise takes HOST:PORT, not " + Report::Quote(v));
            advertise = v;
        } else if (a == "--heartbeat") {
            if (!value() || !cli::ParseWhole(v, 1, 600, heartbeat))
                return Bad("--heartbeat takes whole seconds from 1 to 600");
        } else if (a == "--share-seats") {
            if (!value() || (v != "on" && v != "off")) return Bad("--share-seats takes on or off");
            shareSeats = v == "on";
            shareSeatsSet = true;
        } else if (a == "--log") {
            Log::SetEnabled(true);
        } else {
            return Bad("unknown option " + Report::Quote(a));
        }
    }

    // The signals are taken by this thread alone (sigwait below); the server's thread inherits
    // the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // sigwait needs its signals blocked. A thread that left SIGTERM unblocked could take it with
    // the default action, ending the process before the connections are closed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection the peer has closed could kill the whole server with
    // SIGPIPE; ignored, the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    // Checked after the loop, so that --redis may come before or after the options that depend on
    // it.
    if (redisHost.empty() && (!nodeId.empty() || !advertise.empty() || shareSeatsSet))
        return Bad("--node-id, --advertise and --share-seats go with --redis");
    std::unique_ptr<server::OpenRoomStore> store;  // none: the server's own, in memory
    if (!redisHost.empty()) {
#ifdef PELMORA_HAVE_REDIS
        // Builds an id such as "n3fa07c1b": the letter and eight random hex digits, nine
        // characters, which fits the rule ValidNodeId sets for a given id.
        if (nodeId.empty()) {
            std::random_device random;
            const char* hex = "0123456789abcdef";
            nodeId = "n";
            for (int k = 0; k < 8; ++k) nodeId += hex[random() % 16];
        }
        server::RedisOptions redis;
        redis.host = redisHost;
        redis.port = redisPort;
        redis.nodeId = nodeId;
        redis.heartbeat = std::chrono::seconds(heartbeat);
        redis.advertise = advertise;  // set below when it is the listen address
        redis.shareSeats = shareSeats;
        // A ticket holds its seat as long as a dropped player's seat is held.
        redis.ticketLife = options.hub.grace;
        store = std::make_unique<server::RedisOpenRoomStore>(redis);
#else
        return Bad("this pelmora-server was built without libhiredis-dev: no --redis");
#endif
    }
    // Declared after the store, so it goes first: its rooms leave the store before the store goes.
    auto running = std::make_unique<server::RoomServer>(options, store.get());
    try {
        // Start returns the port in use, which differs from the one asked for when that was 0. If
        // it throws, port keeps the requested value for the message below.
        port = running->Start(address, port);
    } catch (const std::system_error& e) {
        Report::Problem("cannot listen on " + address + ":" + std::to_string(port) + ": " + e.code().message());
        return 1;
    }
    // A colon can occur only in an IPv6 address here. ParseListen took the brackets off, so they
    // are put back: "::1" and 7350 become "[::1]:7350".
    const bool v6 = address.find(':') != std::string::npos;
    const std::string listening = (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
#ifdef PELMORA_HAVE_REDIS
    // With matchmaking in memory the store is null, the cast gives null too, and the block is
    // skipped.
    if (auto* redisStore = dynamic_cast<server::RedisOpenRoomStore*>(store.get())) {
        // Has to wait until Start has returned: with --listen port 0 the real port is not known
        // earlier.
        if (advertise.empty()) redisStore->SetAdvertise(listening);
        Log::Info("node ", nodeId, " shares matchmaking on redis ", redisHost, ":", static_cast<int>(redisPort),
                  redisStore->Available() ? "" : " (not reachable yet: retrying)");
    }
#endif
    // endl flushes, so a program reading this through a pipe gets the line at once and can
    // connect.
    std::cout << "listening on " << listening << std::endl;
    service::Notify("READY=1");

    int signalNumber = 0;
    // sigwait returns nonzero on an error, and the wait is then repeated. A stop signal sent
    // during start-up has stayed pending since it was blocked and is taken here at once.
    while (sigwait(&stopSignals, &signalNumber) != 0) {
    }
    Log::Info("pelmora-server stopping on signal ", signalNumber);
    service::Notify("STOPPING=1");
    running->Stop();
    // The server was given a bare pointer to the store, so it must be gone before the store is
    // released.
    running.reset();
    store.reset();
    return 0;
}
