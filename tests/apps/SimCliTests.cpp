// pelmora-sim as a user runs it: options, the game log, crafted deals, scripts, determinism.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/TableFixture.h"
#include "tests/support/TempDir.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct SimRun {
    int code = -1;
    std::string out;  // stdout and stderr together
    json last;        // the last line, when it is JSON
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

SimRun Sim(const std::vector<std::string>& args) {
    std::string cmd = PELMORA_SIM_PATH;
    for (auto& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    SimRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto end = r.out.find_last_not_of('\n');
    auto start = r.out.rfind('\n', end);
    std::string lastLine = r.out.substr(start == std::string::npos ? 0 : start + 1, end + 1);
    r.last = json::parse(lastLine, nullptr, false);
    return r;
}

std::vector<json> ReadLog(const fs::path& p) {
    std::vector<json> out;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));
    return out;
}

using pelmora::testing::TempDir;

}  // namespace

TEST(SimCli, BadOptionsAreRefusedWithAMessageAndCodeTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--games", "0"},
        {"--games", "many"},
        {"--seed", "-1"},
        {"--policy", "clever"},
        {"--policy", "script"},            // needs --script
        {"--script", "/no/such/file", "--policy", "script"},
        {"--deal", "1:2:3:"},              // not 50 ids
        {"--frame-time", "0"},
        {"--frame-time", "abc"},
        {"--clock", "sometimes"},
        {"--wat"},
        {"--games"},
    };
    for (auto& args : bad) {
        SimRun r = Sim(args);
        EXPECT_EQ(r.code, 2) << args[0] << ": " << r.out;
        EXPECT_NE(r.out.find("pelmora-sim: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos);
    }
    std::string twice = "1:1:";  // 50 ids, one of them twice
    for (int id = 2; id < 50; ++id) twice += std::to_string(id) + ":";
    SimRun r = Sim({"--deal", twice});
    EXPECT_EQ(r.code, 2) << r.out;
}

TEST(SimCli, SummaryAndGameLogCarryEveryField) {
    TempDir dir;
    fs::path log = dir.Path() / "games.jsonl";
    SimRun r = Sim({"--games", "5", "--seed", "3", "--log", log.string(), "--verbose"});
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* k : {"games", "wins1", "wins2", "unpaid", "gp1", "gp2", "frames", "steps", "wall_s", "games_per_s"})
        EXPECT_TRUE(r.last.contains(k)) << k;
    EXPECT_EQ(r.last["games"], 5);
    EXPECT_EQ(r.last["wins1"].get<int>() + r.last["wins2"].get<int>() + r.last["unpaid"].get<int>(), 5);
    EXPECT_NE(r.out.find("game 5:"), std::string::npos);

    auto events = ReadLog(log);
    std::map<std::string, int> kinds;
    int gp1 = -1, gp2 = -1;
    for (auto& e : events) {
        ++kinds[e["ev"]];
        if (e["ev"] == "deal") {
            EXPECT_EQ(e["table"].size(), 50u);
            for (const char* k : {"game", "first", "shake1", "shake2", "gp1", "gp2"}) EXPECT_TRUE(e.contains(k)) << k;
            if (gp1 >= 0) {
                EXPECT_EQ(e["gp1"], gp1) << "each deal starts from the points the settlement left";
                EXPECT_EQ(e["gp2"], gp2);
            }
        }
        if (e["ev"] == "settle") {
            for (const char* k : {"game", "side", "reason", "score1", "score2", "go1", "go2", "shake1", "shake2", "buck1",
                                  "buck2", "amount", "paid", "gp1_before", "gp2_before", "gp1", "gp2", "text", "piles",
                                  "floor", "hand1", "hand2", "deck"})
                EXPECT_TRUE(e.contains(k)) << k;
            std::set<int> all;
            for (auto side : {"0", "1"})
                for (auto& row : e["piles"][side])
                    for (auto& id : row) all.insert(id.get<int>());
            for (const char* k : {"floor", "hand1", "hand2", "deck"})
                for (auto& id : e[k]) all.insert(id.get<int>());
            EXPECT_EQ(all.size(), 50u) << "every card is in exactly one place at the settlement";
            EXPECT_EQ(e["gp1"].get<int>() + e["gp2"].get<int>(), e["gp1_before"].get<int>() + e["gp2_before"].get<int>());
            EXPECT_EQ(std::abs(e["gp1"].get<int>() - e["gp1_before"].get<int>()), e["paid"].get<int>());
            gp1 = e["gp1"];
            gp2 = e["gp2"];
        }
        if (e["ev"] == "play") {
            EXPECT_TRUE(e["from"] == "hand" || e["from"] == "deck");
        }
        if (e["ev"] == "capture") {
            for (auto& c : e["cards"]) EXPECT_TRUE(c.contains("card") && c.contains("row"));
        }
    }
    EXPECT_EQ(kinds["deal"], 5);
    EXPECT_EQ(kinds["settle"], 5);
    EXPECT_GT(kinds["play"], 20);
    EXPECT_GT(kinds["capture"], 5);
    EXPECT_GT(kinds["score"], 10);
}

