// A process killed in the middle of saving must leave the last committed saved game
// readable and intact. A child process commits saved games in a loop and reports each
// commit that returned; the test kills it with SIGKILL at random moments, then checks
// the database.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "tests/platform/gameservices/GameServicesTestSupport.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

std::uint64_t Fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Payload: 8 bytes sequence number, 8 bytes checksum of the body, then a body whose
// size and bytes follow from the sequence number (up to 512 KiB, many pages).
std::vector<std::uint8_t> MakePayload(std::uint64_t seq) {
    std::mt19937_64 gen(seq);
    std::vector<std::uint8_t> body(1 + gen() % (512 * 1024));
    for (auto& b : body) b = static_cast<std::uint8_t>(gen());
    std::vector<std::uint8_t> out(16 + body.size());
    std::uint64_t sum = Fnv1a(body.data(), body.size());
    std::memcpy(out.data(), &seq, 8);
    std::memcpy(out.data() + 8, &sum, 8);
    std::copy(body.begin(), body.end(), out.begin() + 16);
    return out;
}

// The sequence number of an intact payload; nullopt when it is damaged.
std::optional<std::uint64_t> CheckPayload(const std::vector<std::uint8_t>& data) {
    if (data.size() < 17) return std::nullopt;
    std::uint64_t seq = 0, sum = 0;
    std::memcpy(&seq, data.data(), 8);
    std::memcpy(&sum, data.data() + 8, 8);
    if (Fnv1a(data.data() + 16, data.size() - 16) != sum) return std::nullopt;
    if (data != MakePayload(seq)) return std::nullopt;
    return seq;
}

// The child: commits seq, seq+1, ... and writes each number to the pipe once its
// commit has returned success. Never returns.
[[noreturn]] void CommitLoop(const std::string& file, std::uint64_t seq, int out) {
    SqliteGameServices gs(file);
    bool signedIn = false;
    gs.Authenticate([&](bool ok, std::string) { signedIn = ok; });
    gs.Poll();
    if (!signedIn) _exit(3);
    std::optional<SavedGameMetadata> meta;
    for (int i = 0; i < 100000; ++i, ++seq) {
        if (!meta || i % 3 == 0) {  // reopen now and then, as the game does for every save
            gs.OpenSavedGame("ScoreData", ConflictPolicy::LongestPlaytime,
                             [&](SavedGameStatus st, SavedGameMetadata m) {
                                 if (st == SavedGameStatus::Success) meta = std::move(m);
                             });
            gs.Poll();
            if (!meta) _exit(4);
        }
        bool ok = false;
        SavedGameUpdate update{std::chrono::milliseconds(seq * 1000), "commit " + std::to_string(seq),
                               TinyPng(static_cast<std::uint8_t>(seq))};
        gs.CommitSavedGame(*meta, update, MakePayload(seq), [&](SavedGameStatus st, SavedGameMetadata m) {
            ok = st == SavedGameStatus::Success;
            meta = std::move(m);
        });
        gs.Poll();
        if (!ok) _exit(5);
        if (write(out, &seq, sizeof seq) != static_cast<ssize_t>(sizeof seq)) _exit(6);
    }
    _exit(0);
}

std::string IntegrityCheck(const std::string& file) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

TEST(CrashSafetyTest, KilledMidCommitLeavesTheLastCommittedSaveIntact) {
    TempDir dir;
    const std::string file = (dir.Path() / "gs.sqlite").string();
    {
        Services setup(file);
        ASSERT_TRUE(setup.SignIn("player1"));  // remembered: the child signs in silently
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);

    constexpr int kRounds = 60;
    std::uint64_t lastVerified = 0;  // no commit yet
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            CommitLoop(file, lastVerified + 1, fds[1]);
        }
        close(fds[1]);

        // Let the child get some commits through (none in some rounds), then kill it
        // after a random pause, most often in the middle of the next commit.
        std::uint64_t lastReported = lastVerified;
        const int waitFor = static_cast<int>(rng() % 4);
        bool childDied = false;
        for (int k = 0; k < waitFor; ++k) {
            std::uint64_t seq = 0;
            ssize_t n = read(fds[0], &seq, sizeof seq);
            if (n != static_cast<ssize_t>(sizeof seq)) {
                childDied = true;
                break;
            }
            lastReported = seq;
        }
        if (!childDied) usleep(static_cast<useconds_t>(rng() % 4000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with exit code " << WEXITSTATUS(status);
        // Numbers the child wrote before it died count as committed too.
        std::uint64_t seq = 0;
        while (read(fds[0], &seq, sizeof seq) == static_cast<ssize_t>(sizeof seq)) lastReported = seq;
        close(fds[0]);

        ASSERT_EQ(IntegrityCheck(file), "ok");
        Services check(file);
        ASSERT_TRUE(check.SignIn());
        auto [st, meta] = check.Open("ScoreData");
        ASSERT_EQ(st, SavedGameStatus::Success);
        auto [rst, data] = check.Read(meta);
        ASSERT_EQ(rst, SavedGameStatus::Success);
        if (lastReported == 0 && data.empty()) continue;  // killed before the first commit
        auto stored = CheckPayload(data);
        ASSERT_TRUE(stored.has_value()) << "the stored payload is damaged";
        // Every reported commit is there; at most the one in flight got in after it.
        EXPECT_GE(*stored, lastReported);
        EXPECT_LE(*stored, lastReported + 1);
        // Metadata and payload come from the same commit.
        EXPECT_EQ(meta.description, "commit " + std::to_string(*stored));
        EXPECT_EQ(meta.totalPlayedTime, std::chrono::milliseconds(*stored * 1000));
        EXPECT_EQ(check.Cover(meta).second, TinyPng(static_cast<std::uint8_t>(*stored)));
        lastVerified = *stored;
    }
    EXPECT_GT(lastVerified, 0u) << "no round committed anything";
}

}  // namespace
}  // namespace pelmora::testing
