/*
 * Relays bytes between clients and a server on a loopback port, and resets or silences the relayed
 * connections on command. The constructor starts accepting, then starts a thread that runs the
 * io_context; each accepted client gets a Pipe, which connects to the target and copies in both
 * directions. From then on the pipes, their lists and the cut flag are touched only on that
 * thread, so Cut, Restore and Freeze post their work there and wait for it. The destructor posts
 * the teardown and joins the thread.
 */
#include "tests/platform/rooms/CutProxy.h"

#include <array>
#include <future>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace pelmora::testing {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// Linger with a zero timeout makes the close send a TCP reset, where a plain close would end the
// stream in order.
void Reset(tcp::socket& s) {
    error_code ec;
    s.set_option(net::socket_base::linger(true, 0), ec);
    s.close(ec);
}

// One client connection and its connection to the server.
struct Pipe : std::enable_shared_from_this<Pipe> {
    explicit Pipe(net::io_context& io) : client(io), server(io) {}
    tcp::socket client;
    tcp::socket server;
    std::array<char, 16384> up{};
    std::array<char, 16384> down{};
    bool frozen = false;
    bool gone = false;

    void Start() {
        Pass(client, server, up);
        Pass(server, client, down);
    }
    // Reads once, writes those n bytes in full and only then reads again, so the buffer is never
    // overwritten while it is being sent. The handlers hold self, which keeps alive the sockets
    // and the buffer they refer to.
    void Pass(tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
        auto self = shared_from_this();
        from.async_read_some(net::buffer(buffer), [self, &from, &to, &buffer](error_code ec, std::size_t n) {
            // Bytes read after a freeze are dropped, and with no new read started this direction
            // stops for good.
            if (self->gone || self->frozen) return;
            if (ec) return self->End();
            net::async_write(to, net::buffer(buffer.data(), n), [self, &from, &to, &buffer](error_code wec, std::size_t) {
                if (self->gone || self->frozen) return;
                if (wec) return self->End();
                self->Pass(from, to, buffer);
            });
        });
    }
    // One end went: the other goes the same way (a close stays a close, a reset a reset).
    void End() {
        if (gone) return;
        gone = true;
        error_code ec;
        client.shutdown(tcp::socket::shutdown_both, ec);
        server.shutdown(tcp::socket::shutdown_both, ec);
        client.close(ec);
        server.close(ec);
    }
    void Cut() {
        if (gone) return;
        gone = true;
        Reset(client);
        Reset(server);
    }
};

}  // namespace

struct CutProxy::Impl {
    explicit Impl(std::uint16_t targetPort) : acceptor(io, tcp::endpoint(net::ip::address_v4::loopback(), 0)), target(targetPort) {}
    net::io_context io;
    net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(io);
    tcp::acceptor acceptor;
    std::uint16_t target;
    bool cut = false;
    std::vector<std::weak_ptr<Pipe>> pipes;
    std::vector<std::shared_ptr<Pipe>> frozen;  // kept open though nothing waits on them
    CutProxy* owner = nullptr;

    void Accept() {
        acceptor.async_accept([this](error_code ec, tcp::socket s) {
            if (ec) return;
            if (cut) {
                ++owner->refused_;
                Reset(s);
                return Accept();
            }
            ++owner->accepted_;
            auto pipe = std::make_shared<Pipe>(io);
            pipe->client = std::move(s);
            pipes.push_back(pipe);
            pipe->server.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), target), [pipe](error_code cec) {
                if (pipe->gone) return;
                if (cec) return pipe->Cut();
                pipe->Start();
            });
            Accept();
        });
    }

    // The lists are emptied afterwards, so a pipe is visited once; pipes that ended by themselves
    // have expired weak pointers and are skipped.
    template <class F>
    void Each(F f) {
        for (auto& w : pipes)
            if (auto p = w.lock()) f(*p);
        for (auto& p : frozen) f(*p);
        pipes.clear();
        frozen.clear();
    }
};

CutProxy::CutProxy(std::uint16_t targetPort) : impl_(std::make_unique<Impl>(targetPort)) {
    // Has to be set before the thread runs, since the accept handler counts through it.
    impl_->owner = this;
    impl_->Accept();
    thread_ = std::thread([this] { impl_->io.run(); });
}

CutProxy::~CutProxy() {
    net::post(impl_->io, [this] {
        error_code ec;
        impl_->acceptor.close(ec);
        impl_->Each([](Pipe& p) { p.Cut(); });
        // Without the guard, run() returns once the cancelled handlers have finished, which lets
        // the join below end.
        impl_->work.reset();
    });
    thread_.join();
}

std::string CutProxy::Address() const { return "127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port()); }

namespace {
template <class F>
void RunThere(net::io_context& io, F f) {
    std::promise<void> done;
    // Capturing by reference holds because the caller waits below; a call from the io thread
    // itself would wait forever.
    net::post(io, [&] {
        f();
        done.set_value();
    });
    done.get_future().wait();
}
}  // namespace

void CutProxy::Cut() {
    RunThere(impl_->io, [this] {
        impl_->cut = true;
        impl_->Each([](Pipe& p) { p.Cut(); });
    });
}

void CutProxy::Restore() {
    RunThere(impl_->io, [this] { impl_->cut = false; });
}

void CutProxy::Freeze() {
    RunThere(impl_->io, [this] {
        for (auto& w : impl_->pipes)
            if (auto p = w.lock()) {
                p->frozen = true;
                impl_->frozen.push_back(p);
            }
        impl_->pipes.clear();
    });
}

}  // namespace pelmora::testing
