/*
 * Plays whole card games without a display by driving the engine frame by frame, and gathers the
 * outcome in one summary. RunSimulation installs process-wide services, enters the table from the
 * login screen and lets an automatic player act before each stepped frame. The table reports every
 * settlement to SimRecorder, which raises the game count that the main loop watches to notice a
 * finished game. Input found unusable goes to the refused list and trouble while running to the
 * problems list; together they decide the exit code. The deal parser stands apart and only checks
 * and converts text.
 */
#include "sim/Simulation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "dialogs/DialogManager.h"
#include "front/LoginRoom.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/prefs/FilePreferenceStore.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "services/ServicesSetup.h"
#include "sim/GameLog.h"
#include "sim/Invariants.h"
#include "sim/SimFiles.h"
#include "table/GameManager.h"
#include "table/TableLayout.h"

namespace pelmora {

// The rate is 0 when no wall time was recorded, which avoids a division by zero. Problems,
// refusals and the virtual time are not part of this text.
std::string SimSummary::Json() const {
    nlohmann::json j = {{"games", games},   {"wins1", wins1}, {"wins2", wins2},   {"unpaid", unpaid},
                        {"gp1", gp1},       {"gp2", gp2},     {"frames", frames}, {"steps", steps},
                        {"wall_s", wallSeconds}, {"games_per_s", wallSeconds > 0 ? games / wallSeconds : 0.0}};
    return j.dump();
}

// Walks from colon to colon: in "3:17:" the first part is "3", start moves to 2, and the next part
// is "17". On failure out may hold the ids read so far, so use it only after true.
bool ParseDealText(const std::string& text, std::vector<int>& out, std::string& error) {
    out.clear();
    // Ids may be written with a leading zero, so the longest valid text is 50 times three bytes,
    // 150.
    if (text.size() > kMaxDealText) {
        error = "a deal text has at most " + std::to_string(kMaxDealText) + " bytes, this one " +
                std::to_string(text.size());
        return false;
    }
    std::set<int> seen;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) {
            error = "every card id must be followed by ':'";
            return false;
        }
        std::string part = text.substr(start, colon - start);
        // One or two digits and nothing else: a sign or a space is refused here, so stoi cannot
        // throw and the id cannot be negative.
        if (part.empty() || part.size() > 2 || part.find_first_not_of("0123456789") != std::string::npos) {
            error = Report::Quote(part) + " is not a card id";
            return false;
        }
        int id = std::stoi(part);
        if (id >= kDealtCards) {
            error = "card id " + part + " is not dealt (0..49)";
            return false;
        }
        // Numbers are compared, not their spelling, so "7:" and "07:" count as the same card.
        if (!seen.insert(id).second) {
            error = "card id " + part + " appears twice";
            return false;
        }
        out.push_back(id);
        start = colon + 1;
    }
    // The ids are in range and distinct by now, so the right count means that every dealt card is
    // there. An empty text skips the loop and is refused here.
    if (out.size() != static_cast<std::size_t>(kDealtCards)) {
        error = "a deal has 50 card ids, this one " + std::to_string(out.size());
        return false;
    }
    return true;
}

namespace {

// Keeps references to the summary and the options, so both must outlive it.
class SimRecorder : public GameLog {
public:
    SimRecorder(std::ostream* log, SimSummary& sum, const SimOptions& opt, std::ostream* verbose)
        : GameLog(log), sum_(sum), opt_(opt), verbose_(verbose) {}
    void OnSettle(const GameManager& gm, const SettleRecord& rec) override {
        GameLog::OnSettle(gm, rec);
        ++sum_.games;
        // Each settlement lands in exactly one of three counters, so wins1, wins2 and unpaid add
        // up to games.
        if (rec.paid > 0) {
            if (rec.side == PLAYERTURN)
                ++sum_.wins1;
            else
                ++sum_.wins2;
        } else {
            ++sum_.unpaid;
        }
        // Overwritten at each settlement: the summary ends with the points after the last settled
        // game.
        sum_.gp1 = gm.GamePoint1;
        sum_.gp2 = gm.GamePoint2;
        if (opt_.checkInvariants)
            for (auto& p : CheckTableInvariants(gm)) sum_.problems.push_back("game " + std::to_string(Game()) + ": " + p);
        if (verbose_)
            *verbose_ << "game " << Game() << ": side " << rec.side << " " << rec.reason << " amount " << rec.amount
                      << " paid " << rec.paid << " gp1 " << gm.GamePoint1 << " gp2 " << gm.GamePoint2 << '\n';
        settledAt = gm.GetEngine().Time();
    }
    double settledAt = 0;

private:
    SimSummary& sum_;
    const SimOptions& opt_;
    std::ostream* verbose_;
};

}  // namespace

