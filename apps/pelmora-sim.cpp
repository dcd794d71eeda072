// pelmora-sim: complete games against the computer, headless, in virtual time.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/CommandLine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/engine/Version.h"
#include "platform/rooms/RoomSocket.h"
#include "server/RoomServer.h"
#include "sim/OnlineDevice.h"
#include "sim/OnlineRun.h"
#include "sim/Progress.h"
#include "sim/SimFiles.h"
#include "sim/Simulation.h"

using namespace pelmora;

namespace {

// Printed on stdout for --help, and on stderr after the message for a bad option. The ranges are
// written by hand and must follow the checks in main.
const char* kUsage =
    "usage: pelmora-sim [options]\n"
    "  --games N         complete games to play (default 1)\n"
    "  --seed S          random seed (default 1)\n"
    "  --policy P        how the local side plays: random, rule (default) or script\n"
    "  --script FILE     card ids to tap and answers (ok, cancel) for --policy script\n"
    "                    (at most 1 MiB; when it runs out the rule policy plays on)\n"
    "  --deal TEXT       the first game's deal order: 50 card ids, each followed by ':'\n"
    "  --frame-time SEC  virtual seconds per frame, 0.001 to 0.5 (default 1/60)\n"
    "  --clock C         events (default): jump over the frames in which nothing is due;\n"
    "                    fixed: step every frame (the same games either way)\n"
    "  --log FILE        write the game log (JSON Lines)\n"
    "  --data DIR        where the preference store and the services database live\n"
    "                    (a directory or a path not made yet; without it the preferences\n"
    "                    stay in memory)\n"
    "  --player NAME     sign in to the game services with this name before the games\n"
    "  --online N        two devices (this program run twice) meet through a room server and\n"
    "                    play N games against each other; their game logs are compared move by\n"
    "                    move (with --log FILE they are kept as FILE.1 and FILE.2)\n"
    "  --server H:P      with --online: the room server to meet on (default: one started here\n"
    "                    on 127.0.0.1, on a free port, with no per-connection rate limit)\n"
    "  --server A,B      with --online: two nodes that share matchmaking (pelmora-server\n"
    "                    --redis): device 1 connects to A, device 2 to B, and they meet through\n"
    "                    the shared store (device 2 follows the room to A)\n"
    "  --verbose         one line per game\n"
    "  --quiet           no progress line (one is drawn on stderr only when stderr is a\n"
    "                    terminal, and not with --verbose)\n"
    "  --debug-log       the engine's log output on stderr\n"
    "  --version         the version, and the commit it was built from\n"
    "  --help            this text\n"
    "\n"
    "Exit status:\n"
    "  0  all games played and saved\n"
    "  1  a failure while running (a broken table, a stuck game, a game log or points that could\n"
    "     not be written, a failed sign-in); with --online also two logs that do not agree, or a\n"
    "     device that failed or did not finish in time\n"
    "  2  a bad option or an input that cannot be used\n";

// Used for bad options and for input files that cannot be used alike; main returns its 2 as the
// exit status.
int Bad(const std::string& message) { return cli::Bad("pelmora-sim", message, kUsage); }

// One device of an online run (the run starts the simulator twice with --device 1 and 2).
int RunDevice(const OnlineDeviceOptions& device) {
    // A copy, because the callbacks below are added to it and the caller's options are const.
    OnlineDeviceOptions opt = device;
    // Flushes after each line: stdout is buffered in blocks when it is a pipe, and a reader would
    // otherwise learn of the progress only when much had gathered or the process ended.
    auto say = [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    opt.onJoined = [say] { say(kDeviceJoinedLine); };
    // Writes the running count as a line of its own, for example "settled 3".
    opt.onSettled = [say](int settled) { say("settled " + std::to_string(settled)); };
    opt.onWaitingRoom = [say] { say("waiting"); };
    opt.onLeft = [say] { say("left"); };
    OnlineDeviceResult r = RunOnlineDevice(opt);
    for (auto& line : r.problems) Report::Problem(line);
    // The result follows the progress lines as one line of JSON. All problems are reported above;
    // the JSON carries just the first.
    nlohmann::json j = {{"settled", r.settled}, {"returned_to_wait", r.returnedToWait}, {"joined", r.joined},
                        {"timed_out", r.timedOut}, {"left", r.left},
                        {"back_in_wait", r.backInWaitingRoom}};
    if (!r.problems.empty()) j["problem"] = r.problems.front();
    // The indent of -1 keeps the object on one line. With the replace handler, a problem text that
    // is not valid UTF-8 gets replacement characters; the default handler would throw and lose the
    // result.
    std::printf("%s\n", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    std::fflush(stdout);
    return r.ExitCode();
}

// Two devices through a room server: the one named, or one of our own on a free loopback port.
// Our own takes the devices' messages as fast as they come: two simulated players, with nobody
// thinking, move far faster than the per-connection limit a server keeps for people (on a short
// --frame-time a run would otherwise be cut off by it).
int RunOnlineGames(OnlineRunOptions run) {
    server::ServerOptions options;
    options.ratePerSecond = 0;
    // Made in every case but started only when no server was named.
    server::RoomServer own(options);
    if (run.server.empty()) {
        try {
            // Port 0 lets the system choose, and Start returns its choice. The address is then put
            // in run.server, so from here on our own server is used just like a named one.
            run.server = "127.0.0.1:" + std::to_string(own.Start("127.0.0.1", 0));
        } catch (const std::exception& e) {
            Report::Problem(std::string("cannot start a room server on 127.0.0.1: ") + e.what());
            return 1;
        }
    }
    OnlineRunResult r = RunOnline(run);
    // Reached after a run on a named server too, when our own was never started.
    own.Stop();
    for (auto& line : r.problems) Report::Problem(line);
    // Reported only when the comparison found a difference to describe; a run can also fail
    // through the problems listed above.
    if (!r.agree && !r.difference.empty()) Report::Problem("the two game logs do not agree: " + r.difference);
    std::cout << r.Json() << std::endl;
    return r.ExitCode();
}

}  // namespace

// One program in three roles: a single device of an online run (--device), the run that brings two
// devices together (--online), or plain simulated games. Options are read first, then the script,
// and then the roles are tried in that order, each returning its own exit status.
int main(int argc, char** argv) {
    Report::SetProgram("pelmora-sim");
    SimOptions opt;
    std::string scriptFile;
    bool policyScript = false;
    bool quiet = false;
    int online = 0;
    int device = 0;
    std::string serverAddress;
    std::string secondServer;  // --server A,B: device 2's node
    // Zero means not given.
    double deadline = 0;
    OnlineDeviceOptions::LeaveAt leaveAt = OnlineDeviceOptions::LeaveAt::None;
    bool untilWait = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Writes the option's value straight into the given string and steps i past it. At the end
        // of the line it returns false and leaves the string alone.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("%s\n", VersionLine("pelmora-sim").c_str());
            return 0;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--games") {
            if (!value(v) || !cli::ParseWhole(v, 1, 100000000, n)) return Bad("--games takes a whole number of at least 1");
            opt.games = static_cast<int>(n);
        } else if (a == "--seed") {
            // The upper bound is that of the signed type ParseWhole works in, so seeds in the
            // upper half of the unsigned range are not accepted.
            if (!value(v) || !cli::ParseWhole(v, 0, INT64_MAX, n)) return Bad("--seed takes a whole number of 0 or more");
            opt.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--policy") {
            if (!value(v) || !AutoPlayer::ParsePolicy(v, opt.policy)) return Bad("--policy is random, rule or script");
            // Set afresh by each --policy, so the last one counts: "script" followed by "rule"
            // ends as false.
            policyScript = opt.policy == AutoPlayer::Policy::Script;
        } else if (a == "--script") {
            // Only the name is kept here; the file is read after the loop, once it is known that
            // --policy script was given with it.
            if (!value(scriptFile)) return Bad("--script takes a file");
        } else if (a == "--deal") {
            std::vector<int> deal;
            std::string error;
            if (!value(v)) return Bad("--deal takes a deal text");
            if (!ParseDealText(v, deal, error)) return Bad("bad --deal " + Report::Quote(v) + ": " + error);
            opt.deal = deal;
        } else if (a == "--frame-time") {
            if (!value(v)) return Bad("--frame-time takes seconds");
            char* end = nullptr;
            double t = std::strtod(v.c_str(), &end);
            // *end refuses trailing text such as "0.1s". The range is tested as a negated "inside"
            // because strtod also accepts "nan": comparisons with it are false, so testing for
            // "below or above" would let it through.
            if (v.empty() || *end || !(t >= kMinFrameTime && t <= kMaxFrameTime))
                return Bad("--frame-time takes seconds from 0.001 to 0.5");
            opt.frameTime = t;
        } else if (a == "--clock") {
            if (!value(v) || (v != "events" && v != "fixed")) return Bad("--clock is events or fixed");
            opt.clock = v == "events" ? SimOptions::Clock::Events : SimOptions::Clock::Fixed;
        } else if (a == "--log") {
            if (!value(opt.logFile)) return Bad("--log takes a file");
        } else if (a == "--data") {
            if (!value(opt.dataDir)) return Bad("--data takes a directory");
        } else if (a == "--player") {
            // An empty name is refused, since an empty opt.player stands for no --player further
            // down.
            if (!value(opt.player) || opt.player.empty()) return Bad("--player takes a name");
        } else if (a == "--online") {
            if (!value(v) || !cli::ParseWhole(v, 1, 10000, n)) return Bad("--online takes a whole number of games of at least 1");
            online = static_cast<int>(n);
        } else if (a == "--server") {
            if (!value(serverAddress)) return Bad("--server takes HOST:PORT or HOST:PORT,HOST:PORT");
            const auto comma = serverAddress.find(',');
            if (comma != std::string::npos) {
                // The second half must be copied before the first is cut: "a:1,b:2" leaves "b:2"
                // in secondServer and "a:1" in serverAddress.
                secondServer = serverAddress.substr(comma + 1);
                serverAddress.resize(comma);
                if (!rooms::ParseServerAddress(secondServer))
                    return Bad("--server takes HOST:PORT or HOST:PORT,HOST:PORT, not " +
                               Report::Quote(serverAddress + "," + secondServer));
            }
            if (!rooms::ParseServerAddress(serverAddress))
                return Bad("--server takes HOST:PORT or HOST:PORT,HOST:PORT");
        } else if (a == "--device") {
            // Hidden: one device of an online run.
            if (!value(v) || !cli::ParseWhole(v, 1, 2, n)) return Bad("--device is 1 or 2");
            device = static_cast<int>(n);
        } else if (a == "--deadline") {
            // Hidden: real seconds for an online run or one of its devices.
            if (!value(v) || !cli::ParseWhole(v, 1, 86400, n)) return Bad("--deadline takes whole seconds");
            deadline = static_cast<double>(n);
        } else if (a == "--leave-at") {
            // Hidden: the device leaves its game at this moment (tests).
            if (!value(v) || !ParseLeaveAt(v, leaveAt)) return Bad("--leave-at is handshake, move, go or stop");
        } else if (a == "--until-wait") {
            // Hidden: the device ends once it is back in the waiting room (tests).
            untilWait = true;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--debug-log") {
            // A listener, so the title screen's own switch of the log output does not silence it.
            Log::AddListener([](Log::Level, std::string_view text) {
                // A string_view need not end in a zero byte, so the length is passed along with
                // the pointer.
                std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
            });
        } else {
            return Bad("unknown option " + Report::Quote(a));
        }
    }
    // True when exactly one of the two was given: the script policy without a file, or a file
    // under another policy.
    if (policyScript != !scriptFile.empty()) return Bad("--policy script and --script FILE go together");
    if (!scriptFile.empty()) {
        const std::string name = Report::Quote(scriptFile);
        std::string text, why;
        if (!ReadInputFile(scriptFile, text, why)) return Bad("the script " + name + " " + why);
        if (!AutoPlayer::ParseScript(text, opt.script, why)) return Bad("the script " + name + ": " + why);
        // A file can be read and parsed without error and still hold nothing to play, for which
        // there is a message of its own.
        if (opt.script.empty()) return Bad("the script " + name + " has no card ids or answers");
        opt.scriptName = scriptFile;
    }
    // Comes before the --online branch, so a process started with --device plays its one side and
    // starts no further devices.
    if (device) {
        if (serverAddress.empty()) return Bad("--device needs --server");
        if (!secondServer.empty()) return Bad("--device takes one --server");
        OnlineDeviceOptions d;
        d.server = serverAddress;
        d.games = opt.games;
        d.seed = opt.seed;
        d.policy = opt.policy;
        // A device needs a name to play under; without --player one is derived from its number, 1
        // or 2.
        d.player = opt.player.empty() ? DevicePlayerName(device) : opt.player;
        d.logFile = opt.logFile;
        d.frameTime = opt.frameTime;
        // Without --deadline the default in OnlineDeviceOptions stays in force; copying the zero
        // would overwrite it.
        if (deadline > 0) d.deadlineSeconds = deadline;
        d.leaveAt = leaveAt;
        d.untilWaitingRoom = untilWait;
        return RunDevice(d);
    }
    if (online) {
        // A script is refused, as are a fixed deal, a data directory and a player name, rather
        // than being silently dropped: none of them is passed on to the run below.
        if (policyScript) return Bad("--online plays by the rule or random policy");
        if (!opt.dataDir.empty() || !opt.player.empty() || opt.deal) return Bad("--online takes no --data, --player or --deal");
        OnlineRunOptions run;
        // On Linux this link leads to the running program itself, so the devices run the same
        // binary whatever the working directory or the name it was called by.
        run.exe = "/proc/self/exe";
        run.server = serverAddress;
        run.server2 = secondServer;
        // The number of games comes from --online itself, not from --games.
        run.games = online;
        run.seed = opt.seed;
        run.policy = opt.policy;
        run.frameTime = opt.frameTime;
        run.logFile = opt.logFile;
        run.deadlineSeconds = deadline;
        return RunOnlineGames(run);
    }
    // Neither online role was chosen if this line is reached, so a server address would otherwise
    // go unused without a word.
    if (!serverAddress.empty()) return Bad("--server goes with --online");
    // The progress line shares the terminal with --verbose's lines and the problems: it is erased
    // before anything else is written there.
    ProgressLine progress(WantsProgress(stderr, quiet) && !opt.verbose ? stderr : nullptr, opt.games);
    // Captures progress by reference, which holds because RunSimulation returns before progress
    // goes out of scope.
    opt.onGameDone = [&progress](int done) { progress.Update(done); };
    SimSummary sum = RunSimulation(opt, opt.verbose ? &std::cout : nullptr);
    progress.Finish();
    for (auto& line : sum.refused) Report::Problem(line);
    for (auto& line : sum.problems) Report::Problem(line);
    std::cout << sum.Json() << std::endl;
    // endl has flushed the summary, so a full disk or another write error shows in the stream's
    // state by now. A failure code from the games is kept; a 0 becomes 1, since the caller did not
    // get the summary.
    if (!std::cout) {
        Report::Problem("the summary could not be written on stdout");
        return sum.ExitCode() ? sum.ExitCode() : 1;
    }
    return sum.ExitCode();
}
