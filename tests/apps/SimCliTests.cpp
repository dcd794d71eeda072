// pelmora-sim as a user runs it: options, the game log, crafted deals, scripts, determinism, and
// what it says and how it exits on bad input and on storage that fails.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/prefs/FilePreferenceStore.h"
#include "tests/support/TableFixture.h"
#include "tests/support/TempDir.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs the simulator binary as a child process and checks its exit code, its two output streams
// and the files it leaves behind. Sim() performs a run and returns a SimRun, whose parsed last
// line is the summary; ReadLog() turns a game log into JSON events that tests walk in order. Two
// parameterized fixtures, one for bad input and one for failing storage, store a preferences file
// first, let the run go wrong, then reopen that file to see what survived. Tests that need files
// work in a temporary directory of their own.
struct SimRun {
    int code = -1;
    std::string out;  // stdout
    std::string err;  // stderr
    json last;        // the last line of stdout, when it is JSON
};

// Makes one shell word of any text, since popen hands the command to a shell. Inside single quotes
// only the quote itself is special, so it closes the string, adds an escaped quote and reopens:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every argument goes through Quote, so spaces, quotes and empty strings reach the program as
// given. popen reads only one stream, so stderr goes to a file that is read once the process has
// ended.
SimRun Sim(const std::vector<std::string>& args) {
    pelmora::testing::TempDir errDir;
    const fs::path errFile = errDir / "stderr";
    std::string cmd = PELMORA_SIM_PATH;
    for (auto& a : args) cmd += " " + Quote(a);
    cmd += " 2>" + Quote(errFile.string());
    SimRun r;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), buf.size(), p)) r.out += buf.data();
    int status = pclose(p);
    // A command that did not exit normally gets -1, which matches none of the codes the tests
    // expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadAll(errFile);
    // Trailing newlines are skipped first, so the search for the previous newline finds the start
    // of the last line that has text. With "a\nb\n" end is 3 and wait for start is 1, so the line
    // begins at b.
    auto end = r.out.find_last_not_of('\n');
    auto start = r.out.rfind('\n', end);
    std::string lastLine = end == std::string::npos ? "" : r.out.substr(start == std::string::npos ? 0 : start + 1, end + 1);
    // With exceptions turned off, text that is not JSON gives a discarded value. Runs without a
    // summary therefore still return normally, and is_object() on the result is false.
    r.last = json::parse(lastLine, nullptr, false);
    return r;
}

// What a failed run printed, for the failure message.
std::ostream& operator<<(std::ostream& os, const SimRun& r) {
    return os << "exit " << r.code << "\nstderr: " << r.err.substr(0, 2000) << "\nstdout: " << r.out.substr(0, 2000);
}

// One JSON value per line, in file order. Parsing throws here, unlike in Sim(), so a broken or cut
// line fails the test that reads the log.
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
    // Both the program's own prefix and the usage text must be on stderr, so an exit code of 2
    // from some other cause would not pass.
    for (auto& args : bad) {
        SimRun r = Sim(args);
        EXPECT_EQ(r.code, 2) << args[0] << ": " << r;
        EXPECT_NE(r.err.find("pelmora-sim: "), std::string::npos) << r;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r;
    }
    // The loop adds 2 to 49, which is 48 ids after the two 1s. The count of 50 is right and each
    // id is in range, so only the repeated 1, with 0 left out, is there to be refused.
    std::string twice = "1:1:";  // 50 ids, one of them twice
    for (int id = 2; id < 50; ++id) twice += std::to_string(id) + ":";
    SimRun r = Sim({"--deal", twice});
    EXPECT_EQ(r.code, 2) << r;
}

