#pragma once
// HTTP GET of a text page. Get() returns at once; the transfer runs on a worker thread
// and the frame loop polls the handle once per frame until IsDone().
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pelmora {

struct HttpStop;

class HttpRequest {
public:
    HttpRequest() = default;  // an empty handle: done, failed with "no request"

    bool IsDone() const;
    // Done, the page arrived in full and the server answered 2xx.
    bool Succeeded() const;
    // The page body once done (also for a non-2xx answer); empty before.
    std::string Text() const;
    // Why the request failed; empty while running and on success.
    std::string Error() const;
    // The HTTP status of the answer; 0 without one.
    long StatusCode() const;
    std::string Url() const;

    struct State;  // shared with the worker thread

private:
    friend class HttpClient;
    std::shared_ptr<State> state_;
};

struct HttpOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
    std::size_t maxBytes = 16u * 1024 * 1024;  // a longer page fails
    long maxRedirects = 5;
};

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});
    // Transfers still running are stopped (they fail with "cancelled"); waits for the
    // worker threads. Handles stay valid after the client is gone.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Only http and https addresses are fetched; anything else fails at once (the
    // handle is already done when Get returns). Redirects stay on http/https.
    HttpRequest Get(const std::string& url);

private:
    struct Worker;
    void Reap();

    HttpOptions options_;
    std::shared_ptr<HttpStop> stop_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace pelmora
