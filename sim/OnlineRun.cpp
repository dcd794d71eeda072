/*
 * Runs two copies of the simulator as child processes and judges whether both saw the same games.
 * RunOnline starts device 1, follows its stdout through a pipe until it says it is in a room, then
 * starts device 2 and follows both to the end of their output. A Device carries the pid, the pipe
 * and the last line from Spawn through Follow to Reap, which comes last because it closes the
 * pipe. Only after both are reaped are the two logs read back and compared.
 */
#include "sim/OnlineRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "sim/LogCompare.h"

extern char** environ;

namespace pelmora {

namespace {

using WallClock = std::chrono::steady_clock;

const char* PolicyName(AutoPlayer::Policy p) {
    switch (p) {
        case AutoPlayer::Policy::Random: return "random";
        case AutoPlayer::Policy::Script: return "script";
        default: return "rule";
    }
}

// A pid above 0 marks a child that was started and not yet reaped. Spawn fills in the pid and the
// pipe, Follow the text, and Reap puts pid and pipe back to -1.
struct Device {
    pid_t pid = -1;
    int out = -1;        // its stdout
    std::string buffer;  // what it said, not yet read as lines
    std::string lastLine;
    bool joined = false;
    bool eof = false;
    int status = -1;
};

// Runs args[0] as a path, with no search along PATH, and leaves `out` at -1 on failure.
bool Spawn(Device& d, const std::vector<std::string>& args, std::string& error) {
    int fds[2];
    // Close-on-exec keeps the second device from inheriting the first one's pipe; the copy that
    // dup2 makes as descriptor 1 loses the flag, so the child keeps its stdout.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&d.pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // If this process kept the write end open, reading would never come to the end of the output
    // after the child exits.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        error = "cannot run " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    d.out = fds[0];
    return true;
}

// Reads what the devices have said until `done` holds or the deadline passes; false on the deadline.
template <class Done>
bool Follow(Device* devices, int count, WallClock::time_point deadline, Done done,
            const std::function<void(int, const std::string&)>& onLine) {
    while (!done()) {
        std::vector<pollfd> fds;
        std::vector<Device*> who;
        for (int i = 0; i < count; ++i)
            if (devices[i].out >= 0 && !devices[i].eof) {
                fds.push_back({devices[i].out, POLLIN, 0});
                who.push_back(&devices[i]);
            }
        if (fds.empty()) return done();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WallClock::now()).count();
        if (left <= 0) return false;
        int n = poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, 1000)));
        // After an interrupted poll the revents are still 0 as set above, so the loop below reads
        // nothing.
        if (n < 0 && errno != EINTR) return false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A child that has exited may show up as POLLHUP alone; the read then returns 0 and
            // marks the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            Device& d = *who[i];
            if (got <= 0) {
                d.eof = true;
                continue;
            }
            d.buffer.append(buf, static_cast<std::size_t>(got));
            std::size_t nl;
            // A read may stop in the middle of a line, and what follows the last newline waits in
            // the buffer: "joi" and then "ned" with its newline give one "joined".
            while ((nl = d.buffer.find('\n')) != std::string::npos) {
                std::string line = d.buffer.substr(0, nl);
                d.buffer.erase(0, nl + 1);
                if (line == kDeviceJoinedLine) d.joined = true;
                if (!line.empty()) d.lastLine = line;
                if (onLine && !line.empty()) onLine(static_cast<int>(&d - devices) + 1, line);
            }
        }
    }
    return true;
}

// Waits for a killed child too, so that no zombie is left. A device that never started, or was
// reaped before, is left alone.
void Reap(Device& d, bool kill) {
    if (d.pid <= 0) return;
    if (kill) ::kill(d.pid, SIGKILL);
    int st = 0;
    while (waitpid(d.pid, &st, 0) < 0 && errno == EINTR) {
    }
    d.status = st;
    d.pid = -1;
    if (d.out >= 0) close(d.out);
    d.out = -1;
}

bool ReadWhole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

}  // namespace

std::string DevicePlayerName(int device) { return device == 1 ? "Alpha" : "Bravo"; }

// Gives each device of neighbouring runs a seed of its own: run seed 5 gives 11 and 12, run seed 6
// gives 13 and 14.
std::uint64_t DeviceSeed(std::uint64_t seed, int device) { return seed * 2 + static_cast<std::uint64_t>(device); }

