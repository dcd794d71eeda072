#pragma once
// A program of ours (pelmora-server, pelmora-sim) run as a child process by a test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmora::testing {

// A program of ours run as a process: its stdout read by line, killed and reaped at the end.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = fdopen(out[0], "r");
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (stdout_) fclose(stdout_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The next line it prints (blocks until it comes, or the process ends: "").
    std::string Line() {
        char buffer[4096];
        if (!fgets(buffer, sizeof buffer, stdout_)) return {};
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    // Ends it now, as a crash would (SIGKILL), and reaps it.
    void Kill() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        Wait();
    }
    // Waits for it to end by itself; its exit status.
    int Exit() {
        Wait();
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    void Wait() {
        if (pid_ <= 0) return;
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int status_ = 0;
    FILE* stdout_ = nullptr;
};

}  // namespace pelmora::testing
