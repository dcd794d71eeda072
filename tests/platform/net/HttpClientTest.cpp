// The HTTP client against a small HTTP server that the test runs on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/TinyHttpServer.h"
#include "platform/net/HttpClient.h"

namespace pelmora {
namespace {

using namespace std::chrono_literals;

// Drives HttpClient against TestPages, a local server that the tests needing one start afresh. Get
// hands back an HttpRequest handle, and the tests usually poll it with WaitDone before they look
// at success, status, text and error. The parameterised suites cover page results and refused
// URLs, while the single tests cover pending requests, a refused port, redirects, the size limit
// and a client destroyed during a transfer. Where it matters that nothing more was sent, the
// server's own count is the evidence.
const std::string kStorePage =
    "<html><body><div itemprop=\"softwareVersion\">         1.2.3  </div></body></html>";
const std::string kPlainPage = "<html><body>no version here</body></html>";

// /store, /plain, /missing (404), /big (2 KiB), /to-ftp (a redirect to ftp), /slow (answers once
// Release() is called).
struct TestPages : pelmora::testing::TinyHttpServer {
    TestPages() {
        Page("/store", kStorePage);
        Page("/plain", kPlainPage);
        Page("/big", std::string(2048, 'b'));
        // The extra header is passed as a raw line, so it carries its own CRLF.
        Page("/to-ftp", "", "302 Found", "Location: ftp://127.0.0.1/file\r\n");
        HeldPage("/slow", "finally");
    }
    // Forwards the server's request count, so a test that expects 1 is counting requests.
    int Connections() const { return Requests(); }
};

// Polls the handle the way the frame loop does; gives up only if the request hangs
// far past its own timeouts.
bool WaitDone(const HttpRequest& r) {
    // 12000 sleeps of 5 ms bound the wait at about 60 seconds. A finished request returns without
    // sleeping, and the last IsDone() also counts one that finished during the final sleep.
    for (int i = 0; i < 12000 && !r.IsDone(); ++i) std::this_thread::sleep_for(5ms);
    return r.IsDone();
}

struct PageCase {
    const char* label;
    const char* path;
    bool succeeded;
    long status;
    std::string text;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in its output.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << "{path " << c.path << ", expect " << (c.succeeded ? "success" : "failure") << ", status " << c.status
        << ", text " << ::testing::PrintToString(c.text) << "}";
}

// Generic, so it names the cases of both PageCase and SchemeCase. GoogleTest needs these names to
// be unique within a suite and made of letters and digits.
auto Label = [](const auto& p) { return std::string(p.param.label); };

class HttpPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(HttpPage, FetchesThePageOrReportsTheHttpError) {
    const PageCase& c = GetParam();
    TestPages server;
    HttpClient client;
    HttpRequest r = client.Get(server.Url(c.path));
    ASSERT_TRUE(WaitDone(r));
    EXPECT_EQ(r.Succeeded(), c.succeeded) << r.Error();
    EXPECT_EQ(r.StatusCode(), c.status);
    EXPECT_EQ(r.Text(), c.text);
    // The error text is empty exactly when the request succeeded. The 404 case therefore has an
    // error and still keeps its body, "not found", in Text().
    EXPECT_EQ(r.Error().empty(), c.succeeded);
    EXPECT_EQ(r.Url(), server.Url(c.path));
}

INSTANTIATE_TEST_SUITE_P(Net, HttpPage,
                         ::testing::Values(PageCase{"StorePage", "/store", true, 200, kStorePage},
                                           PageCase{"PlainPage", "/plain", true, 200, kPlainPage},
                                           PageCase{"Missing", "/missing", false, 404, "not found"}),
                         Label);

TEST(HttpClientTest, RequestsRunOnAWorkerWhileTheCallerPolls) {
    TestPages server;
    HttpClient client;
    HttpRequest slow = client.Get(server.Url("/slow"));
    HttpRequest fast = client.Get(server.Url("/plain"));  // queued behind /slow at the server
    // This cannot race with the answer, because /slow is held until Release() below. A pending
    // handle reads as not succeeded, with empty text and error.
    EXPECT_FALSE(slow.IsDone()) << "the server has not answered yet";
    EXPECT_EQ(slow.Text(), "");
    EXPECT_EQ(slow.Error(), "");
    EXPECT_FALSE(slow.Succeeded());
    // Must come before the waits: until then /slow has no answer to finish with.
    server.Release();
    ASSERT_TRUE(WaitDone(slow));
    ASSERT_TRUE(WaitDone(fast));
    EXPECT_TRUE(slow.Succeeded());
    EXPECT_EQ(slow.Text(), "finally");
    EXPECT_EQ(fast.Text(), kPlainPage);
}

TEST(HttpClientTest, RefusedPortFails) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one and getsockname reads it back
    // for the URL.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);  // bound once, nobody listens there now

