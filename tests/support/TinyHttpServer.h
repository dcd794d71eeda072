/*
 * Answers requests on one background thread from a map of pages that the test fills under a mutex.
 * Serve polls the listening socket, accepts a client and hands it to Answer, which copies the page
 * under the lock and sends it after letting the lock go. While a held page waits, further clients
 * stay in the listen queue. Tests get the address from Url, as the port is known only at run time.
 */
#pragma once
// A tiny HTTP server on 127.0.0.1 for the tests: serves the pages set with Page() (path -> status
// line, body and extra header lines), one connection at a time; any other path is a 404. A page
// set with HeldPage() answers only once Release() is called.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace pelmora::testing {

class TinyHttpServer {
public:
    TinyHttpServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
            ADD_FAILURE() << "cannot listen on 127.0.0.1";
            return;
        }
        // sin_port was left at 0, so the system picked a free port; getsockname reads it back.
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started in the body, after listen, because Serve uses the mutex, the condition variable
        // and the map, which are declared after thread_ and must exist first.
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer() {
        // Release comes first, or a thread waiting on a held page would never get back to the
        // stop_ test and join would hang. The socket is closed only after the join, as Serve still
        // polls it.
        Release();
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    // Each extra header line must end in \r\n, as the Connection line follows directly.
    void Page(const std::string& path, std::string body, std::string status = "200 OK", std::string headers = "") {
        std::lock_guard lock(mutex_);
        pages_[path] = {std::move(status), std::move(body), std::move(headers), false};
    }
    void HeldPage(const std::string& path, std::string body) {
        std::lock_guard lock(mutex_);
        pages_[path] = {"200 OK", std::move(body), "", true};
    }
    // Stays in force: a held page asked for later is answered at once.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Port() const { return port_; }
    int Requests() const { return requests_.load(); }

private:
    struct Reply {
        std::string status, body, headers;
        bool held = false;
    };
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms limit lets an idle loop look at stop_ again.
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Counted before the answer, so a test can see that a request for a held page has
            // arrived.
            ++requests_;
            Answer(c);
            close(c);
        }
    }
    void Answer(int c) {
        std::string request;
        char buf[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t sp = request.find(' ', 4);
        // "GET /a HTTP/1.1" has its second space at 6, which gives the path "/a"; a query string
        // stays part of the key.
        std::string path = request.substr(4, sp == std::string::npos ? std::string::npos : sp - 4);  // after "GET "
        Reply page{"404 Not Found", "not found", "", false};
        {
            std::unique_lock lock(mutex_);
            if (auto it = pages_.find(path); it != pages_.end()) page = it->second;
            if (page.held) cv_.wait(lock, [this] { return released_; });
        }
        std::string reply = "HTTP/1.1 " + page.status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                            std::to_string(page.body.size()) + "\r\n" + page.headers + "Connection: close\r\n\r\n" +
                            page.body;
        // MSG_NOSIGNAL: the client may have gone away already.
        send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::map<std::string, Reply> pages_;
};

}  // namespace pelmora::testing
