#pragma once
// A TCP proxy on 127.0.0.1 between a client and a server, whose line the test can cut: the
// network going away under a running session, without either end closing it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace pelmora::testing {

class CutProxy {
public:
    explicit CutProxy(std::uint16_t targetPort);
    ~CutProxy();
    CutProxy(const CutProxy&) = delete;
    CutProxy& operator=(const CutProxy&) = delete;

    std::string Address() const;  // "127.0.0.1:PORT"

    // Resets every connection (both ends see a reset, no close) and refuses new ones (each is
    // reset at once) until Restore().
    void Cut();
    void Restore();
    // The connections that are there stop passing bytes and stay open; new ones pass again.
    void Freeze();

    int Accepted() const { return accepted_; }
    int Refused() const { return refused_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<int> accepted_{0};
    std::atomic<int> refused_{0};
};

}  // namespace pelmora::testing