TEST(SimCli, SummaryAndGameLogCarryEveryField) {
    TempDir dir;
    fs::path log = dir.Path() / "games.jsonl";
    SimRun r = Sim({"--games", "5", "--seed", "3", "--log", log.string(), "--verbose"});
    ASSERT_EQ(r.code, 0) << r;
    for (const char* k : {"games", "wins1", "wins2", "unpaid", "gp1", "gp2", "frames", "steps", "wall_s", "games_per_s"})
        EXPECT_TRUE(r.last.contains(k)) << k;
    EXPECT_EQ(r.last["games"], 5);
    // Each game must land in exactly one of the three counters, so they add up to the five games
    // asked for.
    EXPECT_EQ(r.last["wins1"].get<int>() + r.last["wins2"].get<int>() + r.last["unpaid"].get<int>(), 5);
    EXPECT_NE(r.out.find("game 5:"), std::string::npos);

    auto events = ReadLog(log);
    std::map<std::string, int> kinds;
    // -1 means no settlement has been read yet, so the first deal has nothing to be compared with.
    // Later deals are checked against the values stored at the settlement before them, which
    // relies on reading events in log order.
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
            // Collects the ids from both sides' capture piles, the floor, the hands and the deck.
            // A set ignores repeats, so a card missing from all of these places leaves it below
            // 50.
            std::set<int> all;
            for (auto side : {"0", "1"})
                for (auto& row : e["piles"][side])
                    for (auto& id : row) all.insert(id.get<int>());
            for (const char* k : {"floor", "hand1", "hand2", "deck"})
                for (auto& id : e[k]) all.insert(id.get<int>());
            EXPECT_EQ(all.size(), 50u) << "every card is in exactly one place at the settlement";
            // Points only move between the two sides: the sum stays the same and the change equals
            // the amount paid. From 100 and 200 with 30 paid to the first side, the result is 130
            // and 170, and the sum stays 300.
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
    // Lower bounds only, because the exact number of plays, captures and scores depends on how the
    // games run. Deals and settlements are exact, one each per game.
    EXPECT_GT(kinds["play"], 20);
    EXPECT_GT(kinds["capture"], 5);
    EXPECT_GT(kinds["score"], 10);
}

TEST(SimCli, SameSeedSameGamesDifferentSeedOthers) {
    TempDir dir;
    // Returns the raw bytes of the log, so the comparison covers the order and formatting of
    // events too. The exit code is checked with EXPECT because ASSERT needs a function that
    // returns void, and this lambda returns a string.
    auto logOf = [&](const std::string& seed, const std::string& name) {
        fs::path p = dir.Path() / name;
        SimRun r = Sim({"--games", "3", "--seed", seed, "--policy", "random", "--log", p.string()});
        EXPECT_EQ(r.code, 0) << r;
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Seed 11 runs twice into separate files, so the equal logs come from two processes and not
    // from one file read twice.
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
        ASSERT_EQ(r.code, 0) << r;
        std::ifstream in(log);
        logs[clock].assign(std::istreambuf_iterator<char>(in), {});
        summaries[clock] = r.last;
    }
    // Guards the comparison below: two empty or very short logs would be equal without proving
    // anything.
    ASSERT_GT(logs["fixed"].size(), 100000u);
    // Compared as a bool so that a mismatch prints the short message instead of two logs of more
    // than 100000 bytes each.
    EXPECT_TRUE(logs["fixed"] == logs["events"]) << "the game logs differ";
    EXPECT_EQ(summaries["fixed"]["frames"], summaries["events"]["frames"]);
    EXPECT_EQ(summaries["fixed"]["steps"], summaries["fixed"]["frames"]);
    // The events clock must step fewer than one frame in five: for 100000 frames of virtual time,
    // fewer than 20000 steps.
    EXPECT_LT(summaries["events"]["steps"].get<double>() * 5, summaries["events"]["frames"].get<double>());
    for (const char* key : {"games", "wins1", "wins2", "unpaid", "gp1", "gp2"})
        EXPECT_EQ(summaries["fixed"][key], summaries["events"][key]) << key;
}
// The policy becomes the end of the test name, so these strings may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Policies, SimClocks, ::testing::Values("rule", "random"),
                         [](const auto& p) { return std::string(p.param); });

