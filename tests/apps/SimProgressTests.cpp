// The simulator's progress line: drawn in place on a terminal, never on a pipe or with --quiet, and
// never in the way of the summary on stdout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/Progress.h"

namespace {

struct PtyRun {
    int code = -1;
    std::string out, err;
};

std::string Drain(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return text;  // end of file, or EIO once the terminal's last writer is gone
        }
    }
}

// Runs pelmora-sim with stdout on a pipe and stderr on a pseudo-terminal (or a second pipe).
PtyRun SimOnTerminal(const std::vector<std::string>& args, bool stderrIsTerminal) {
    int outPipe[2], errFds[2];
    EXPECT_EQ(pipe(outPipe), 0);
    if (stderrIsTerminal) {
        EXPECT_EQ(openpty(&errFds[0], &errFds[1], nullptr, nullptr, nullptr), 0);
    } else {
        EXPECT_EQ(pipe(errFds), 0);
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errFds[1], 2);
        close(outPipe[0]);
        close(errFds[0]);
        std::vector<char*> argv{const_cast<char*>(PELMORA_SIM_PATH)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELMORA_SIM_PATH, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errFds[1]);
    PtyRun r;
    // stdout is small (one summary line), so reading stderr to its end first cannot stall the child.
    r.err = Drain(errFds[0]);
    r.out = Drain(outPipe[0]);
    close(errFds[0]);
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(SimProgress, OnATerminalOneLineIsRedrawnInPlaceAndErasedBeforeTheSummary) {
    PtyRun r = SimOnTerminal({"--games", "400", "--seed", "3"}, true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("\rgames "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" of 400"), std::string::npos);
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << "the progress stays on one line";
    // It ends erased: the last thing written is a return to the start of a blank line.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\r');
    const std::size_t lastDraw = r.err.rfind("\rgames ");
    EXPECT_EQ(r.err.find_first_not_of(" \r", r.err.find('\r', lastDraw + 1)), std::string::npos);
    // The summary on stdout is the same as without a terminal.
    PtyRun piped = SimOnTerminal({"--games", "400", "--seed", "3"}, false);
    auto games = [](const std::string& s) {
        nlohmann::json j = nlohmann::json::parse(s);
        j.erase("wall_s");
        j.erase("games_per_s");
        return j;
    };
    EXPECT_EQ(games(r.out), games(piped.out));
}

TEST(SimProgress, NothingOnAPipeOrWithQuiet) {
    PtyRun piped = SimOnTerminal({"--games", "50"}, false);
    ASSERT_EQ(piped.code, 0);
    EXPECT_EQ(piped.err, "");
    PtyRun quiet = SimOnTerminal({"--games", "50", "--quiet"}, true);
    ASSERT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find("\"games\":50"), std::string::npos) << quiet.out;
}

TEST(SimProgress, RedrawnAtMostTenTimesASecond) {
    using namespace std::chrono;
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    pelmora::ProgressLine line(sink, 100000);
    const auto t0 = steady_clock::now();
    // 100000 games in two seconds: a game every 20 microseconds.
    for (int done = 1; done <= 100000; ++done) line.Update(done, t0 + microseconds(20 * done));
    EXPECT_LE(line.Redraws(), 2 * 10 + 2);
    EXPECT_GE(line.Redraws(), 2 * 10 - 2);
    std::fclose(sink);
}

struct TextCase {
    int done, total;
    double elapsed;
    const char* text;
};

TEST(SimProgress, TextSaysGamesRateAndTimeLeft) {
    const TextCase cases[] = {
        {0, 10, 0.0, "games 0 of 10"},
        {100, 1000, 1.0, "games 100 of 1000, 100 games/s, 9 s left"},
        {1000, 100000, 1.0, "games 1000 of 100000, 1000 games/s, 1 min 39 s left"},
        {10, 100000, 1.0, "games 10 of 100000, 10 games/s, 2 h 46 min left"},
        {1000, 1000, 2.0, "games 1000 of 1000, 500 games/s, 0 s left"},
    };
    for (const auto& c : cases) EXPECT_EQ(pelmora::ProgressLine::Text(c.done, c.total, c.elapsed), c.text);
}

}  // namespace
