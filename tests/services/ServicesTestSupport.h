#pragma once
// Shared pieces of the services tests: a temporary directory, a log recorder with levels, a small
// HTTP server on 127.0.0.1, a second services object on the same database (another device or
// another writer), and a fixture with the settings object and the services controller on a real
// engine, the embedded services installed on a real SQLite file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TinyHttpServer.h"
#include "dialogs/DialogManager.h"
#include "front/ConfigData.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/gameservices/SqliteGameServices.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/speech/HostPlugin.h"
#include "services/GPGSIds.h"
#include "services/GPGSManager.h"
#include "services/PageSource.h"
#include "services/ServicesSetup.h"

namespace pelmora::svctest {

using pelmora::testing::TempDir;

class LogLines {
public:
    LogLines() {
        id_ = Log::AddListener([this](Log::Level level, std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, std::string(text));
        });
    }
    ~LogLines() { Log::RemoveListener(id_); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    int Count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.second == line; }));
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    bool Has(Log::Level level, const std::string& line) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](auto& l) { return l.first == level && l.second == line; });
    }
    int CountPrefix(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::count_if(lines_.begin(), lines_.end(), [&](auto& l) { return l.second.rfind(prefix, 0) == 0; }));
    }
    std::vector<std::string> WithPrefix(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& l : lines_)
            if (l.second.rfind(prefix, 0) == 0) out.push_back(l.second);
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    int id_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::pair<Log::Level, std::string>> lines_;
};

using pelmora::testing::TinyHttpServer;

