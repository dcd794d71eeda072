/*
 * Keeps the one page source of the process and starts fetches from it; a missing source or a null
 * fetch becomes a fetch that is already done and failed, so a caller can poll the result without a
 * null check.
 */
#include "services/PageSource.h"

namespace pelmora {

namespace {

// Built on first use, so a source can be set even during static initialisation.
PageSource& Source() {
    static PageSource source;
    return source;
}

class FailedFetch final : public PageFetch {
public:
    explicit FailedFetch(std::string error) : error_(std::move(error)) {}
    bool IsDone() const override { return true; }
    bool Succeeded() const override { return false; }
    std::string Text() const override { return {}; }
    std::string Error() const override { return error_; }

private:
    std::string error_;
};

}  // namespace

void SetPageSource(PageSource source) { Source() = std::move(source); }

bool HasPageSource() { return static_cast<bool>(Source()); }

std::unique_ptr<PageFetch> FetchPage(const std::string& url) {
    if (!Source()) return std::make_unique<FailedFetch>("no page source installed");
    std::unique_ptr<PageFetch> fetch = Source()(url);
    return fetch ? std::move(fetch) : std::make_unique<FailedFetch>("the page source gave no fetch");
}

}  // namespace pelmora