    HttpClient client;
    HttpRequest r = client.Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/store");
    ASSERT_TRUE(WaitDone(r));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(r.Error().empty());
    // No HTTP answer arrived, so there is no status to report and it stays 0.
    EXPECT_EQ(r.StatusCode(), 0);
    EXPECT_EQ(r.Text(), "");
}

struct SchemeCase {
    const char* label;
    std::string url;  // "PORT" stands for the test server's port
};

void PrintTo(const SchemeCase& c, std::ostream* os) { *os << "{url " << ::testing::PrintToString(c.url) << "}"; }

class RefusedScheme : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(RefusedScheme, IsRefusedAtOnceWithoutAConnection) {
    TestPages server;
    HttpClient client;
    std::string url = GetParam().url;
    // Only URLs that contain the four letters PORT are changed; the others go to Get as written.
    if (auto at = url.find("PORT"); at != std::string::npos) url.replace(at, 4, std::to_string(server.Port()));
    HttpRequest r = client.Get(url);
    // Checked without WaitDone on purpose: Get itself has to finish a refused request before it
    // returns.
    EXPECT_TRUE(r.IsDone()) << "refused at once";
    EXPECT_FALSE(r.Succeeded());
    EXPECT_FALSE(r.Error().empty());
    EXPECT_EQ(r.Text(), "");
    // Proof that nothing was sent: the next connection the server sees is this page's.
    HttpRequest after = client.Get(server.Url("/plain"));
    ASSERT_TRUE(WaitDone(after));
    EXPECT_EQ(server.Connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(Net, RefusedScheme,
                         ::testing::Values(SchemeCase{"Ftp", "ftp://127.0.0.1:PORT/store"},
                                           SchemeCase{"File", "file:///etc/passwd"},
                                           SchemeCase{"Gopher", "gopher://127.0.0.1:PORT/"},
                                           SchemeCase{"NotAUrl", "not a url"}, SchemeCase{"Empty", ""}),
                         Label);

TEST(HttpClientTest, RedirectToAnotherSchemeIsNotFollowed) {
    TestPages server;
    HttpClient client;
    HttpRequest r = client.Get(server.Url("/to-ftp"));
    ASSERT_TRUE(WaitDone(r));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(server.Connections(), 1) << "only the redirecting page was asked for";
}

TEST(HttpClientTest, SchemeInCapitalsIsFetched) {
    TestPages server;
    HttpClient client;
    // URL schemes are case-insensitive, so the check that refuses other schemes must still let
    // HTTP through.
    HttpRequest upper = client.Get("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/plain");
    ASSERT_TRUE(WaitDone(upper));
    EXPECT_TRUE(upper.Succeeded()) << upper.Error();
}

TEST(HttpClientTest, PageLongerThanTheLimitFails) {
    TestPages server;
    HttpOptions options;
    // /big sends 2048 bytes, twice this limit.
    options.maxBytes = 1024;
    HttpClient client(options);
    HttpRequest r = client.Get(server.Url("/big"));
    ASSERT_TRUE(WaitDone(r));
    EXPECT_FALSE(r.Succeeded());
    EXPECT_NE(r.Error().find("larger than"), std::string::npos) << r.Error();
}

TEST(HttpClientTest, ClientGoneStopsTheTransferAndTheHandleStaysUsable) {
    TestPages server;
    // A handle that never had a request counts as done but not succeeded, so a loop polling it
    // ends at once.
    HttpRequest r;
    EXPECT_TRUE(r.IsDone()) << "an empty handle";
    EXPECT_FALSE(r.Succeeded());
    {
        // The client lives only in this block, while the server and the handle outlive it. /slow
        // is never released here, so the request can end only by being cancelled, and the result
        // must stay readable after the client is gone.
        HttpClient client;
        r = client.Get(server.Url("/slow"));
        EXPECT_FALSE(r.IsDone());
    }
    EXPECT_TRUE(r.IsDone()) << "the client waits for its workers";
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.Error(), "cancelled");
}

}  // namespace
}  // namespace pelmora
