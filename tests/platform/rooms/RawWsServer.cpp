/*
 * Runs a test's script against each WebSocket connection with blocking calls. One thread accepts;
 * it records each connection and starts a thread that does the handshake and then runs the script.
 * The server shares the connection's state with that thread and uses a duplicate descriptor to
 * interrupt blocking reads from outside. Shutdown has a fixed order: set the stop flag, end the
 * accept thread, cut the connections, join the script threads.
 */
#include "tests/platform/rooms/RawWsServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

namespace pelmora::testing {

namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;
using boost::system::error_code;

struct RawWsConnection::Impl {
    // `control` is a second descriptor of the same socket, the server's own: the WebSocket may
    // close its descriptor on its thread at any time, this one stays until the server goes.
    explicit Impl(tcp::socket s) : control(::dup(s.native_handle())), ws(std::move(s)) {}
    ~Impl() {
        if (control >= 0) ::close(control);
    }
    int control = -1;  // under `mutex`
    websocket::stream<tcp::socket> ws;
    std::mutex mutex;
    std::atomic<bool>* stopping = nullptr;
    std::mutex* stopMutex = nullptr;
    std::condition_variable* stopped = nullptr;

    // Wakes a blocking read from another thread, without touching the WebSocket.
    void Cut() {
        std::lock_guard lock(mutex);
        // A shutdown acts on the socket itself, so it also ends a read that is blocked on the
        // WebSocket's own descriptor.
        if (control >= 0) ::shutdown(control, SHUT_RDWR);
    }
};

RawWsConnection::RawWsConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::optional<std::string> RawWsConnection::Read() {
    boost::beast::flat_buffer buffer;
    error_code ec;
    impl_->ws.read(buffer, ec);
    if (ec) return std::nullopt;
    return boost::beast::buffers_to_string(buffer.data());
}

std::optional<std::string> RawWsConnection::ReadUntil(const std::string& part) {
    for (;;) {
        auto frame = Read();
        // A failed read and a match leave by the same return: the caller gets nothing or the
        // matching frame.
        if (!frame || frame->find(part) != std::string::npos) return frame;
    }
}

bool RawWsConnection::Write(const std::string& text) {
    error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(net::buffer(text), ec);
    return !ec;
}

bool RawWsConnection::WriteBinary(const std::string& bytes) {
    error_code ec;
    impl_->ws.binary(true);
    impl_->ws.write(net::buffer(bytes), ec);
    return !ec;
}

void RawWsConnection::GoSilent() {
    std::unique_lock lock(*impl_->stopMutex);
    // Woken by the server's destructor, not by the peer closing its end.
    impl_->stopped->wait(lock, [&] { return impl_->stopping->load(); });
}

void RawWsConnection::Reset() {
    std::lock_guard lock(impl_->mutex);
    // The last descriptor of the socket has to go for the reset to be sent.
    if (impl_->control >= 0) ::close(impl_->control);
    // Marks it as closed, so that Cut and the destructor do not touch a number the system may have
    // given to another descriptor since.
    impl_->control = -1;
    error_code ec;
    auto& s = impl_->ws.next_layer();
    s.set_option(net::socket_base::linger(true, 0), ec);
    s.close(ec);
}

void RawWsConnection::CloseFrame() {
    error_code ec;
    impl_->ws.close(websocket::close_code::normal, ec);
}

struct RawWsServer::Impl {
    net::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(net::ip::address_v4::loopback(), 0)};
    Script script;
    // Read once here, which needs the acceptor to be declared above.
    std::uint16_t port = acceptor.local_endpoint().port();
    std::thread acceptThread;
    std::atomic<bool> stopping{false};
    std::mutex stopMutex;
    std::condition_variable stopped;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::shared_ptr<RawWsConnection::Impl>> connections;
    std::vector<std::thread> threads;

    void AcceptLoop() {
        for (int index = 0;; ++index) {
            tcp::socket s(io);
            error_code ec;
            acceptor.accept(s, ec);
            // The flag is checked too, as a connection may still be accepted while the server is
            // going down.
            if (ec || stopping) return;
            auto c = std::make_shared<RawWsConnection::Impl>(std::move(s));
            c->stopping = &stopping;
            c->stopMutex = &stopMutex;
            c->stopped = &stopped;
            std::lock_guard lock(mutex);
            connections.push_back(c);
            threads.emplace_back([this, c, index] {
                error_code aec;
                // A message above 1,048,576 bytes makes the read fail, which Read reports as
                // nothing.
                c->ws.read_message_max(1 << 20);
                c->ws.accept(aec);
                if (aec) return;
                RawWsConnection connection(c);
                script(connection, index);
            });
            changed.notify_all();
        }
    }
};

RawWsServer::RawWsServer(Script script) : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    impl_->acceptThread = std::thread([impl = impl_.get()] { impl->AcceptLoop(); });
}

RawWsServer::~RawWsServer() {
    {
        // Held so that the flag cannot change between GoSilent's check and its wait, which would
        // lose the wake-up.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopping = true;
    }
    impl_->stopped.notify_all();
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    // Joined first: after this no connection or thread is added to the lists.
    impl_->acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& c : impl_->connections) c->Cut();
        // Moved out so that the joins run without the mutex, which a script calling Connections()
        // would need in order to finish.
        threads = std::move(impl_->threads);
    }
    for (auto& t : threads) t.join();
}

std::string RawWsServer::Address() const {
    return "127.0.0.1:" + std::to_string(impl_->port);
}

int RawWsServer::Connections() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->connections.size());
}

bool RawWsServer::WaitForConnections(int n, std::chrono::milliseconds deadline) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, deadline, [&] { return static_cast<int>(impl_->connections.size()) >= n; });
}

}  // namespace pelmora::testing