TEST(SimCli, CraftedDealIsLaidOutAsGivenWithTheLocalHandSorted) {
    // A local hand given in descending order comes out ascending; the rest as given.
    pelmora::testing::Deal d{{0, 4, 8, 12, 16, 20, 24, 28}, {45, 41, 37, 33, 29, 25, 21, 17, 13, 9}, {}, {}};
    TempDir dir;
    fs::path log = dir.Path() / "g.jsonl";
    SimRun r = Sim({"--games", "1", "--deal", d.Text(), "--log", log.string()});
    ASSERT_EQ(r.code, 0) << r;
    json deal = ReadLog(log).front();
    std::vector<int> table = d.Table();
    std::vector<int> laid = deal["table"].get<std::vector<int>>();
    // Table positions of the local hand, listed from its first card to its last. They run
    // downwards, in two groups of five, so reading the table in this order gives the hand from
    // left to right.
    const int local[] = {40, 39, 38, 37, 36, 26, 25, 24, 23, 22};
    std::vector<int> hand;
    for (int pos : local) hand.push_back(laid[static_cast<std::size_t>(pos)]);
    EXPECT_EQ(hand, (std::vector<int>{9, 13, 17, 21, 25, 29, 33, 37, 41, 45}));
    // The ten hand positions were checked above. The other 40 must hold exactly the ids of the
    // crafted table, which shows that the sorting touched nothing else.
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
    // The temporary stream is destroyed at the end of this statement, so the script is written and
    // closed before the run opens it. Commas and spaces both separate tokens.
    std::ofstream(script) << "9, 1 ok ok";
    fs::path log = dir.Path() / "g.jsonl";
    SimRun r = Sim({"--games", "1", "--deal", d.Text(), "--policy", "script", "--script", script.string(), "--log",
                 log.string()});
    ASSERT_EQ(r.code, 0) << r;
    // Keeps only cards that side 0 played from its hand. Cards turned from the deck are logged as
    // plays too and would otherwise sit between the scripted ones.
    std::vector<int> mine;
    for (auto& e : ReadLog(log))
        if (e["ev"] == "play" && e["side"] == 0 && e["from"] == "hand") mine.push_back(e["card"]);
    // Stops the test here if the log has fewer than two such plays, since the lines below index
    // the vector.
    ASSERT_GE(mine.size(), 2u);
    EXPECT_EQ(mine[0], 9);
    EXPECT_EQ(mine[1], 1);
}

TEST(SimCli, PointsPersistInTheDataDirectoryAcrossRuns) {
    TempDir dir;
    SimRun first = Sim({"--games", "2", "--seed", "4", "--data", dir.Path().string()});
    ASSERT_EQ(first.code, 0) << first;
    fs::path log = dir.Path() / "g.jsonl";
    SimRun second = Sim({"--games", "1", "--seed", "5", "--data", dir.Path().string(), "--log", log.string()});
    ASSERT_EQ(second.code, 0) << second;
    // The first event is the opening deal, so its points are the ones the second run loaded,
    // before any game of its own changed them.
    json deal = ReadLog(log).front();
    // The floors of 100 and 200 apply when the stored points are below them.
    EXPECT_EQ(deal["gp1"], std::max(100, first.last["gp1"].get<int>()));
    // With 150 stored the deal shows 200; with 260 stored it shows 260.
    EXPECT_EQ(deal["gp2"], std::max(200, first.last["gp2"].get<int>()));
}

TEST(SimCli, PlayerSignsInAndTheSinglePlayerScoreIsPosted) {
    TempDir dir;
    // The name mixes a comma, double quotes, a space and non-ASCII letters, so any damage on its
    // way through the command line or into the database shows up below.
    SimRun r = Sim({"--games", "2", "--seed", "3", "--player", "Kim, \"Hana\" 김", "--data", dir.Path().string()});
    ASSERT_EQ(r.code, 0) << r;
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
    // One line per query: the integrity check's ok, the name unchanged, and a single score row
    // although two games were played.
    EXPECT_EQ(out, "ok\nKim, \"Hana\" 김\n1\n");
    EXPECT_EQ(Sim({"--player", ""}).code, 2);
}

// Bad input, refused loudly: one line on stderr naming the input and what is wrong with it (the
// input cut, never repeated in full), the exit code a script can act on, and nothing stored in
// the data directory lost.
namespace {

// One row of the table below. The name becomes part of the test name, so it must be unique and
// hold only letters, digits and underscores.
struct BadInput {
    std::string name;
    std::vector<std::string> args;  // "@" stands for the case's directory, "<deal>" for a crafted deal
    int code;
    std::vector<std::string> says;  // each in the report line on stderr, "@" as above
    int games = -1;                 // games in the summary; -1: refused before any summary
};

// GoogleTest finds this by argument type and prints the name; otherwise it would dump the raw
// bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// A text that is exactly <deal> is replaced as a whole. Otherwise each @ becomes the directory,
// and the search resumes after the inserted path, so an @ within that path is not expanded again.
std::string Expand(std::string s, const fs::path& dir) {
    static const pelmora::testing::Deal deal{{0, 4, 8, 12, 16, 20, 24, 28}, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37}, {}, {}};
    if (s == "<deal>") return deal.Text();
    for (auto at = s.find('@'); at != std::string::npos; at = s.find('@', at + dir.string().size()))
        s.replace(at, 1, dir.string());
    return s;
}

