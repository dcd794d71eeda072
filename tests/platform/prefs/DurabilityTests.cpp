// A writer killed with SIGKILL at any moment leaves one whole, consistent state on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/prefs/FilePreferenceStore.h"
#include "tests/platform/prefs/PrefsTestSupport.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::LogRecorder;
using test::TempDir;

constexpr int kIntKeys = 16;
constexpr int kTextKeys = 8;

std::string TextFor(int generation, int key) {
    // Big enough that a kill often lands in the middle of writing the file.
    return "generation " + std::to_string(generation) + " key " + std::to_string(key) + "\n" +
           std::string(2048, static_cast<char>('a' + (generation + key) % 26));
}

void WriteGeneration(PreferenceStore& store, int generation) {
    store.SetInt("gen", generation);
    for (int k = 0; k < kIntKeys; ++k) store.SetInt("n" + std::to_string(k), generation);
    for (int k = 0; k < kTextKeys; ++k) store.SetString("t" + std::to_string(k), TextFor(generation, k));
}

// The generation every key agrees on, or -1 when the keys are missing or mixed.
int ConsistentGeneration(const PreferenceStore& store) {
    if (!store.HasKey("gen")) return -1;
    const int generation = store.GetInt("gen", -1);
    for (int k = 0; k < kIntKeys; ++k)
        if (store.GetInt("n" + std::to_string(k), -1) != generation) return -1;
    for (int k = 0; k < kTextKeys; ++k)
        if (store.GetString("t" + std::to_string(k)) != TextFor(generation, k)) return -1;
    return generation;
}

// What the writer child tells the parent through a pipe. Each message is written in one
// piece (well under PIPE_BUF), so the parent never sees half of one.
struct Message {
    char tag;  // 'S': about to flush `generation`, 'D': that flush returned true
    int32_t generation;
};

[[noreturn]] void RunWriter(const fs::path& file, int out) {
    FilePreferenceStore store(file);
    int generation = ConsistentGeneration(store);
    if (generation < 0) _exit(2);  // the child saw a broken state on its own load
    for (;;) {
        ++generation;
        WriteGeneration(store, generation);
        Message started{'S', generation};
        if (write(out, &started, sizeof started) != sizeof started) _exit(4);
        if (!store.Flush()) _exit(3);
        Message done{'D', generation};
        if (write(out, &done, sizeof done) != sizeof done) _exit(4);
    }
}

struct ChildGuard {
    pid_t pid = -1;
    ~ChildGuard() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool ReadMessage(int fd, Message& message) {
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&message);
    while (got < sizeof message) {
        ssize_t n = read(fd, bytes + got, sizeof message - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

TEST(PreferencesDurability, KilledWriterLeavesOneWholeGeneration) {
    TempDir dir;
    const fs::path file = dir / "prefs.dat";
    {
        FilePreferenceStore seed(file);
        WriteGeneration(seed, 0);
        ASSERT_TRUE(seed.Flush());
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a bound, not a check

    int onDisk = 0;  // the generation verified after the previous kill
    int rounds = 0;
    int killsMidFlush = 0;
    for (; rounds < 200 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ChildGuard child;
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            close(fds[0]);
            RunWriter(file, fds[1]);
        }
        close(fds[1]);

        int started = -1;
        int done = -1;
        auto note = [&](const Message& m) {
            if (m.tag == 'S') started = m.generation;
            if (m.tag == 'D') done = m.generation;
        };
        // Every third round waits for a few finished flushes first, so the writer surely makes
        // progress; the others may kill it anywhere, even while it is still loading.
        if (rounds % 3 == 0) {
            const int wanted = 1 + static_cast<int>(rng() % 3);
            for (int seen = 0; seen < wanted;) {
                Message m{};
                ASSERT_TRUE(ReadMessage(fds[0], m)) << "the writer stopped on its own";
                note(m);
                if (m.tag == 'D') ++seen;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        kill(child.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        child.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer exited with code " << WEXITSTATUS(status);
        for (Message m{}; ReadMessage(fds[0], m);) note(m);
        close(fds[0]);

        std::set<int> possible{done >= 0 ? done : onDisk};
        if (started > done) {
            possible.insert(started);
            ++killsMidFlush;
        }

        LogRecorder log;
        FilePreferenceStore reader(file);
        ASSERT_TRUE(log.Errors().empty()) << log.Errors().front();
        const int generation = ConsistentGeneration(reader);
        ASSERT_GE(generation, 0) << "keys missing or from different generations";
        ASSERT_TRUE(possible.count(generation)) << "generation " << generation << " was never flushed";
        ASSERT_FALSE(fs::exists(dir / "prefs.dat.corrupt"));
        onDisk = generation;
    }
    EXPECT_GT(onDisk, 0);
    RecordProperty("rounds", rounds);
    RecordProperty("kills_mid_flush", killsMidFlush);
}

}  // namespace
}  // namespace pelmora
