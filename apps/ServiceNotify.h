#pragma once
// Tells the service manager how the server is doing, when it runs as a systemd service of type
// "notify": "READY=1" once it listens, "STOPPING=1" when it begins to stop. Outside a service
// ($NOTIFY_SOCKET unset) it does nothing. The protocol is one datagram on a Unix socket, so no
// library is needed for it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pelmora::service {

// True when the message was handed to the service manager; false outside a service or on failure.
inline bool Notify(std::string_view state) {
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t len = std::strlen(path);
    if (len >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path, len);
    if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // an abstract socket
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
    const ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr), size);
    close(fd);
    return sent == static_cast<ssize_t>(state.size());
}

}  // namespace pelmora::service
