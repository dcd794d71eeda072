#pragma once
// Our room server, in-process on 127.0.0.1 and a port of its own, for the room client's tests.
#include <string>

#include "server/RoomServer.h"

namespace pelmora::testing {

class LiveServer {
public:
    explicit LiveServer(server::ServerOptions options = {}) : server_(options) {
        port_ = server_.Start("127.0.0.1", 0);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::uint16_t Port() const { return port_; }
    server::RoomServer& Server() { return server_; }

private:
    server::RoomServer server_;
    std::uint16_t port_ = 0;
};

}  // namespace pelmora::testing
