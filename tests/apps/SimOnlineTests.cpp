// pelmora-sim --online as a user runs it: two device processes, a room server of its own or one
// named with --server, the summary and the exit code; the device logs it keeps with --log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/RoomServer.h"
#include "sim/LogCompare.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct SimRun {
    int code = -1;
    std::string out;
    json last;
};

SimRun Sim(const std::string& args) {
    std::string cmd = std::string(PELMORA_SIM_PATH) + " " + args + " 2>&1";
    SimRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    while (p && std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int status = p ? pclose(p) : -1;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto end = r.out.find_last_not_of('\n');
    auto start = end == std::string::npos ? std::string::npos : r.out.rfind('\n', end);
    std::string lastLine =
        end == std::string::npos ? "" : r.out.substr(start == std::string::npos ? 0 : start + 1, end + 1);
    r.last = json::parse(lastLine, nullptr, false);
    return r;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SimOnline, TwoDevicesOnItsOwnServerPlayGamesThatAgree) {
    pelmora::testing::TempDir dir;
    const std::string log = (dir / "games").string();
    SimRun r = Sim("--online 2 --seed 4 --log '" + log + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(r.last.is_object()) << r.out;
    EXPECT_EQ(r.last.value("agree", false), true) << r.out;
    EXPECT_EQ(r.last.value("settled1", 0), 2);
    EXPECT_EQ(r.last.value("settled2", 0), 2);
    // Each device's log is kept, and they are the same games seen from each side.
    std::string first = ReadAll(log + ".1"), second = ReadAll(log + ".2");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    pelmora::LogComparison cmp = pelmora::CompareDeviceLogs(first, second);
    EXPECT_TRUE(cmp.agree) << cmp.difference;
    EXPECT_EQ(cmp.games, 2);
}

TEST(SimOnline, MeetsOnANamedServer) {
    pelmora::server::RoomServer server;
    std::uint16_t port = server.Start("127.0.0.1", 0);
    SimRun r = Sim("--online 1 --seed 8 --policy random --server 127.0.0.1:" + std::to_string(port));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.last.value("agree", false), true) << r.out;
    // Both devices went through this server.
    EXPECT_GT(server.Stats().relayed.load(), 20u);
}

TEST(SimOnline, NoServerThereIsAFailureNotAHang) {
    // A port nobody listens on: the devices cannot meet, and the run says so within its deadline.
    pelmora::server::RoomServer probe;
    std::uint16_t port = probe.Start("127.0.0.1", 0);
    probe.Stop();
    SimRun r = Sim("--online 1 --deadline 6 --server 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.last.value("agree", true), false) << r.out;
}

struct BadCase {
    const char* name;
    const char* args;
};
// Shown by its name in the test list and in failures.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class SimOnlineBadOption : public ::testing::TestWithParam<BadCase> {};

TEST_P(SimOnlineBadOption, IsRefusedWithExitCode2) {
    SimRun r = Sim(GetParam().args);
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Options, SimOnlineBadOption,
                         ::testing::Values(BadCase{"NoGames", "--online 0"},
                                           BadCase{"NotANumber", "--online many"},
                                           BadCase{"ServerWithoutOnline", "--server 127.0.0.1:7350"},
                                           BadCase{"ServerNotAnAddress", "--online 1 --server 'no such:host:x'"},
                                           BadCase{"WithAScript", "--online 1 --policy script --script /dev/null"},
                                           BadCase{"WithData", "--online 1 --data /tmp"}),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
