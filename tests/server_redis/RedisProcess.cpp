/*
 * Forks a redis-server on a loopback port, and gives tests a polled wait and a synchronous hiredis
 * client to read it with. The process's pid is the shared state: a positive one makes Start do
 * nothing, and Stop does nothing without one. The port is picked while the object is constructed
 * and kept through Stop and Start, so a RedisPeek made from it can find the server again after a
 * restart.
 */
#include "tests/server_redis/RedisProcess.h"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace pelmora::testing {

std::string RedisServerPath() {
    for (const char* path : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning, so the port is not reserved: another process can take it before the
// caller binds it.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}

// Polls every 20 ms and tries once more after the deadline, so the condition runs at least once
// even when `within` is zero. A slow condition can overrun the limit, since it is never
// interrupted.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

namespace {
bool Answers(std::uint16_t port) {
    timeval tv{1, 0};
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (!c) return false;
    bool ok = false;
    if (!c->err) {
        void* raw = redisCommand(c, "PING");
        if (raw) {
            auto* reply = static_cast<redisReply*>(raw);
            // A server that is still loading answers PING with an error reply, not a status, so it
            // does not count as up yet.
            ok = reply->type == REDIS_REPLY_STATUS && std::string(reply->str, reply->len) == "PONG";
            freeReplyObject(reply);
        }
    }
    // A failed connect still returns a context, with err set, and that one has to be freed too.
    redisFree(c);
    return ok;
}
}  // namespace

RedisProcess::RedisProcess() {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = FreePort();
        Spawn();
    }
    if (pid_ <= 0) throw std::runtime_error("redis-server did not start");
}

RedisProcess::~RedisProcess() { Stop(); }

void RedisProcess::Spawn() {
    // Both strings are built before the fork, because at a restart other threads may be running,
    // and the child of such a process should not allocate memory before exec.
    const std::string path = RedisServerPath();
    const std::string port = std::to_string(port_);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its start-up lines and warnings would bury the test's output.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execl(path.c_str(), path.c_str(), "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
              "--appendonly", "no", "--loglevel", "warning", static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and buffered output the
        // child copied from the test.
        _exit(127);
    }
    if (pid < 0) return;
    // Up when it answers; gone when the port was taken after all (it exits then).
    const bool up = WaitFor([&] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        return Answers(port_);
    });
    int status = 0;
    if (!up || waitpid(pid, &status, WNOHANG) == pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return;
    }
    pid_ = pid;
}

// Waiting after SIGTERM means the old server has ended before Start can use the port again.
// Clearing pid_ makes a second Stop, such as the destructor's, do nothing.
void RedisProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void RedisProcess::Start() {
    if (pid_ > 0) return;
    // The same port: the nodes reconnect to it. Another process may take it meanwhile on a busy
    // machine; then the test cannot go on.
    for (int attempt = 0; attempt < 50 && pid_ <= 0; ++attempt) {
        Spawn();
        if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid_ <= 0) throw std::runtime_error("redis-server did not start again on its port");
}

RedisPeek::RedisPeek(std::uint16_t port) : port_(port) { Connect(); }

void RedisPeek::Connect() {
    // hiredis cannot go on using a context after an error, so a lost connection is replaced by a
    // new one.
    if (c_) redisFree(c_);
    timeval tv{10, 0};
    const std::uint16_t port = port_;
    c_ = redisConnectWithTimeout("127.0.0.1", port, tv);
    if (!c_ || c_->err) throw std::runtime_error("cannot reach the test's redis-server");
    // The limit given at connect covers connecting; this one makes a command to a stuck server
    // fail after 10 seconds instead of hanging the test.
    redisSetTimeout(c_, tv);
}

RedisPeek::~RedisPeek() {
    if (c_) redisFree(c_);
}

namespace {
// The lengths go along with the pointers, so spaces or zero bytes in an argument reach Redis
// unchanged. The caller owns the reply; null means that the connection failed.
redisReply* RunOnce(redisContext* c, const std::vector<std::string>& command) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lengths;
    for (const auto& a : command) {
        argv.push_back(a.data());
        lengths.push_back(a.size());
    }
    return static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data()));
}
}  // namespace

// Only a null reply leads to a reconnect and one repeat. An error reply from Redis is returned
// like any other, for the callers below to sort out by type.
redisReply* RedisPeek::Run(const std::vector<std::string>& command) {
    if (redisReply* r = RunOnce(c_, command)) return r;
    Connect();  // a restarted redis-server
    if (redisReply* r = RunOnce(c_, command)) return r;
    throw std::runtime_error("redis did not answer");
}

// Elements that are not strings are dropped, so positions can shift when a reply contains nil. An
// error reply gives an empty vector.
std::vector<std::string> RedisPeek::Strings(const std::vector<std::string>& command) {
    redisReply* r = Run(command);
    std::vector<std::string> out;
    if (r->type == REDIS_REPLY_ARRAY)
        for (std::size_t i = 0; i < r->elements; ++i)
            if (r->element[i]->type == REDIS_REPLY_STRING) out.emplace_back(r->element[i]->str, r->element[i]->len);
    freeReplyObject(r);
    return out;
}

std::string RedisPeek::String(const std::vector<std::string>& command) {
    redisReply* r = Run(command);
    std::string out;
    if (r->type == REDIS_REPLY_STRING || r->type == REDIS_REPLY_STATUS) out.assign(r->str, r->len);
    freeReplyObject(r);
    return out;
}

// -1 stands for a reply of any other type, errors included.
long long RedisPeek::Integer(const std::vector<std::string>& command) {
    redisReply* r = Run(command);
    long long out = r->type == REDIS_REPLY_INTEGER ? r->integer : -1;
    freeReplyObject(r);
    return out;
}

}  // namespace pelmora::testing
