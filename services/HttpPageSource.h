#pragma once
// The HTTP client (platform/net, libcurl) as the page source of the version checks. Header-only
// on purpose: the game library does not link the HTTP client, the program that installs this
// source does (link `pelmora_net`). Call InstallHttpPageSource() once at start-up and
// SetPageSource({}) before the program ends, which stops the transfers still running.
#include <memory>
#include <string>

#include "platform/net/HttpClient.h"
#include "services/PageSource.h"

namespace pelmora {

class HttpPageFetch final : public PageFetch {
public:
    explicit HttpPageFetch(HttpRequest request) : request_(std::move(request)) {}
    bool IsDone() const override { return request_.IsDone(); }
    bool Succeeded() const override { return request_.Succeeded(); }
    std::string Text() const override { return request_.Text(); }
    std::string Error() const override {
        if (!request_.IsDone() || request_.Succeeded()) return {};
        std::string e = request_.Error();
        if (e.empty()) e = "HTTP status " + std::to_string(request_.StatusCode());
        return e;
    }

private:
    HttpRequest request_;
};

inline void InstallHttpPageSource(HttpOptions options = {}) {
    auto client = std::make_shared<HttpClient>(options);
    SetPageSource([client](const std::string& url) -> std::unique_ptr<PageFetch> {
        return std::make_unique<HttpPageFetch>(client->Get(url));
    });
}

}  // namespace pelmora