// Steps the engine until the condition holds, sleeping a little between frames so that work on
// other threads (an HTTP transfer) can finish; gives up after many frames.
template <class F>
bool StepUntil(Engine& engine, F condition, int maxFrames = 4000) {
    for (int i = 0; i < maxFrames && !condition(); ++i) {
        engine.Step();
        if (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// A second services object on the same database: another device of the same player, another
// player, or a second writer. Every request is polled at once.
class Peer {
public:
    Peer(const std::filesystem::path& db, const std::string& player) : gs_(db.string()) {
        gs_.SetPlayerNameForSignIn(player);
        bool ok = false;
        gs_.Authenticate([&](bool success, std::string) { ok = success; });
        gs_.Poll();
        EXPECT_TRUE(ok) << "peer sign-in as " << player;
    }
    SqliteGameServices& Services() { return gs_; }
    std::string Id() const { return gs_.LocalUser() ? gs_.LocalUser()->id : std::string(); }

    SavedGameMetadata Open(const std::string& name) {
        SavedGameMetadata out;
        gs_.OpenSavedGame(name, ConflictPolicy::LongestPlaytime, [&](SavedGameStatus st, SavedGameMetadata m) {
            EXPECT_EQ(st, SavedGameStatus::Success);
            out = std::move(m);
        });
        gs_.Poll();
        return out;
    }
    SavedGameStatus Commit(const SavedGameMetadata& m, const std::string& text,
                           std::chrono::milliseconds played = std::chrono::milliseconds(1000)) {
        SavedGameStatus out = SavedGameStatus::InternalError;
        gs_.CommitSavedGame(m, {played, "peer", std::nullopt}, {text.begin(), text.end()},
                            [&](SavedGameStatus st, SavedGameMetadata) { out = st; });
        gs_.Poll();
        return out;
    }
    void Write(const std::string& name, const std::string& text) {
        EXPECT_EQ(Commit(Open(name), text), SavedGameStatus::Success);
    }
    // The payload of the saved game; nullopt when the player has none of that name.
    std::optional<std::string> Read(const std::string& name) {
        if (!Exists(name)) return std::nullopt;
        std::optional<std::string> out;
        gs_.ReadSavedGame(Open(name), [&](SavedGameStatus st, std::vector<std::uint8_t> data) {
            if (st == SavedGameStatus::Success) out = std::string(data.begin(), data.end());
        });
        gs_.Poll();
        return out;
    }
    std::vector<std::uint8_t> Cover(const std::string& name) {
        std::vector<std::uint8_t> out;
        gs_.ReadCoverImage(Open(name), [&](SavedGameStatus, std::vector<std::uint8_t> data) { out = std::move(data); });
        gs_.Poll();
        return out;
    }
    std::vector<SavedGameMetadata> List() {
        std::vector<SavedGameMetadata> out;
        gs_.FetchAllSavedGames([&](SavedGameStatus, std::vector<SavedGameMetadata> games) { out = std::move(games); });
        gs_.Poll();
        return out;
    }
    bool Exists(const std::string& name) {
        auto games = List();
        return std::any_of(games.begin(), games.end(), [&](auto& g) { return g.fileName == name; });
    }
    std::optional<LeaderboardEntry> Rank(const std::string& board) {
        std::optional<LeaderboardEntry> out;
        gs_.LoadPlayerRank(board, [&](bool, std::optional<LeaderboardEntry> e) { out = std::move(e); });
        gs_.Poll();
        return out;
    }
    void Score(const std::string& board, std::int64_t score) {
        bool ok = false;
        gs_.ReportScore(board, score, [&](bool success) { ok = success; });
        gs_.Poll();
        EXPECT_TRUE(ok);
    }
    std::optional<AchievementRecord> Achievement(const std::string& id) {
        std::optional<AchievementRecord> out;
        gs_.LoadAchievements([&](bool, std::vector<AchievementRecord> records) {
            for (auto& r : records)
                if (r.id == id) out = r;
        });
        gs_.Poll();
        return out;
    }

private:
    SqliteGameServices gs_;
};

// Runs the real sqlite3 client on the database and gives what it printed.
inline std::string Sqlite3(const std::filesystem::path& db, const std::string& sql) {
    std::string command = "/usr/bin/sqlite3 '" + db.string() + "' \"" + sql + "\" 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "popen failed";
    std::string out;
    char buf[512];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int status = pclose(p);
    if (status != 0) out += "[exit " + std::to_string(status) + "]";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The settings object and the services controller on one object, as the title screen makes them,
// with the embedded services installed on a database in a temporary directory.
class ControllerFixture : public ::testing::Test {
protected:
    TempDir dir;
    MemoryPreferenceStore prefs;
    RecordingHostPlugin host;
    std::unique_ptr<Engine> engine;
    LogLines log;
    GPGSManager* g = nullptr;
    ConfigData* config = nullptr;

    void SetUp() override {
        SetPrefs(&prefs);
        InstallHostPlugin(&host);
        DialogManager::Instance().Reset();
        ResetServicesSetup();
        SetPageSource({});
        GPGSManager::messages.clear();
        GPGSManager::scrollPosition = {0, 0};
        ASSERT_TRUE(InstallSqliteGameServices(dir.Path()));
        engine = std::make_unique<Engine>();
        GameObject* o = engine->CreateObject("ConfigData");
        config = o->AddComponent<ConfigData>();
        g = o->AddComponent<GPGSManager>();
        engine->Step();  // both start
    }
    void TearDown() override {
        engine.reset();
        ResetServicesSetup();
        SetPageSource({});
        DialogManager::Instance().Reset();
        InstallHostPlugin(nullptr);
        SetPrefs(nullptr);
    }

    std::filesystem::path Db() const { return GameServicesFile(dir.Path()); }
    void Frames(int n = 3) { engine->RunFrames(n); }

    // Signs in through the controller with this name and hands the result over as the title
    // screen does (config_ID = the user name, LoginState 2).
    bool SignIn(const std::string& name) {
        SetPlayerNameForSignIn(name);
        int before = g->SignInResults();
        g->LogIn();
        engine->RunUntil([&] { return g->SignInResults() > before; }, 2_s);
        if (!g->Authenticated()) return false;
        config->config_ID = g->UserName();
        g->LoginState = 2;
        return true;
    }
    void SetStats(int total, int win, int lose, int point) {
        g->GameTotal = total;
        g->GameWin = win;
        g->GameLose = lose;
        g->GamePoint = point;
    }
};

}  // namespace pelmora::svctest

namespace pelmora {
inline void PrintTo(const PlayerStats& s, std::ostream* os) {
    *os << "{" << s.GameTotal << ", " << s.GameWin << ", " << s.GameLose << ", " << s.GamePoint << "}";
}
}  // namespace pelmora
