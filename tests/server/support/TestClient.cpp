/*
 * Drives a Beast WebSocket from one background thread while the test thread sends and waits
 * through blocking calls. Outgoing bytes are posted to the io context, queued in the outbox and
 * written one at a time; incoming messages go through the read loop into the inbox, where NextText
 * takes them and Next decodes them. The mutex and condition variable cover the inbox, the end flag
 * and the close code, while the outbox and the socket operations after the handshake belong to the
 * io handlers. Connecting and the first read come before the thread starts, and the destructor
 * closes the socket before joining it.
 */
#include "tests/server/support/TestClient.h"

#include <gtest/gtest.h>

#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <stdexcept>

namespace pelmora::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

// Handlers hold a shared_ptr to this object, and the io context inside it holds the handlers. That
// is a cycle until they have run, which is why the destructor drains the context.
struct TestClient::Impl : std::enable_shared_from_this<TestClient::Impl> {
    net::io_context io;
    websocket::stream<tcp::socket> ws{io};
    beast::flat_buffer buffer;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> inbox;
    bool ended = false;
    std::optional<std::uint16_t> closeCode;
    struct Out {
        std::string bytes;
        bool binary;
    };
    std::deque<Out> outbox;  // on the io thread
    bool writing = false;

    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](error_code ec, std::size_t) {
            std::lock_guard lock(self->mutex);
            if (ec) {
                self->ended = true;
                // A code of 0 means no close frame arrived, so closeCode stays empty for a
                // connection that was merely cut.
                if (self->ws.reason().code != 0) self->closeCode = static_cast<std::uint16_t>(self->ws.reason().code);
                self->changed.notify_all();
                return;
            }
            self->inbox.push_back(beast::buffers_to_string(self->buffer.data()));
            // Without this the next message would be appended to this one in the buffer.
            self->buffer.consume(self->buffer.size());
            self->changed.notify_all();
            // Called with the mutex held, which cannot deadlock: async_read does not run its
            // handler from inside the call.
            self->Read();
        });
    }

    // Sends the front of the outbox and calls itself again on completion, as Beast allows one
    // write at a time. The entry is popped in the handler, not here, because net::buffer refers to
    // its bytes without copying them.
    void Write() {
        if (outbox.empty()) {
            writing = false;
            return;
        }
        writing = true;
        ws.binary(outbox.front().binary);
        ws.async_write(net::buffer(outbox.front().bytes), [self = shared_from_this()](error_code ec, std::size_t) {
            self->outbox.pop_front();
            if (ec) {
                self->outbox.clear();
                self->writing = false;
                return;
            }
            self->Write();
        });
    }

    void Post(std::string bytes, bool binary) {
        net::post(io, [self = shared_from_this(), bytes = std::move(bytes), binary]() mutable {
            self->outbox.push_back(Out{std::move(bytes), binary});
            if (!self->writing) self->Write();
        });
    }
};

TestClient::TestClient(std::uint16_t port, const std::string& path) : impl_(std::make_shared<Impl>()) {
    tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), port);
    beast::get_lowest_layer(impl_->ws).connect(endpoint);
    impl_->ws.handshake("127.0.0.1:" + std::to_string(port), path);
    impl_->ws.auto_fragment(false);
    impl_->ws.read_message_max(protocol::kMaxServerFrame);
    // Queued before the thread starts, since run() returns at once when there is no work.
    impl_->Read();
    thread_ = std::thread([impl = impl_] { impl->io.run(); });
}

TestClient::~TestClient() {
    // Closing the socket makes the pending read fail, which ends the read loop and lets run()
    // return for the join.
    net::post(impl_->io, [impl = impl_] {
        error_code ignored;
        beast::get_lowest_layer(impl->ws).close(ignored);
    });
    thread_.join();
    // The thread may have run out of work before the close above (or a late send) was posted:
    // run what is left here, so no handler keeps the client's state alive.
    impl_->io.restart();
    impl_->io.run();
}

void TestClient::SendText(std::string text) { impl_->Post(std::move(text), false); }
void TestClient::SendBinary(std::string bytes) { impl_->Post(std::move(bytes), true); }
void TestClient::Send(const protocol::ClientMessage& message, std::optional<std::int64_t> rid) {
    SendText(protocol::EncodeClient(message, rid));
}

std::optional<std::string> TestClient::NextText(std::chrono::milliseconds within) {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait_for(lock, within, [&] { return !impl_->inbox.empty() || impl_->ended; });
    // The inbox is tested rather than the end flag, so frames received before the connection ended
    // can still be taken.
    if (impl_->inbox.empty()) return std::nullopt;
    std::string text = std::move(impl_->inbox.front());
    impl_->inbox.pop_front();
    return text;
}

std::optional<protocol::ServerFrame> TestClient::Next(std::chrono::milliseconds within) {
    auto text = NextText(within);
    if (!text) return std::nullopt;
    auto decoded = protocol::DecodeServer(*text);
    if (auto* error = std::get_if<protocol::DecodeError>(&decoded)) {
        ADD_FAILURE() << "the server sent a frame its own codec refuses: " << error->message << " in " << *text;
        return std::nullopt;
    }
    auto& frame = std::get<protocol::ServerFrame>(decoded);
    // Frames with a seq of 0 leave the last number alone, so Ack still confirms the latest
    // numbered frame.
    if (frame.seq > 0) lastSeq_ = frame.seq;
    return frame;
}

std::optional<protocol::ServerFrame> TestClient::Hello(const std::string& nickname, const std::string& version,
                                                       std::optional<protocol::Resume> resume) {
    protocol::Hello hello;
    hello.version = version;
    hello.nickname = nickname;
    hello.resume = std::move(resume);
    Send(hello);
    return Next();
}

protocol::Welcome TestClient::Start(const std::string& nickname, const std::string& version) {
    auto frame = Hello(nickname, version);
    if (frame)
        if (auto* welcome = std::get_if<protocol::Welcome>(&frame->message)) return *welcome;
    // This failure does not stop the test; the caller goes on with an empty Welcome.
    ADD_FAILURE() << "no welcome for " << nickname;
    return {};
}

void TestClient::Close(std::uint16_t code) {
    net::post(impl_->io, [impl = impl_, code] {
        // The handler does nothing because the pending read is what notices the end and wakes
        // WaitClosed.
        impl->ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code)), [](error_code) {});
    });
    WaitClosed();
}

void TestClient::Drop() {
    net::post(impl_->io, [impl = impl_] {
        error_code ignored;
        beast::get_lowest_layer(impl->ws).shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(impl->ws).close(ignored);
    });
    WaitClosed();
}

bool TestClient::WaitClosed(std::chrono::milliseconds within) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, within, [&] { return impl_->ended; });
}

std::optional<std::uint16_t> TestClient::CloseCode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->closeCode;
}

}  // namespace pelmora::testing
