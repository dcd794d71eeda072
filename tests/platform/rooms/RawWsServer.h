#pragma once
// A bare WebSocket server on 127.0.0.1 that says exactly what a test tells it to: for talking to
// the room client in ways our room server never would (garbage, oversize frames, silence).
//
// Each connection is handed to the script on a thread of its own, in the order they arrive; the
// script reads and writes with blocking calls. Closing the server cuts every connection, which
// ends any read that is waiting.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelmora::testing {

class RawWsConnection {
public:
    struct Impl;
    explicit RawWsConnection(std::shared_ptr<Impl> impl);

    // The next text frame from the client; nothing when the connection ended first.
    std::optional<std::string> Read();
    // Reads until a frame whose text holds `part` (frames before it are skipped).
    std::optional<std::string> ReadUntil(const std::string& part);
    bool Write(const std::string& text);
    bool WriteBinary(const std::string& bytes);
    // Stops reading (so pings go unanswered) until the connection is cut.
    void GoSilent();
    // Ends the TCP connection with a reset: no close frame.
    void Reset();
    void CloseFrame();  // a close frame (normal closure)

private:
    std::shared_ptr<Impl> impl_;
};

class RawWsServer {
public:
    using Script = std::function<void(RawWsConnection&, int index)>;
    explicit RawWsServer(Script script);
    ~RawWsServer();
    RawWsServer(const RawWsServer&) = delete;
    RawWsServer& operator=(const RawWsServer&) = delete;

    std::string Address() const;  // "127.0.0.1:PORT"
    int Connections() const;
    // Waits (generously) until `n` connections have been taken.
    bool WaitForConnections(int n, std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelmora::testing
