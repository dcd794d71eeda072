#pragma once
// Programs run by the tests as a user runs them: a child process whose stderr the test reads, and
// an X server of the test's own (Xvfb on a display it picks itself). The same helpers as the
// command-line tests of pelmora use, for the window tests of this folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace pelmora::testing::proc {

// A program started with its stderr read by the test, stdout and stdin on /dev/null.
class Child {
public:
    Child(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
          int extraFd = -1) {
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
        if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
        args.insert(args.begin(), program);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipefd[1]);
        err_ = pipefd[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    const std::string& Err() const { return text_; }

    // Reads stderr until `text` has come (true) or the stream ends.
    bool ReadUntil(const std::string& text) {
        while (text_.find(text) == std::string::npos)
            if (!ReadSome()) return false;
        return true;
    }
    void Signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // The rest of stderr, then the exit code (-1 when a signal ended the program).
    int Wait() {
        while (ReadSome()) {
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }

private:
    // A safety net, not a measure: a program that neither writes nor ends for this long is
    // stopped, and the test fails on what it said so far instead of hanging.
    static constexpr int kSilenceLimitMs = 300 * 1000;

    // False at the end of the stream.
    bool ReadSome() {
        if (err_ < 0) return false;
        pollfd p{err_, POLLIN, 0};
        int ready = 0;
        do ready = poll(&p, 1, kSilenceLimitMs);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            text_ += "\n[the test stopped the program: nothing came for 300 s]\n";
            Signal(SIGKILL);
            return false;
        }
        char buf[4096];
        ssize_t n = read(err_, buf, sizeof buf);
        if (n <= 0) return false;
        text_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int err_ = -1;
    std::string text_;
};

// An X server of the test's own.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        server_ = std::make_unique<Child>(
            "Xvfb", std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1280x720x24", "-nolisten", "tcp"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"}, fds[1]);
        close(fds[1]);
        if (!server_->Started()) {
            close(fds[0]);
            return;
        }
        // The server writes its display number when it takes connections.
        std::string number;
        char c;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 60000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        if (server_ && server_->Started()) {
            server_->Signal(SIGTERM);
            server_->Wait();
        }
    }
    // Empty when no server could be started.
    const std::string& Display() const { return display_; }
    std::string Why() const { return server_ ? server_->Err() : "Xvfb did not start"; }

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

}  // namespace pelmora::testing::proc