// A preferences file as a player's earlier runs left it.
void StorePrefs(const fs::path& dir) {
    pelmora::FilePreferenceStore prefs(dir / "prefs.dat");
    prefs.SetString("Marker", "kept before the run");
    // 345 differs from the floors of 100 and 200, so points that were reset cannot pass for points
    // that were kept.
    prefs.SetInt("GamePoint1", 345);
    ASSERT_TRUE(prefs.Flush());
}

// Reopens the file with a new store, so it sees what is on disk. The marker must survive every
// run; the points are compared only when the caller knows that no game changed them.
void ExpectPrefsKept(const fs::path& dir, bool unchanged) {
    pelmora::FilePreferenceStore prefs(dir / "prefs.dat");
    EXPECT_EQ(prefs.GetString("Marker"), "kept before the run");
    if (unchanged) {
        EXPECT_EQ(prefs.GetInt("GamePoint1"), 345);
    }
    EXPECT_FALSE(fs::exists(dir / "prefs.dat.corrupt"));
}

// rfind with position 0 can match only at the start of a line, so the usage text and mentions of
// the program name within a line are not counted as reports.
std::vector<std::string> ReportLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("pelmora-sim: ", 0) == 0) lines.push_back(line);
    return lines;
}

class SimBadInput : public ::testing::TestWithParam<BadInput> {
protected:
    // Builds every input file for every case, so a row can name any of them through @. The
    // directory is new for each test.
    void SetUp() override {
        fs::create_directories(dir_ / "dir");
        fs::create_directories(dir_ / "data");
        StorePrefs(dir_ / "data");
        std::ofstream(dir_ / "empty");
        std::ofstream(dir_ / "plain") << "not a directory\n";
        // Only separators: the file is not empty, yet it holds no tokens.
        std::ofstream(dir_ / "blank") << " ,\n\t, \n";
        std::ofstream(dir_ / "missing") << "9 2 ok\n";  // the crafted hand holds 9, not 2
        std::ofstream(dir_ / "long-token") << "9 " << std::string(500000, 'x') << "\n";
        // 1100000 times two bytes is 2200000, over the limit of 1 MiB, which is 1048576 bytes. The
        // tokens look like card ids, so the size is what gets refused.
        std::ofstream huge(dir_ / "huge");
        for (int i = 0; i < 1100000; ++i) huge << "1 ";
    }
    TempDir dir_;
};

// Must stay above the table: objects in one source file are initialized in order, and the table
// copies this string. With the colon added there it is 100001 bytes, the number the expected
// message gives.
const std::string kLong7(100000, '7');

