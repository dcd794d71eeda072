#pragma once
// A redis-server of the test's own on a free port of 127.0.0.1 (no saving, no append log),
// stopped by its pid; and a small hiredis connection to look at what the nodes wrote.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace pelmora::testing {

// Where redis-server is, or "" when it is not installed.
std::string RedisServerPath();

class RedisProcess {
public:
    RedisProcess();  // starts it on a free port, and waits until it answers PING
    ~RedisProcess();  // stops it
    RedisProcess(const RedisProcess&) = delete;
    RedisProcess& operator=(const RedisProcess&) = delete;

    std::uint16_t Port() const { return port_; }
    bool Running() const { return pid_ > 0; }
    void Stop();   // SIGTERM, and waits for it to end
    void Start();  // again, on the same port (its data is gone: nothing is saved)

private:
    void Spawn();
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// One connection to inspect Redis with (again after a restart). A call throws when Redis does
// not answer.
class RedisPeek {
public:
    explicit RedisPeek(std::uint16_t port);
    ~RedisPeek();
    RedisPeek(const RedisPeek&) = delete;
    RedisPeek& operator=(const RedisPeek&) = delete;

    std::vector<std::string> Strings(const std::vector<std::string>& command);  // an array reply
    std::string String(const std::vector<std::string>& command);                // "" for nil
    long long Integer(const std::vector<std::string>& command);

private:
    redisReply* Run(const std::vector<std::string>& command);
    void Connect();
    std::uint16_t port_;
    redisContext* c_ = nullptr;
};

// Whether `condition` became true within `within` (checked again and again, not a timed check).
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds within = std::chrono::seconds(30));

// A free TCP port of 127.0.0.1 now.
std::uint16_t FreePort();

}  // namespace pelmora::testing
