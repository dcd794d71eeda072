// pelmora-server: our room service (docs/rooms-protocol.md) on one address.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#include "apps/CommandLine.h"
#include "apps/ServiceNotify.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/engine/Version.h"
#include "server/RoomServer.h"

using namespace pelmora;

namespace {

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
    "  --log                  log lines on stderr\n"
    "  --help                 this text\n"
    "  --version              the version, and the commit it was built from\n"
    "The server prints \"listening on ADDR:PORT\" on stdout once it listens (and tells systemd\n"
    "READY=1 when it runs as a notify service). SIGTERM or SIGINT closes every connection with a\n"
    "close frame and exits 0.\n"
    "exit codes: 0 stopped by a signal; 1 the address cannot be used; 2 a bad option\n";

int Bad(const std::string& message) {
    Report::Problem(message + " (see --help)");
    return 2;
}

// "ADDR:PORT" with a numeric IPv4 address or a bracketed IPv6 one.
bool ParseListen(const std::string& text, std::string& address, std::uint16_t& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    long long n = 0;
    if (!cli::ParseWhole(text.substr(colon + 1), 0, 65535, n)) return false;
    unsigned char parsed[16];
    if (inet_pton(AF_INET, host.c_str(), parsed) != 1 && inet_pton(AF_INET6, host.c_str(), parsed) != 1) return false;
    address = host;
    port = static_cast<std::uint16_t>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Report::SetProgram("pelmora-server");
    server::ServerOptions options;
    std::string address = "127.0.0.1";
    std::uint16_t port = 7350;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string v;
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    server::RoomServer roomServer(options);
    try {
        port = roomServer.Start(address, port);
    } catch (const std::system_error& e) {
        Report::Problem("cannot listen on " + address + ":" + std::to_string(port) + ": " + e.code().message());
        return 1;
    }
    const bool v6 = address.find(':') != std::string::npos;
    std::cout << "listening on " << (v6 ? "[" + address + "]" : address) << ":" << port << std::endl;
    service::Notify("READY=1");

    int signalNumber = 0;
    while (sigwait(&stopSignals, &signalNumber) != 0) {
    }
    Log::Info("pelmora-server stopping on signal ", signalNumber);
    service::Notify("STOPPING=1");
    roomServer.Stop();
    return 0;
}