// Code 2 marks input that is refused; code 1 marks the unwritable log and the refused sign-in. The
// last number tells how far the run got: left out means no summary, 0 a summary with no game, and
// 1 for the full device, where a run of three games stops after the first. In the sign-in row 4800
// more bytes means that 200 of the 5000 are shown.
const std::vector<BadInput> kBadInputs = {
    {"FrameTimeTiny", {"--frame-time", "1e-300"}, 2, {"--frame-time takes seconds from 0.001 to 0.5"}},
    {"FrameTimeTooLong", {"--frame-time", "0.75"}, 2, {"--frame-time takes seconds from 0.001 to 0.5"}},
    {"FrameTimeNotANumber", {"--frame-time", "nan"}, 2, {"--frame-time takes seconds from 0.001 to 0.5"}},
    {"ScriptEndlessDevice", {"--policy", "script", "--script", "/dev/zero"}, 2,
     {"the script '/dev/zero' is larger than 1 MiB"}},
    {"ScriptTooLarge", {"--policy", "script", "--script", "@/huge"}, 2, {"the script '@/huge' is larger than 1 MiB"}},
    {"ScriptIsADirectory", {"--policy", "script", "--script", "@/dir"}, 2, {"the script '@/dir' is a directory"}},
    {"ScriptEmpty", {"--policy", "script", "--script", "@/empty"}, 2, {"the script '@/empty' has no card ids or answers"}},
    {"ScriptBlank", {"--policy", "script", "--script", "@/blank"}, 2, {"the script '@/blank' has no card ids or answers"}},
    {"ScriptHugeToken", {"--policy", "script", "--script", "@/long-token"}, 2,
     {"the script '@/long-token': token 2 'xxxxxxxxxx", "more bytes) is not a card id"}},
    {"ScriptCardNotInTheHand",
     {"--games", "2", "--deal", "<deal>", "--policy", "script", "--script", "@/missing", "--data", "@/data"}, 2,
     {"the script '@/missing': step 2 taps card 2, which is not in the hand"}, 0},
    {"DealTooLong", {"--deal", kLong7 + ":", "--data", "@/data"}, 2,
     {"bad --deal '7777777777", "a deal text has at most 150 bytes, this one 100001"}},
    {"DealBadId", {"--deal", "1:2:x7:"}, 2, {"bad --deal '1:2:x7:': 'x7' is not a card id"}},
    {"UnknownLongOption", {"--" + std::string(100000, 'x')}, 2, {"unknown option '--xxxxxxxx", "more bytes)"}},
    {"LogInAMissingDirectory", {"--log", "@/no/such/g.jsonl"}, 2,
     {"cannot write the game log '@/no/such/g.jsonl': No such file or directory"}, 0},
    {"LogIsADirectory", {"--log", "@/dir"}, 2, {"cannot write the game log '@/dir': Is a directory"}, 0},
    {"LogOnAFullDevice", {"--games", "3", "--log", "/dev/full", "--data", "@/data"}, 1,
     {"the game log '/dev/full' could not be written: No space left on device"}, 1},
    {"DataIsAFile", {"--data", "@/plain"}, 2, {"the data directory '@/plain' is not a directory"}, 0},
    {"DataIsDevNull", {"--data", "/dev/null"}, 2, {"the data directory '/dev/null' is not a directory"}, 0},
    {"DataUnderAFile", {"--data", "@/plain/sub"}, 2, {"the data directory '@/plain/sub' cannot be used: Not a directory"}, 0},
    {"PlayerNameRefused", {"--player", std::string(5000, 'N'), "--data", "@/data"}, 1,
     {"cannot sign in as 'NNNNNNNNNN", "(4800 more bytes): "}, 0},
};

}  // namespace

TEST_P(SimBadInput, IsRefusedInOneLineWithTheRightCode) {
    const BadInput& c = GetParam();
    std::vector<std::string> args;
    bool usesData = false;
    for (const auto& a : c.args) {
        args.push_back(Expand(a, dir_.Path()));
        // Only cases that pass the prepared data directory can have touched its preferences, so
        // only they are checked at the end.
        usesData = usesData || a == "@/data";
    }
    SimRun r = Sim(args);
    EXPECT_EQ(r.code, c.code) << r;
    std::vector<std::string> lines = ReportLines(r.err);
    // Exactly one report line is allowed. The check also has to stop the test on failure, because
    // the lines below read the first element.
    ASSERT_EQ(lines.size(), 1u) << r;
    for (const auto& s : c.says) EXPECT_NE(lines[0].find(Expand(s, dir_.Path())), std::string::npos) << s << "\n" << r;
    // This bound is what proves that long input is cut: the 100001-byte deal or the 500000-byte
    // token would exceed it if repeated in full.
    EXPECT_LE(lines[0].size(), 1024u);
    EXPECT_LE(r.err.size(), 4096u) << "with the usage at most";
    if (c.games < 0) {
        EXPECT_TRUE(r.out.empty()) << r;
    } else {
        ASSERT_TRUE(r.last.is_object()) << r;
        EXPECT_EQ(r.last["games"], c.games) << r;
    }
    // The points must be unchanged only if no game was finished. The full-device case settles one
    // game, which may move them, so there only the marker is compared.
    if (usesData) ExpectPrefsKept(dir_ / "data", c.games <= 0);
}
INSTANTIATE_TEST_SUITE_P(Inputs, SimBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& p) { return p.param.name; });

