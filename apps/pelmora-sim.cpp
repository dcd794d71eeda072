// pelmora-sim: complete games against the computer, headless, in virtual time.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "apps/CommandLine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/engine/Version.h"
#include "sim/Progress.h"
#include "sim/SimFiles.h"
#include "sim/Simulation.h"

using namespace pelmora;

namespace {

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
    "     not be written, a failed sign-in)\n"
    "  2  a bad option or an input that cannot be used\n";

int Bad(const std::string& message) { return cli::Bad("pelmora-sim", message, kUsage); }

}  // namespace

int main(int argc, char** argv) {
    Report::SetProgram("pelmora-sim");
    SimOptions opt;
    std::string scriptFile;
    bool policyScript = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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
            if (!value(v) || !cli::ParseWhole(v, 0, INT64_MAX, n)) return Bad("--seed takes a whole number of 0 or more");
            opt.seed = static_cast<std::uint64_t>(n);
        } else if (a == "--policy") {
            if (!value(v) || !AutoPlayer::ParsePolicy(v, opt.policy)) return Bad("--policy is random, rule or script");
            policyScript = opt.policy == AutoPlayer::Policy::Script;
        } else if (a == "--script") {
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
            if (!value(opt.player) || opt.player.empty()) return Bad("--player takes a name");
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--debug-log") {
            // A listener, so the title screen's own switch of the log output does not silence it.
            Log::AddListener([](Log::Level, std::string_view text) {
                std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
            });
        } else {
            return Bad("unknown option " + Report::Quote(a));
        }
    }
    if (policyScript != !scriptFile.empty()) return Bad("--policy script and --script FILE go together");
    if (!scriptFile.empty()) {
        const std::string name = Report::Quote(scriptFile);
        std::string text, why;
        if (!ReadInputFile(scriptFile, text, why)) return Bad("the script " + name + " " + why);
        if (!AutoPlayer::ParseScript(text, opt.script, why)) return Bad("the script " + name + ": " + why);
        if (opt.script.empty()) return Bad("the script " + name + " has no card ids or answers");
        opt.scriptName = scriptFile;
    }
    // The progress line shares the terminal with --verbose's lines and the problems: it is erased
    // before anything else is written there.
    ProgressLine progress(WantsProgress(stderr, quiet) && !opt.verbose ? stderr : nullptr, opt.games);
    opt.onGameDone = [&progress](int done) { progress.Update(done); };
    SimSummary sum = RunSimulation(opt, opt.verbose ? &std::cout : nullptr);
    progress.Finish();
    for (auto& line : sum.refused) Report::Problem(line);
    for (auto& line : sum.problems) Report::Problem(line);
    std::cout << sum.Json() << std::endl;
    if (!std::cout) {
        Report::Problem("the summary could not be written on stdout");
        return sum.ExitCode() ? sum.ExitCode() : 1;
    }
    return sum.ExitCode();
}
