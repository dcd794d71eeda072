// The replay of a logged game: games played by the simulator and written to its game log are
// played again from the log (the logged deal, game points and first side, the local player's
// logged moves and answers, the computer by its own rule), and each ends in the logged
// settlement, every event on the way as logged. A log that cannot be used is refused with a reason.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop/Replay.h"
#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "sim/Simulation.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"
#include "tests/support/TempDir.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

struct LogCase {
    const char* name;
    AutoPlayer::Policy policy;
    std::uint64_t seed;
    int games;
};
// Shown by its name in the test list and in failures.
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }


// Writes the simulator's game log of a few games.
fs::path WriteLog(const testing::TempDir& dir, const LogCase& c) {
    std::ostringstream log;
    SimOptions opt;
    opt.games = c.games;
    opt.seed = c.seed;
    opt.policy = c.policy;
    opt.log = &log;
    SimSummary sum = RunSimulation(opt, nullptr);
    EXPECT_EQ(sum.games, c.games);
    fs::path file = dir / "games.jsonl";
    std::ofstream(file) << log.str();
    return file;
}

struct Replayed {
    std::string divergence, settlement;
    bool settled = false;
    std::size_t seen = 0, logged = 0;
};

// Plays the logged game again on a table of its own, headless.
Replayed Replay(const LoggedGame& game, std::uint64_t seed) {
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    SetPrefs(&prefs);
    InstallHostPlugin(&host);
    DialogManager::Instance().Reset();
    Replayed out;
    {
        Engine engine(std::make_unique<FixedStepClock>(1.0 / 60), seed);
        engine.Screen().width = 1920;
        engine.Screen().height = 1080;
        RegisterTableScreen(engine);
        ReplayPlayer replay(engine, game);
        replay.Prepare(prefs);
        engine.LoadScreen("Login");
        engine.Step();
        LoginRoom::GetI()->OnSingleGame();
        GameManager* gm = engine.FindObjectOfType<GameManager>();
        if (!gm) {
            out.divergence = "no table";
            return out;
        }
        gm->SetObserver(&replay);
        engine.Step();  // the table's start-up, which deals
        for (int frame = 0; frame < 60 * 60 * 20 && !replay.Settled() && replay.Divergence().empty(); ++frame) {
            replay.BeforeFrame();
            engine.Step();
        }
        out.divergence = replay.Divergence();
        out.settled = replay.Settled();
        out.settlement = replay.CompareSettlement(gm->GamePoint1, gm->GamePoint2);
        out.seen = replay.EventsSeen();
        out.logged = replay.EventCount();
        gm->SetObserver(nullptr);
    }
    DialogManager::Instance().Reset();
    GameManager::QueuedDeals.clear();
    InstallHostPlugin(nullptr);
    SetPrefs(nullptr);
    return out;
}

class ReplayOfTheLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(ReplayOfTheLog, ReproducesEveryGameToItsSettlement) {
    testing::TempDir dir;
    fs::path file = WriteLog(dir, GetParam());
    for (int k = 1; k <= GetParam().games; ++k) {
        SCOPED_TRACE("game " + std::to_string(k));
        LoggedGame game;
        std::string error;
        ASSERT_TRUE(ReadLoggedGame(file, k, game, error)) << error;
        EXPECT_EQ(game.game, k);
        // Another seed than the logged run's: nothing the replay does may depend on chance.
        Replayed r = Replay(game, 1000 + static_cast<std::uint64_t>(k));
        EXPECT_EQ(r.divergence, "");
        ASSERT_TRUE(r.settled) << "followed " << r.seen << " of " << r.logged << " events";
        EXPECT_EQ(r.settlement, "");
        EXPECT_EQ(r.seen, r.logged) << "the replay did not follow every logged event";
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, ReplayOfTheLog,
                         ::testing::Values(LogCase{"RuleSeed3", AutoPlayer::Policy::Rule, 3, 3},
                                           LogCase{"RandomSeed8", AutoPlayer::Policy::Random, 8, 4},
                                           LogCase{"RandomSeed21", AutoPlayer::Policy::Random, 21, 3}),
                         [](const ::testing::TestParamInfo<LogCase>& p) { return std::string(p.param.name); });

TEST(ReplayLog, ADifferentLoggedMoveIsCaughtWhereItHappens) {
    testing::TempDir dir;
    fs::path file = WriteLog(dir, {"", AutoPlayer::Policy::Rule, 5, 1});
    LoggedGame game;
    std::string error;
    ASSERT_TRUE(ReadLoggedGame(file, 1, game, error)) << error;
    // The computer's first card in the log becomes another card of its hand.
    bool changed = false;
    for (auto& e : game.events)
        if (!changed && e["ev"] == "play" && e["side"] == 1 && e["from"] == "hand") {
            e["card"] = (e["card"].get<int>() + 1) % 48;
            changed = true;
        }
    ASSERT_TRUE(changed);
    Replayed r = Replay(game, 9);
    EXPECT_NE(r.divergence.find("differs"), std::string::npos) << r.divergence;
    EXPECT_FALSE(r.settled);
}

struct BadLog {
    const char* name;
    std::string text;
    int game;
    const char* says;
};
// Shown by its name in the test list and in failures.
void PrintTo(const BadLog& c, std::ostream* os) { *os << c.name; }


class RefusedLog : public ::testing::TestWithParam<BadLog> {};

TEST_P(RefusedLog, IsRefusedWithItsReason) {
    testing::TempDir dir;
    fs::path file = dir / "log.jsonl";
    std::ofstream(file) << GetParam().text;
    LoggedGame game;
    std::string error;
    EXPECT_FALSE(ReadLoggedGame(file, GetParam().game, game, error));
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Logs, RefusedLog,
    ::testing::Values(BadLog{"NotJson", "{\"ev\":\"deal\"\n", 0, "line 1"},
                      BadLog{"Empty", "", 0, "no game"},
                      BadLog{"ShortDeal", "{\"ev\":\"deal\",\"game\":1,\"table\":[1,2,3]}\n", 0, "50 card ids"},
                      BadLog{"NoSettlement",
                             "{\"ev\":\"deal\",\"game\":1,\"table\":[" + [] {
                                 std::string s;
                                 for (int i = 0; i < 50; ++i) s += (i ? "," : "") + std::to_string(i);
                                 return s;
                             }() + "]}\n{\"ev\":\"play\",\"game\":1,\"side\":0,\"card\":3,\"from\":\"hand\"}\n",
                             1, "no settlement"},
                      BadLog{"GameNotThere", "{\"ev\":\"score\",\"game\":1,\"side\":0,\"base\":0}\n", 4, "no game 4"}),
    [](const ::testing::TestParamInfo<BadLog>& p) { return std::string(p.param.name); });

TEST(ReplayLog, AMissingFileIsNamed) {
    LoggedGame game;
    std::string error;
    EXPECT_FALSE(ReadLoggedGame("/nonexistent/games.jsonl", 0, game, error));
    EXPECT_NE(error.find("/nonexistent/games.jsonl"), std::string::npos);
}

}  // namespace
}  // namespace pelmora