namespace {

// The %g format drops trailing zeros: 1200 gives "1200", where std::to_string would give
// "1200.000000".
std::string SecondsText(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", seconds);
    return buf;
}

// Frames after which a game under way counts as stuck: as many as its virtual seconds take,
// within the frame limit (a quotient too large for a frame count is the frame limit).
std::uint64_t GuardFrames(const SimOptions& opt) {
    // With the defaults, 1200 s at 1/60 s a frame is about 72000 frames, well under the limit of
    // 2000000. A zero frame time gives infinity or NaN; both fail the test below, so neither
    // reaches the integer cast, which would be undefined for them.
    double q = opt.maxGameSeconds / opt.frameTime;
    auto limit = static_cast<double>(opt.maxGameFrames);
    if (q >= 0 && q + 2 < limit) return static_cast<std::uint64_t>(q) + 2;
    return opt.maxGameFrames;
}

}  // namespace

SimSummary RunSimulation(const SimOptions& opt, std::ostream* verbose) {
    SimSummary sum;
    auto wallStart = std::chrono::steady_clock::now();

    namespace fs = std::filesystem;
    fs::path dataDir = opt.dataDir;
    if (!opt.dataDir.empty()) {
        std::string why;
        if (!UsableDirectory(opt.dataDir, why)) {
            sum.refused.push_back("the data directory " + Report::Quote(opt.dataDir) + " " + why);
            return sum;
        }
    }
    OutputFile logFile;
    std::ostream* log = opt.log;
    const std::string logName = opt.logFile.empty() ? "stream" : Report::Quote(opt.logFile);
    if (!opt.logFile.empty()) {
        std::string why;
        if (!logFile.Open(opt.logFile, why)) {
            sum.refused.push_back("cannot write the game log " + logName + ": " + why);
            return sum;
        }
        // A named log file takes precedence over a stream passed in the options.
        log = &logFile.Stream();
    }
    // What the game log lost is said once; the run stops there, as it could not be recorded.
    bool logLost = false;
    // True when there is no log at all. The first failure adds the problem line; later calls
    // return false without adding another.
    auto logWritten = [&] {
        if (logLost) return false;
        if (logFile.IsOpen() ? logFile.Flush() : (!log || log->flush().good())) return true;
        logLost = true;
        std::string why = logFile.Error().empty() ? "the stream failed" : logFile.Error();
        sum.problems.push_back("the game log " + logName + " could not be written: " + why);
        return false;
    };
    // Without --data the preferences live in memory and nothing is written; only a signed-in
    // player needs a place for the services database.
    bool tempDir = dataDir.empty() && !opt.player.empty();
    if (tempDir) {
        // A throw-away store: in memory-backed /dev/shm when there is one.
        std::error_code shm;
        fs::path base = fs::is_directory("/dev/shm", shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "pelmora-sim-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real
        // directory name afterwards.
        if (!mkdtemp(pattern.data())) {
            sum.problems.push_back("cannot make a temporary data directory in " + base.string() + ": " +
                                   std::strerror(errno));
            return sum;
        }
        dataDir = pattern;
    }
    {
        // This block ends before the log is closed and the temporary directory removed, so the
        // engine and the preference store are gone by then.
        std::unique_ptr<PreferenceStore> prefs;
        if (opt.dataDir.empty())
            prefs = std::make_unique<MemoryPreferenceStore>();
        else
            prefs = std::make_unique<FilePreferenceStore>(dataDir / "prefs.dat");
        // Only a raw pointer is handed over; the store stays owned here and must be withdrawn
        // before the block ends.
        SetPrefs(prefs.get());
        RecordingHostPlugin host;
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        // The queue is static, so deals left by an earlier run in the same process would otherwise
        // be played first.
        GameManager::QueuedDeals.clear();
        if (opt.deal) GameManager::QueuedDeals.push_back(*opt.deal);

        Engine engine(std::make_unique<FixedStepClock>(opt.frameTime), opt.seed);
        engine.Screen().width = 1920;
        engine.Screen().height = 1080;
        SetTableDecorations(false);
        RegisterTableScreen(engine);
        SimRecorder recorder(log, sum, opt, verbose);
        // The player's seed is derived from the run's, so a run can be repeated while the two
        // seeds differ: seed 1 gives the player 7936.
        AutoPlayer player(engine, opt.policy, opt.seed * 7919 + 17);
        player.SetScript(opt.script);

        engine.LoadScreen("Login");
        bool play = true;
        if (!opt.player.empty()) {
            std::string why;
            if (!SignInHeadless(engine, dataDir, opt.player, Seconds(10), &why)) {
                // Games played signed out would not be the player's: none are played.
                sum.problems.push_back("cannot sign in as " + Report::Quote(opt.player) + ": " +
                                       (why.empty() ? "the sign-in failed" : why));
                // No early return here: the loop is skipped, but the cleanup after it still has to
                // run.
                play = false;
            }
        }
        GameManager* watched = nullptr;
        double gameStart = 0;
        int seenGames = 0;
        std::uint64_t guardFrame = 0;  // the frame by which the game under way must have ended
        const std::uint64_t guardFrames = GuardFrames(opt);
        while (play && sum.games < opt.games && !engine.QuitRequested()) {
            // The table can be destroyed between frames, so the manager is looked up afresh on
            // each pass. While neither screen is ready gm stays null, and the loop keeps stepping
            // until the stuck-game guard ends it.
            GameManager* gm = GameManager::m_Instance;
            if (!gm || gm->IsDestroyed()) {
                if (engine.ActiveScreen() == "Login") {
                    if (LoginRoom* title = LoginRoom::GetI()) {
                        if (watched) Log::Warning("The table was left; the simulator enters it again");
                        title->OnSingleGame();
                    }
                }
                gm = engine.ActiveScreen() == "Pelmora" ? GameManager::GetI() : nullptr;
            }
            // A newly entered table has a new manager, which needs the recorder attached or its
            // settlements would go uncounted.
            if (gm != watched) {
                watched = gm;
                if (gm) gm->SetObserver(&recorder);
            }
            // Runs on the first pass, when guardFrame is still 0, and after a settled game. The
            // log is flushed before the progress callback, so a game whose record was lost is not
            // announced.
            if (sum.games != seenGames || guardFrame == 0) {
                if (sum.games != seenGames && !logWritten()) break;
                if (sum.games != seenGames && opt.onGameDone) opt.onGameDone(sum.games);
                seenGames = sum.games;
                gameStart = engine.Time();
                guardFrame = engine.FrameCount() + guardFrames;
                host.Clear();  // what was said is not kept from game to game
            }
            if (engine.Time() - gameStart > opt.maxGameSeconds || engine.FrameCount() >= guardFrame) {
                sum.problems.push_back("game " + std::to_string(sum.games + 1) + " did not end within " +
                                       SecondsText(opt.maxGameSeconds) + " s of virtual time or " +
                                       std::to_string(guardFrames) + " frames");
                break;
            }
            if (opt.clock == SimOptions::Clock::Events) {
                // Over to the next frame in which the table or the player has something to do
                // (no further than the stuck-game guard).
                std::uint64_t now = engine.FrameCount();
                std::uint64_t limit = std::min(guardFrame, player.NextActionFrame());
                // One frame is left for Step below: at frame 100 with a limit of 110, at most 9
                // are skipped. The test also keeps the unsigned subtraction from wrapping when the
                // limit is already reached.
                if (limit > now + 1) engine.SkipIdleFrames(limit - now - 1);
            }
            player.BeforeFrame();
            // Checked before Step, so the frame is not played once the script has failed.
            if (!player.ScriptFault().empty()) {
                sum.refused.push_back("the script " + Report::Quote(opt.scriptName) + ": " + player.ScriptFault());
                break;
            }
            engine.Step();
            ++sum.steps;
        }
        sum.frames = engine.FrameCount();
        sum.virtualSeconds = engine.Time();
        // The recorder is destroyed before the engine, so a table still alive must not keep a
        // pointer to it.
        if (GameManager* gm = GameManager::m_Instance) gm->SetObserver(nullptr);
        // The game flushes the points after every settlement; a flush the disk refused leaves
        // them in memory, and this is their last chance.
        if (!opt.dataDir.empty() && !prefs->Flush()) {
            std::string why = prefs->FlushError();
            sum.problems.push_back("the points of this run could not be saved in " + Report::Quote(opt.dataDir) +
                                   ": " + (why.empty() ? "the preferences file could not be written" : why));
        }
        // Undoes the process-wide setup while the host, the engine and the store still exist, so
        // no global is left pointing at a destroyed local.
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        ResetServicesSetup();
        SetPrefs(nullptr);
    }
    // The conditions run in order: a loss already reported is not repeated, logWritten reports a
    // failing flush itself, and only a failing close is reported here.
    if (!logLost && logWritten() && !logFile.Close())
        sum.problems.push_back("the game log " + logName + " could not be written: " + logFile.Error());
    // Only the directory made above is deleted, not one the user named. The error code makes a
    // failed removal silent instead of throwing.
    if (tempDir) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    // Covers setup and cleanup as well as play. The early returns above leave it at 0.
    sum.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return sum;
}

}  // namespace pelmora
