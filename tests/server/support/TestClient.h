#pragma once
// A small WebSocket client of the room protocol for the server's tests, on a thread of its own:
// frames are sent in order, frames received wait in an inbox until a test takes them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/Protocol.h"

namespace pelmora::testing {

inline constexpr std::chrono::milliseconds kWait{15000};  // generous: the machine may be loaded

class TestClient {
public:
    // Connects to 127.0.0.1:port and opens the WebSocket on `path`. Throws when it cannot.
    explicit TestClient(std::uint16_t port, const std::string& path = "/rooms");
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void SendText(std::string text);
    void SendBinary(std::string bytes);
    void Send(const protocol::ClientMessage& message, std::optional<std::int64_t> rid = std::nullopt);

    // The next text frame, or nothing when none came within `within` or the connection ended.
    std::optional<std::string> NextText(std::chrono::milliseconds within = kWait);
    // The next frame decoded (a frame the codec refuses fails the test and counts as nothing).
    std::optional<protocol::ServerFrame> Next(std::chrono::milliseconds within = kWait);
    // The next frame holding a T; the frames before it are kept in Skipped().
    template <class T>
    std::optional<T> Await(std::chrono::milliseconds within = kWait) {
        const auto until = std::chrono::steady_clock::now() + within;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto frame = Next(left);
            if (!frame) return std::nullopt;
            if (auto* m = std::get_if<T>(&frame->message)) return *m;
            skipped_.push_back(*frame);
        }
    }
    const std::vector<protocol::ServerFrame>& Skipped() const { return skipped_; }

    // hello (with resume when given) and the answer to it.
    std::optional<protocol::ServerFrame> Hello(const std::string& nickname, const std::string& version = "30",
                                               std::optional<protocol::Resume> resume = std::nullopt);
    // hello, then welcome; fails the test when it does not come.
    protocol::Welcome Start(const std::string& nickname, const std::string& version = "30");

    std::int64_t LastSeq() const { return lastSeq_; }  // of the frames taken from the inbox
    void Ack() { Send(protocol::Ack{lastSeq_}); }

    // A close frame, then waits for the end of the connection.
    void Close(std::uint16_t code = 1000);
    // Ends the TCP connection without a close frame.
    void Drop();
    // Whether the connection ended within `within`; the server's close code when it sent one.
    bool WaitClosed(std::chrono::milliseconds within = kWait);
    std::optional<std::uint16_t> CloseCode() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    std::thread thread_;
    std::int64_t lastSeq_ = 0;
    std::vector<protocol::ServerFrame> skipped_;
};

}  // namespace pelmora::testing
