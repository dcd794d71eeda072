// Two devices (pelmora-sim --device, real processes) meet on a real room server on 127.0.0.1 and
// play: whole games whose logs agree move by move, a peer that leaves at each moment of a game,
// and a connection cut under a running game, restored within the grace or not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/RoomServer.h"
#include "sim/OnlineRun.h"
#include "tests/platform/rooms/CutProxy.h"

namespace pelmora {
namespace {

using nlohmann::json;

class OnlineGame : public ::testing::Test {
protected:
    void StartServer() { port_ = server_.Start("127.0.0.1", 0); }
    OnlineRunOptions Run(int games, std::uint64_t seed) {
        OnlineRunOptions o;
        o.exe = PELMORA_SIM_PATH;
        o.server = "127.0.0.1:" + std::to_string(port_);
        o.games = games;
        o.seed = seed;
        o.deadlineSeconds = 120;  // generous: a loaded machine; the games take seconds
        return o;
    }
    static json Summary(const OnlineRunResult& r, int device) {
        json j = json::parse(r.summary[device - 1], nullptr, false);
        return j.is_object() ? j : json::object();
    }
    static std::string Problems(const OnlineRunResult& r) {
        std::string all;
        for (auto& p : r.problems) all += p + "\n";
        return all + r.difference;
    }
    server::RoomServer server_;
    std::uint16_t port_ = 0;
};

TEST_F(OnlineGame, WholeGamesAgreeMoveByMoveOnBothDevices) {
    StartServer();
    OnlineRunResult r = RunOnline(Run(3, 5));
    EXPECT_TRUE(r.problems.empty()) << Problems(r);
    EXPECT_TRUE(r.agree) << Problems(r);
    EXPECT_EQ(r.settled[0], 3);
    EXPECT_EQ(r.settled[1], 3);
    EXPECT_GT(r.events, 60u);  // deals, plays, captures and scores, not only the settlements
    EXPECT_EQ(r.ExitCode(), 0);
}

// Seeds whose games once came out differently on the two devices.
struct AgreeCase {
    const char* name;
    int games;
    std::uint64_t seed;
};
// Shown by its name in the test list and in failures.
void PrintTo(const AgreeCase& c, std::ostream* os) { *os << c.name; }


const AgreeCase kAgreeCases[] = {
    {"ASweepWhileTheSeptemberQuestionIsOpen", 2, 40},   // game 2: the asked side missed the sweep
    {"ASweepWhileTheSeptemberQuestionIsOpenLater", 3, 4},
    {"AStopThatOvertakesTheLastMove", 3, 5},  // game 3: the Stop came before the capture was in
};

class OnlineGameAgrees : public OnlineGame, public ::testing::WithParamInterface<AgreeCase> {};

TEST_P(OnlineGameAgrees, OnBothDevicesAndEachGameIsSettledOnce) {
    const AgreeCase& c = GetParam();
    StartServer();
    OnlineRunResult r = RunOnline(Run(c.games, c.seed));
    EXPECT_TRUE(r.problems.empty()) << Problems(r);
    EXPECT_TRUE(r.agree) << Problems(r);
    EXPECT_EQ(r.settled[0], c.games);
    EXPECT_EQ(r.settled[1], c.games);
}

INSTANTIATE_TEST_SUITE_P(Seeds, OnlineGameAgrees, ::testing::ValuesIn(kAgreeCases),
                         [](const ::testing::TestParamInfo<AgreeCase>& p) { return std::string(p.param.name); });

TEST_F(OnlineGame, TheSameSeedPlaysTheSameGames) {
    StartServer();
    OnlineRunResult a = RunOnline(Run(2, 11));
    OnlineRunResult b = RunOnline(Run(2, 11));
    ASSERT_TRUE(a.agree && b.agree) << Problems(a) << Problems(b);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.summary[0], b.summary[0]);
}

struct LeaveCase {
    const char* name;
    const char* moment;
    bool bothMayLeave;  // the moment comes to either device (whoever is asked Go first)
};
// Shown by its name in the test list and in failures.
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }


