/*
 * Fetches pages over HTTP with libcurl, one thread per transfer. Get checks the URL's scheme and
 * starts Run, which gathers the answer in a Transfer and hands the outcome to Finish. Finish fills
 * the State shared with the caller's handle and then sets done, so the accessors look at done
 * before they take the lock and read. The client and its workers share one HttpStop, through which
 * the destructor cancels running transfers.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace pelmora {

// Held by shared pointer in the client and in running transfers; once set, the flag is not reset.
struct HttpStop {
    std::atomic<bool> stopping{false};
};

// The handle and the worker both own it, so a result outlives the client and a dropped handle does
// not disturb a running transfer.
struct HttpRequest::State {
    mutable std::mutex mutex;
    std::atomic<bool> done{false};
    std::string url;
    std::string body;
    std::string error;
    long status = 0;
    bool succeeded = false;
};

// An empty handle counts as done, so a polling loop ends on it. The acquire load pairs with the
// release store in Finish.
bool HttpRequest::IsDone() const { return !state_ || state_->done.load(std::memory_order_acquire); }

bool HttpRequest::Succeeded() const {
    if (!state_ || !IsDone()) return false;
    std::lock_guard lock(state_->mutex);
    return state_->succeeded;
}

std::string HttpRequest::Text() const {
    if (!state_ || !IsDone()) return {};
    std::lock_guard lock(state_->mutex);
    return state_->body;
}

std::string HttpRequest::Error() const {
    if (!state_) return "no request";
    if (!IsDone()) return {};
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

long HttpRequest::StatusCode() const {
    if (!IsDone() || !state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

std::string HttpRequest::Url() const {
    if (!state_) return {};
    std::lock_guard lock(state_->mutex);
    return state_->url;
}

namespace {

void GlobalInit() {
    // curl_global_init is not thread-safe on every build: run it once, before any worker.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The scheme of a well-formed URL in lower case; empty when the text is no URL.
std::string SchemeOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return {};
    std::string scheme;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
            scheme = part;
            curl_free(part);
        }
    }
    curl_url_cleanup(u);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    std::shared_ptr<HttpStop> stop;
};

std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    // Checked before the append, so body stays within maxBytes: with a limit of 10 and 8 bytes
    // held, a block of 2 is taken and a block of 3 stops the transfer.
    if (t->body.size() + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // aborts the transfer
    }
    t->body.append(data, n);
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A nonzero result makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK, which Run reports
    // as "cancelled".
    return t->stop->stopping.load() ? 1 : 0;
}

// Publishes a result. The fields must be complete before done is set, because a poller may read
// them as soon as it sees the flag.
void Finish(HttpRequest::State& state, std::string body, long status, bool ok, std::string error) {
    {
        std::lock_guard lock(state.mutex);
        state.body = std::move(body);
        state.status = status;
        state.succeeded = ok;
        state.error = std::move(error);
    }
    state.done.store(true, std::memory_order_release);
}

void Run(const HttpOptions& options, std::shared_ptr<HttpRequest::State> state, std::shared_ptr<HttpStop> stop) {
    CURL* curl = curl_easy_init();
    if (!curl) return Finish(*state, {}, 0, false, "cannot start an HTTP transfer");
    Transfer t;
    t.maxBytes = options.maxBytes;
    t.stop = std::move(stop);
    char errbuf[CURL_ERROR_SIZE] = {};
    std::string url;
    {
        std::lock_guard lock(state->mutex);
        url = state->url;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // worker threads must not get SIGALRM
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // whatever the build decodes
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pelmora");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Curl leaves the progress callback uncalled unless this is 0, and cancelling depends on that
    // callback.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Must come before the cleanup frees the handle. Status stays 0 when no answer arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (rc != CURLE_OK) {
        std::string error;
        // Tested first because an oversized page reaches rc as a plain write error, which would
        // hide the real cause.
        if (t.tooLarge) error = "page larger than " + std::to_string(options.maxBytes) + " bytes";
        else if (rc == CURLE_ABORTED_BY_CALLBACK) error = "cancelled";
        else error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        // The part that did arrive is kept, so Text() can be non-empty although the request
        // failed.
        return Finish(*state, std::move(t.body), status, false, std::move(error));
    }
    bool ok = status >= 200 && status < 300;
    Finish(*state, std::move(t.body), status, ok, ok ? std::string() : "HTTP " + std::to_string(status));
}

}  // namespace

struct HttpClient::Worker {
    std::shared_ptr<HttpRequest::State> state;
    std::thread thread;
};

HttpClient::HttpClient(HttpOptions options) : options_(options), stop_(std::make_shared<HttpStop>()) { GlobalInit(); }

HttpClient::~HttpClient() {
    stop_->stopping.store(true);
    // The flag is set before the first join, so the transfers wind down together rather than one
    // after another.
    for (auto& w : workers_) {
        if (w->thread.joinable()) w->thread.join();
    }
}

// Joins finished workers before dropping them, since destroying a joinable std::thread ends the
// program. Get calls it, so a finished thread waits for the next Get or the destructor.
void HttpClient::Reap() {
    std::erase_if(workers_, [](const std::unique_ptr<Worker>& w) {
        if (!w->state->done.load(std::memory_order_acquire)) return false;
        if (w->thread.joinable()) w->thread.join();  // the worker is past its last step
        return true;
    });
}

// Uses workers_ without a lock, so calls on one client must not overlap.
HttpRequest HttpClient::Get(const std::string& url) {
    Reap();
    HttpRequest request;
    request.state_ = std::make_shared<HttpRequest::State>();
    request.state_->url = url;
    std::string scheme = SchemeOf(url);
    if (scheme.empty()) {
        Finish(*request.state_, {}, 0, false, "not a URL: " + url);
        return request;
    }
    if (scheme != "http" && scheme != "https") {
        Finish(*request.state_, {}, 0, false, "unsupported URL scheme: " + scheme);
        return request;
    }
    auto worker = std::make_unique<Worker>();
    worker->state = request.state_;
    // std::thread copies its arguments, so Run works on its own options and shared pointers and
    // does not touch the client.
    worker->thread = std::thread(Run, options_, request.state_, stop_);
    workers_.push_back(std::move(worker));
    return request;
}

}  // namespace pelmora