// Storage that fails under the run: a full or a read-only file system, mounted for the test (as
// root, file modes would not stop a write). The run says what it could not save and exits 1;
// what was stored before stays as it was.
namespace {

struct StorageCase {
    std::string name;
    enum class Disk { Full, ReadOnly } disk;
    std::vector<std::string> args;  // "@" stands for the mounted directory
    std::string says;
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.name; }

// Mounts a small tmpfs, stores preferences on it, then makes it full or read-only. The order
// matters: the preferences must be written while the disk still accepts writes.
class SimStorage : public ::testing::TestWithParam<StorageCase> {
protected:
    void SetUp() override {
        fs::create_directories(mnt_);
        // Mounting needs privileges the test may not have, so a refusal skips the case instead of
        // failing it.
        if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        // Set right after the mount succeeds, before any check that can end SetUp early, because
        // TearDown runs after a skip or a failure too and must unmount only what was mounted.
        mounted_ = true;
        StorePrefs(mnt_);
        if (GetParam().disk == StorageCase::Disk::ReadOnly) {
            ASSERT_EQ(::mount(nullptr, mnt_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
        } else {
            std::ofstream fill(mnt_ / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            // Flushing after each block makes a failed write show in the stream at once, which
            // ends the loop. 256 KiB holds at most 64 blocks of 4096 bytes, so 1000 is only a cap
            // in case the disk never fills.
            for (int i = 0; i < 1000 && fill.write(block.data(), block.size()).flush(); ++i) {
            }
            ASSERT_FALSE(fill) << "the file system did not fill up";
        }
    }
    void TearDown() override {
        // If a plain unmount fails, for instance because something still uses the mount, it is
        // detached lazily. This happens before the members are destroyed, so the temporary
        // directory does not go away with the disk still mounted in it.
        if (mounted_ && ::umount2(mnt_.c_str(), 0) != 0) ::umount2(mnt_.c_str(), MNT_DETACH);
    }
    TempDir dir_;
    // Initialized from dir_, so it must be declared after it.
    fs::path mnt_ = dir_ / "mnt";
    bool mounted_ = false;
};

}  // namespace

TEST_P(SimStorage, TheRunSaysWhatItCouldNotSaveAndExitsOne) {
    const StorageCase& c = GetParam();
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(Expand(a, mnt_));
    SimRun r = Sim(args);
    EXPECT_EQ(r.code, 1) << r;
    EXPECT_NE(r.err.find("pelmora-sim: " + Expand(c.says, mnt_)), std::string::npos) << r;
    EXPECT_LE(r.err.size(), 4096u) << r;
    // Nothing could be saved in any of these cases, so the points must still be 345 even though
    // games were played.
    ExpectPrefsKept(mnt_, true);
}
// The log case passes no data directory, so the log is the only thing it is told to write on the
// full disk.
INSTANTIATE_TEST_SUITE_P(
    Disks, SimStorage,
    ::testing::Values(
        StorageCase{"PointsOnAFullDisk", StorageCase::Disk::Full, {"--games", "2", "--data", "@"},
                    "the points of this run could not be saved in '@'"},
        StorageCase{"PointsOnAReadOnlyDisk", StorageCase::Disk::ReadOnly, {"--games", "2", "--data", "@"},
                    "the points of this run could not be saved in '@'"},
        StorageCase{"PlayerOnAReadOnlyDisk", StorageCase::Disk::ReadOnly, {"--player", "Kim", "--data", "@"},
                    "cannot sign in as 'Kim': "},
        StorageCase{"LogOnAFullDisk", StorageCase::Disk::Full, {"--games", "2", "--log", "@/g.jsonl"},
                    "the game log '@/g.jsonl' could not be written: No space left on device"}),
    [](const auto& p) { return p.param.name; });

TEST(SimCli, VersionNamesTheProjectVersionOnOneLine) {
    SimRun r = Sim({"--version"});
    EXPECT_EQ(r.code, 0);
    // Finding the text at position 0 means the output starts with the name and version; what
    // follows on the line is left open.
    EXPECT_EQ(r.out.rfind(std::string("pelmora-sim ") + PELMORA_PROJECT_VERSION, 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_EQ(r.err, "");
}
