/*
 * Turns callback-based requests into plain calls that return values, and records log and report
 * lines for a test to inspect. A request made through Services passes in a callback, polls once
 * and returns what the callback wrote into local variables, so the callback has to run within that
 * single poll. The capture classes register a listener on construction and remove it on
 * destruction; a mutex guards the lines shared by the listener and the query methods.
 */
#pragma once
// Shared helpers for the game-services tests: a temporary directory per test, a services
// object on a real SQLite file in it, and callbacks that record what they were given.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"
#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/gameservices/SqliteGameServices.h"

namespace pelmora::testing {

using pelmora::testing::TempDir;

// Captures log lines while alive.
class LogCapture {
public:
    LogCapture() {
        // The listener holds `this`, so the object must stay at its address until the destructor
        // removes it. The mutex member already rules out copying and moving.
        id_ = Log::AddListener([this](Log::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, std::string(text));
        });
    }
    // The destructor body runs before the members are destroyed, so the listener is gone while
    // mutex_ and lines_ still exist.
    ~LogCapture() { Log::RemoveListener(id_); }
    bool Contains(Log::Level level, std::string_view part) const {
        std::lock_guard lock(mutex_);
        for (const auto& [l, t] : lines_) {
            // The level must match exactly, while `part` is a case-sensitive substring; an empty
            // `part` matches any line of that level.
            if (l == level && t.find(part) != std::string::npos) return true;
        }
        return false;
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::pair<Log::Level, std::string>> lines_;
};

// Records what the player is told while alive, from a fresh start (lines said by earlier
// tests may be said again), and keeps it off stderr.
class ReportCapture {
public:
    ReportCapture() {
        Report::Reset();
        Report::SetStderr(false);
        id_ = Report::AddListener([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~ReportCapture() {
        Report::RemoveListener(id_);
        // Turns stderr on outright instead of restoring an earlier setting, so keep only one
        // capture alive at a time.
        Report::SetStderr(true);
        Report::Reset();
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock, so the caller can walk it while further lines
        // arrive.
        return lines_;
    }
    // How many lines hold every one of `parts`.
    int Count(std::initializer_list<std::string_view> parts) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& line : lines_) {
            bool all = true;
            // The parts may appear in any order, and a line counts once however often they occur:
            // {"a", "b"} over "ab", "a" and "b a" gives 2. An empty list counts every line.
            for (auto part : parts) all = all && line.find(part) != std::string::npos;
            n += all ? 1 : 0;
        }
        return n;
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Synchronous helpers for tests that are not about callback timing: each issues one
// request, polls once and returns what the callback got (it must have run once).
class Services {
public:
    explicit Services(const std::filesystem::path& file,
                      std::chrono::milliseconds busyTimeout = SqliteGameServices::kBusyTimeout)
        : gs(file.string(), busyTimeout) {}

    bool SignIn(std::optional<std::string> name = std::nullopt, std::string* message = nullptr) {
        // The name has to be set before Authenticate. Without one, the result depends on what the
        // store remembers from an earlier sign-in.
        if (name) gs.SetPlayerNameForSignIn(name);
        int calls = 0;
        bool ok = false;
        gs.Authenticate([&](bool success, std::string msg) {
            ++calls;
            ok = success;
            if (message) *message = std::move(msg);
        });
        gs.Poll();
        // Clears the name once the attempt is over, so that a later SignIn() without a name does
        // not reuse this one.
        gs.SetPlayerNameForSignIn(std::nullopt);
        EXPECT_EQ(calls, 1);
        return ok;
    }

    bool Score(const std::string& board, std::int64_t score) {
        return RunBool([&](BoolCallback cb) { gs.ReportScore(board, score, std::move(cb)); });
    }

    std::pair<bool, std::vector<LeaderboardEntry>> Top(const std::string& board, int max) {
        return Run2<bool, std::vector<LeaderboardEntry>>(
            [&](auto cb) { gs.LoadTopScores(board, max, std::move(cb)); });
    }

    std::pair<bool, std::optional<LeaderboardEntry>> Rank(const std::string& board) {
        return Run2<bool, std::optional<LeaderboardEntry>>([&](auto cb) { gs.LoadPlayerRank(board, std::move(cb)); });
    }

    bool Progress(const std::string& id, double percent) {
        return RunBool([&](BoolCallback cb) { gs.ReportProgress(id, percent, std::move(cb)); });
    }
    bool Unlock(const std::string& id) {
        return RunBool([&](BoolCallback cb) { gs.Unlock(id, std::move(cb)); });
    }
    bool Increment(const std::string& id, int steps, std::optional<int> total = std::nullopt) {
        return RunBool([&](BoolCallback cb) { gs.Increment(id, steps, total, std::move(cb)); });
    }
    std::pair<bool, std::vector<AchievementRecord>> Achievements() {
        return Run2<bool, std::vector<AchievementRecord>>([&](auto cb) { gs.LoadAchievements(std::move(cb)); });
    }

    std::pair<SavedGameStatus, SavedGameMetadata> Open(const std::string& name,
                                                       ConflictPolicy policy = ConflictPolicy::LongestPlaytime) {
        return Run2<SavedGameStatus, SavedGameMetadata>(
            [&](auto cb) { gs.OpenSavedGame(name, policy, std::move(cb)); });
    }
    std::pair<SavedGameStatus, std::vector<std::uint8_t>> Read(const SavedGameMetadata& m) {
        return Run2<SavedGameStatus, std::vector<std::uint8_t>>([&](auto cb) { gs.ReadSavedGame(m, std::move(cb)); });
    }
    std::pair<SavedGameStatus, std::vector<std::uint8_t>> Cover(const SavedGameMetadata& m) {
        return Run2<SavedGameStatus, std::vector<std::uint8_t>>([&](auto cb) { gs.ReadCoverImage(m, std::move(cb)); });
    }
    std::pair<SavedGameStatus, SavedGameMetadata> Commit(const SavedGameMetadata& m, const SavedGameUpdate& u,
                                                         std::vector<std::uint8_t> data) {
        // Moving `data` out of the capture is fine because Run2 calls `issue` exactly once.
        return Run2<SavedGameStatus, SavedGameMetadata>(
            [&](auto cb) { gs.CommitSavedGame(m, u, std::move(data), std::move(cb)); });
    }
    SavedGameStatus Delete(const SavedGameMetadata& m) {
        int calls = 0;
        // Starts as a failure, so a callback that never ran cannot pass for success.
        SavedGameStatus status = SavedGameStatus::InternalError;
        gs.DeleteSavedGame(m, [&](SavedGameStatus s) {
            ++calls;
            status = s;
        });
        gs.Poll();
        EXPECT_EQ(calls, 1);
        return status;
    }
    std::pair<SavedGameStatus, std::vector<SavedGameMetadata>> List() {
        return Run2<SavedGameStatus, std::vector<SavedGameMetadata>>(
            [&](auto cb) { gs.FetchAllSavedGames(std::move(cb)); });
    }

    // Public so that tests can reach calls without a wrapper here, such as SignOut and
    // DefineAchievement.
    SqliteGameServices gs;

private:
    template <class F>
    bool RunBool(F issue) {
        int calls = 0;
        bool ok = false;
        // The callback writes to locals by reference, which is why the poll must happen before
        // this function returns.
        issue([&](bool success) {
            ++calls;
            ok = success;
        });
        gs.Poll();
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. After a
        // failed count the caller still receives the initial value.
        EXPECT_EQ(calls, 1);
        return ok;
    }

    // A and B must be spelled out by the caller, since only F can be deduced from the argument.
    template <class A, class B, class F>
    std::pair<A, B> Run2(F issue) {
        int calls = 0;
        std::pair<A, B> out{};
        issue([&](A a, B b) {
            ++calls;
            out = {std::move(a), std::move(b)};
        });
        gs.Poll();
        EXPECT_EQ(calls, 1);
        return out;
    }
};

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Bytes that start like a PNG (the store checks the signature only), tagged so that two
// covers differ.
inline std::vector<std::uint8_t> TinyPng(std::uint8_t tag) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The sum is cut to one byte and wraps: tag 250 gives 250 to 255, then 0 to 25. Tags 256 apart
    // in a wider counter therefore give the same cover.
    for (int i = 0; i < 32; ++i) png.push_back(static_cast<std::uint8_t>(tag + i));
    return png;
}

}  // namespace pelmora::testing