TEST(SimCli, SameSeedSameGamesDifferentSeedOthers) {
    TempDir dir;
    auto logOf = [&](const std::string& seed, const std::string& name) {
        fs::path p = dir.Path() / name;
        SimRun r = Sim({"--games", "3", "--seed", seed, "--policy", "random", "--log", p.string()});
        EXPECT_EQ(r.code, 0) << r.out;
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string a = logOf("11", "a"), b = logOf("11", "b"), c = logOf("12", "c");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// The clock that jumps over idle frames plays the same games as the one that steps through every
// frame: the same log byte for byte, the same frames of virtual time, far fewer frames stepped.
class SimClocks : public ::testing::TestWithParam<const char*> {};

TEST_P(SimClocks, JumpingOverIdleFramesPlaysTheSameGames) {
    TempDir dir;
    std::map<std::string, std::string> logs;
    std::map<std::string, json> summaries;
    for (const char* clock : {"fixed", "events"}) {
        fs::path log = dir.Path() / (std::string(clock) + ".jsonl");
        SimRun r = Sim({"--games", "200", "--seed", "11", "--policy", GetParam(), "--clock", clock, "--log", log.string()});
        ASSERT_EQ(r.code, 0) << r.out;
        std::ifstream in(log);
        logs[clock].assign(std::istreambuf_iterator<char>(in), {});
        summaries[clock] = r.last;
    }
    ASSERT_GT(logs["fixed"].size(), 100000u);
    EXPECT_TRUE(logs["fixed"] == logs["events"]) << "the game logs differ";
    EXPECT_EQ(summaries["fixed"]["frames"], summaries["events"]["frames"]);
    EXPECT_EQ(summaries["fixed"]["steps"], summaries["fixed"]["frames"]);
    EXPECT_LT(summaries["events"]["steps"].get<double>() * 5, summaries["events"]["frames"].get<double>());
    for (const char* key : {"games", "wins1", "wins2", "unpaid", "gp1", "gp2"})
        EXPECT_EQ(summaries["fixed"][key], summaries["events"][key]) << key;
}
INSTANTIATE_TEST_SUITE_P(Policies, SimClocks, ::testing::Values("rule", "random"),
                         [](const auto& p) { return std::string(p.param); });

TEST(SimCli, CraftedDealIsLaidOutAsGivenWithTheLocalHandSorted) {
    // A local hand given in descending order comes out ascending; the rest as given.
    pelmora::testing::Deal d{{0, 4, 8, 12, 16, 20, 24, 28}, {45, 41, 37, 33, 29, 25, 21, 17, 13, 9}, {}, {}};
    TempDir dir;
    fs::path log = dir.Path() / "g.jsonl";
    SimRun r = Sim({"--games", "1", "--deal", d.Text(), "--log", log.string()});
    ASSERT_EQ(r.code, 0) << r.out;
    json deal = ReadLog(log).front();
    std::vector<int> table = d.Table();
    std::vector<int> laid = deal["table"].get<std::vector<int>>();
    const int local[] = {40, 39, 38, 37, 36, 26, 25, 24, 23, 22};
    std::vector<int> hand;
    for (int pos : local) hand.push_back(laid[static_cast<std::size_t>(pos)]);
    EXPECT_EQ(hand, (std::vector<int>{9, 13, 17, 21, 25, 29, 33, 37, 41, 45}));
    for (int pos = 0; pos < 50; ++pos) {
        if (std::find(std::begin(local), std::end(local), pos) != std::end(local)) continue;
        EXPECT_EQ(laid[static_cast<std::size_t>(pos)], table[static_cast<std::size_t>(pos)]) << pos;
    }
}

TEST(SimCli, ScriptedPlayerTapsTheGivenCards) {
    // The local hand holds 1, 5, 9, ...; the script plays 9 then 1.
    pelmora::testing::Deal d{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {}, {}};
    TempDir dir;
    fs::path script = dir.Path() / "s.txt";
    std::ofstream(script) << "9, 1 ok ok";
    fs::path log = dir.Path() / "g.jsonl";
    SimRun r = Sim({"--games", "1", "--deal", d.Text(), "--policy", "script", "--script", script.string(), "--log",
                 log.string()});
    ASSERT_EQ(r.code, 0) << r.out;
    std::vector<int> mine;
    for (auto& e : ReadLog(log))
        if (e["ev"] == "play" && e["side"] == 0 && e["from"] == "hand") mine.push_back(e["card"]);
    ASSERT_GE(mine.size(), 2u);
    EXPECT_EQ(mine[0], 9);
    EXPECT_EQ(mine[1], 1);
}

TEST(SimCli, PointsPersistInTheDataDirectoryAcrossRuns) {
    TempDir dir;
    SimRun first = Sim({"--games", "2", "--seed", "4", "--data", dir.Path().string()});
    ASSERT_EQ(first.code, 0) << first.out;
    fs::path log = dir.Path() / "g.jsonl";
    SimRun second = Sim({"--games", "1", "--seed", "5", "--data", dir.Path().string(), "--log", log.string()});
    ASSERT_EQ(second.code, 0) << second.out;
    json deal = ReadLog(log).front();
    // The floors of 100 and 200 apply when the stored points are below them.
    EXPECT_EQ(deal["gp1"], std::max(100, first.last["gp1"].get<int>()));
    EXPECT_EQ(deal["gp2"], std::max(200, first.last["gp2"].get<int>()));
}

TEST(SimCli, PlayerSignsInAndTheSinglePlayerScoreIsPosted) {
    TempDir dir;
    SimRun r = Sim({"--games", "2", "--seed", "3", "--player", "Kim, \"Hana\" 김", "--data", dir.Path().string()});
    ASSERT_EQ(r.code, 0) << r.out;
    fs::path db = dir.Path() / "gameservices.sqlite";
    ASSERT_TRUE(fs::exists(db));
    // The real sqlite3 client reads what the game wrote.
    std::string cmd = "sqlite3 " + Quote(db.string()) +
                      " 'PRAGMA integrity_check; SELECT user_name FROM players; SELECT count(*) FROM leaderboard_scores;'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 512> buf;
    while (std::fgets(buf.data(), buf.size(), p)) out += buf.data();
    ASSERT_EQ(pclose(p), 0) << out;
    EXPECT_EQ(out, "ok\nKim, \"Hana\" 김\n1\n");
    EXPECT_EQ(Sim({"--player", ""}).code, 2);
}