class PeerLeaves : public OnlineGame, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PeerLeaves, TheOtherDeviceIsBackInTheWaitingRoom) {
    StartServer();
    const LeaveCase& c = GetParam();
    OnlineRunOptions o = Run(5, 3);
    o.wholeRun = false;
    o.extra[0] = {"--until-wait"};
    if (c.bothMayLeave) o.extra[0].insert(o.extra[0].end(), {"--leave-at", c.moment});
    o.extra[1] = {"--until-wait", "--leave-at", c.moment};
    OnlineRunResult r = RunOnline(o);
    ASSERT_TRUE(r.problems.empty()) << Problems(r);
    json d1 = Summary(r, 1), d2 = Summary(r, 2);
    bool firstLeft = d1.value("left", false), secondLeft = d2.value("left", false);
    ASSERT_NE(firstLeft, secondLeft) << r.summary[0] << "\n" << r.summary[1];
    json survivor = firstLeft ? d2 : d1;
    EXPECT_TRUE(survivor.value("back_in_wait", false)) << survivor.dump();
    EXPECT_FALSE(survivor.value("timed_out", true)) << survivor.dump();
    // What both saw before the leave is the same game.
    EXPECT_TRUE(r.agree) << Problems(r);
}

INSTANTIATE_TEST_SUITE_P(AtEachMoment, PeerLeaves,
                         ::testing::Values(LeaveCase{"DuringTheHandshake", "handshake", false},
                                           LeaveCase{"MidMove", "move", false},
                                           LeaveCase{"DuringTheGoWait", "go", true},
                                           LeaveCase{"AfterTheStop", "stop", false}),
                         [](const auto& c) { return std::string(c.param.name); });

// Waits for the proxy to see the client try again (refused while cut), with a generous deadline.
bool SeesRetry(const testing::CutProxy& proxy, int refusedBefore) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (proxy.Refused() <= refusedBefore) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A call written into the connection just before the cut (a "RestartRPC", a "PutXyRPC") must not
// be lost: the server's "resumed" says how many of the client's messages it took, and the client
// writes the rest again. Without that, about one run in three here waited for a lost call.
TEST_F(OnlineGame, ACutRestoredWithinTheGraceGoesOnUnnoticed) {
    StartServer();
    testing::CutProxy proxy(port_);
    OnlineRunOptions o = Run(3, 9);
    o.server2 = proxy.Address();
    // For a look at a failure: PELMORA_DEVICE_LOG=1 or 2 (that device's debug log on stderr),
    // PELMORA_KEEP_LOGS=FILE (the two game logs kept as FILE.1 and FILE.2).
    if (const char* d = std::getenv("PELMORA_DEVICE_LOG")) o.extra[std::atoi(d) == 2 ? 1 : 0] = {"--debug-log"};
    if (const char* keep = std::getenv("PELMORA_KEEP_LOGS")) o.logFile = keep;
    bool cut = false, retried = false;
    o.onLine = [&](int device, const std::string& line) {
        if (device != 2 || line != "settled 1" || cut) return;
        cut = true;
        int refused = proxy.Refused();
        proxy.Cut();
        retried = SeesRetry(proxy, refused);
        proxy.Restore();
    };
    OnlineRunResult r = RunOnline(o);
    EXPECT_TRUE(cut);
    EXPECT_TRUE(retried) << "the cut device never tried to come back";
    EXPECT_TRUE(r.problems.empty()) << Problems(r);
    EXPECT_TRUE(r.agree) << Problems(r);
    EXPECT_EQ(r.settled[0], 3);
    EXPECT_EQ(r.settled[1], 3);
    EXPECT_GE(proxy.Accepted(), 2);  // it came back through the proxy
}

TEST_F(OnlineGame, PastTheGraceThePeerIsGone) {
    server::ServerOptions options;
    options.hub.grace = std::chrono::milliseconds(1000);
    server::RoomServer shortGrace(options);
    port_ = shortGrace.Start("127.0.0.1", 0);
    testing::CutProxy proxy(port_);
    OnlineRunOptions o = Run(5, 9);
    o.server2 = proxy.Address();
    o.wholeRun = false;
    o.extra[0] = {"--until-wait"};
    o.extra[1] = {"--until-wait"};
    bool cut = false;
    o.onLine = [&](int device, const std::string& line) {
        if (device == 2 && line == "settled 1" && !cut) {
            cut = true;
            proxy.Cut();
        }
        // The device left connected is back in the waiting room: the cut one may come back now
        // and find its seat given up.
        if (device == 1 && line == "waiting") proxy.Restore();
    };
    OnlineRunResult r = RunOnline(o);
    proxy.Restore();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(r.problems.empty()) << Problems(r);
    EXPECT_TRUE(Summary(r, 1).value("back_in_wait", false)) << r.summary[0];
    EXPECT_TRUE(Summary(r, 2).value("back_in_wait", false)) << r.summary[1];
    EXPECT_TRUE(r.agree) << Problems(r);
}

}  // namespace
}  // namespace pelmora