std::string OnlineRunResult::Json() const {
    nlohmann::json j = {{"online", true},       {"games", games},       {"settled1", settled[0]},
                        {"settled2", settled[1]}, {"agree", agree},     {"events", events},
                        {"wall_s", wallSeconds}};
    if (!difference.empty()) j["difference"] = difference;
    // Bytes that are not valid UTF-8, which the difference could carry over from a log, are
    // replaced instead of making dump throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

OnlineRunResult RunOnline(const OnlineRunOptions& opt) {
    OnlineRunResult r;
    r.games = opt.games;
    auto start = WallClock::now();
    double budget = opt.deadlineSeconds > 0 ? opt.deadlineSeconds : 60.0 + 20.0 * opt.games;
    auto deadline = start + std::chrono::duration_cast<WallClock::duration>(std::chrono::duration<double>(budget));

    namespace fs = std::filesystem;
    std::string logs[2];
    bool temporary = opt.logFile.empty();
    std::string tempDir;
    if (temporary) {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "pelmora-online-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            r.problems.push_back("cannot make a temporary directory in " + base.string() + ": " + std::strerror(errno));
            return r;
        }
        tempDir = pattern;
        logs[0] = tempDir + "/device1.jsonl";
        logs[1] = tempDir + "/device2.jsonl";
    } else {
        logs[0] = opt.logFile + ".1";
        logs[1] = opt.logFile + ".2";
    }

    Device devices[2];
    auto args = [&](int k) {
        char frame[32];
        // Seventeen digits carry the double over exactly; std::to_string would cut 1/60 to
        // 0.016667 and so change the device's time step.
        std::snprintf(frame, sizeof frame, "%.17g", opt.frameTime);
        // The devices' own deadline is nine tenths of the budget less 2 s, and at least 1 s: one
        // game gives a budget of 80 s and a deadline of 70 s.
        std::vector<std::string> a = {opt.exe,
                                      "--device",
                                      std::to_string(k),
                                      "--server",
                                      k == 2 && !opt.server2.empty() ? opt.server2 : opt.server,
                                      "--games",
                                      std::to_string(opt.games),
                                      "--seed",
                                      std::to_string(DeviceSeed(opt.seed, k)),
                                      "--policy",
                                      PolicyName(opt.policy),
                                      "--frame-time",
                                      frame,
                                      "--log",
                                      logs[k - 1],
                                      "--deadline",
                                      // The devices give up first, and say where they were.
                                      std::to_string(std::max(1, static_cast<int>(budget * 0.9) - 2))};
        for (const std::string& e : opt.extra[k - 1]) a.push_back(e);
        return a;
    };
    std::string error;
    bool ok = Spawn(devices[0], args(1), error);
    // The second device comes once the first one's room is open, so that it finds that room and
    // the first device is the room's master: the same sides in every run.
    if (ok && !Follow(devices, 1, deadline, [&] { return devices[0].joined || devices[0].eof; }, opt.onLine)) {
        r.problems.push_back("device 1 did not get into a room in time");
        ok = false;
    }
    // Follow also succeeds when the output ends, so its success does not yet mean that the device
    // joined.
    if (ok && !devices[0].joined) {
        r.problems.push_back("device 1 ended before it got into a room");
        ok = false;
    }
    if (ok && !Spawn(devices[1], args(2), error)) ok = false;
    if (!error.empty()) r.problems.push_back(error);
    if (ok && !Follow(devices, 2, deadline, [&] { return devices[0].eof && devices[1].eof; }, opt.onLine)) {
        r.problems.push_back("the devices did not finish within " + std::to_string(static_cast<int>(budget)) + " s");
        ok = false;
    }
    for (int k = 0; k < 2; ++k) {
        // Reap clears the pid, so whether the device was started has to be asked first.
        bool running = devices[k].pid > 0;
        Reap(devices[k], !ok);
        if (!running) continue;
        const std::string name = "device " + std::to_string(k + 1);
        // Parsed without exceptions: a last line such as "joined", from a device cut short, is no
        // object, and its settled count stays 0.
        auto summary = nlohmann::json::parse(devices[k].lastLine, nullptr, false);
        if (summary.is_object()) r.settled[k] = summary.value("settled", 0);
        r.summary[k] = devices[k].lastLine;
        // Looked at only while `ok` holds: otherwise the devices were killed here, and that signal
        // would be reported as their own failure.
        if (ok && !(WIFEXITED(devices[k].status) && WEXITSTATUS(devices[k].status) == 0)) {
            std::string why = summary.is_object() && summary.contains("problem")
                                  ? summary["problem"].get<std::string>()
                                  : WIFSIGNALED(devices[k].status)
                                        ? "killed by signal " + std::to_string(WTERMSIG(devices[k].status))
                                        : "exit status " + std::to_string(WEXITSTATUS(devices[k].status));
            r.problems.push_back(name + " failed: " + why);
        }
    }
    std::string text[2];
    // A log that cannot be read is a problem of its own; the comparison still runs, with an empty
    // text for it.
    for (int k = 0; k < 2; ++k)
        if (!ReadWhole(logs[k], text[k])) r.problems.push_back("the game log " + logs[k] + " cannot be read");
    LogComparison cmp = CompareDeviceLogs(text[0], text[1]);
    // A run that must be whole needs the count of games too, as two logs that stop alike after 2
    // of 3 games also agree.
    r.agree = opt.wholeRun ? cmp.agree && cmp.games == opt.games : cmp.sameSoFar;
    r.events = cmp.events;
    r.difference = cmp.difference;
    if (opt.wholeRun && cmp.agree && cmp.games != opt.games)
        r.difference = "the logs agree but hold " + std::to_string(cmp.games) + " settled games of " +
                       std::to_string(opt.games);
    if (temporary) {
        std::error_code ec;
        fs::remove_all(tempDir, ec);
    }
    r.wallSeconds = std::chrono::duration<double>(WallClock::now() - start).count();
    return r;
}

}  // namespace pelmora
