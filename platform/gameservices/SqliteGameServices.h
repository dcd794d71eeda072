#pragma once
// The embedded game services: everything in one SQLite file (WAL journal, full
// synchronous commits, foreign keys). Several objects, in one process or several, may
// share the file; each is used from its own thread. Requests do their work at once
// inside the call and queue the callback for Poll(). The schema is in
// docs/game-services.md.
//
// When storage fails:
//  - a database SQLite finds damaged (on opening or in any request) is closed, renamed to
//    "<file>.corrupt" (with its "-wal" and "-shm" files; ".corrupt.1", ... when taken:
//    nothing is deleted or replaced) and a fresh one takes its place at once, with the
//    signed-in player's profile; the request that found it runs once more on the fresh one.
//    The player is told through Report;
//  - a database another program holds locked past the busy timeout fails the request (its
//    callback says so: false, TimeoutError, or a sign-in message) and the next request tries
//    again; a lock that kept the database from opening is tried again by every request;
//  - a database that cannot be opened at all (a read-only directory, a schema of a newer
//    build) turns the services off for the run, told once through Report.
#include <chrono>
#include <memory>
#include <string>

#include "platform/gameservices/GameServices.h"

namespace pelmora {

class SqliteGameServices final : public GameServices {
public:
    // How long a request waits for another program's lock before it fails.
    static constexpr std::chrono::milliseconds kBusyTimeout{5000};

    // Opens or creates the database at path, creating its directory. When that fails
    // the object still works but every request fails (Ready() is false, WhyNotReady()
    // says why).
    explicit SqliteGameServices(const std::string& path, std::chrono::milliseconds busyTimeout = kBusyTimeout);
    ~SqliteGameServices() override;
    SqliteGameServices(const SqliteGameServices&) = delete;
    SqliteGameServices& operator=(const SqliteGameServices&) = delete;

    bool Ready() const;
    // Not ready because another program held the database locked; the next request tries again.
    bool Locked() const;
    // Why the database is not ready, in one line naming the file; empty when it is.
    std::string WhyNotReady() const;
    const std::string& Path() const;

    // Limits on what a request may store.
    static constexpr std::size_t kMaxNameChars = 40;            // player name, in characters
    static constexpr std::size_t kMaxIdBytes = 128;             // board, achievement and saved-game names
    static constexpr std::size_t kMaxDescriptionBytes = 1024;
    static constexpr std::size_t kMaxDataBytes = 3u * 1024 * 1024;
    static constexpr std::size_t kMaxCoverBytes = 800u * 1024;
    static constexpr int kMaxListEntries = 100;
    static constexpr int kSchemaVersion = 1;

    std::size_t Poll() override;
    bool HasQueuedResults() const override;

    void Authenticate(AuthCallback callback) override;
    bool IsAuthenticated() const override;
    std::optional<UserProfile> LocalUser() const override;
    void SignOut() override;
    void SetNameProvider(NameProvider provider) override;
    void SetPlayerNameForSignIn(std::optional<std::string> name) override;

    void ReportScore(const std::string& boardId, std::int64_t score, BoolCallback callback) override;
    void LoadTopScores(const std::string& boardId, int maxEntries, ScoresCallback callback) override;
    void LoadPlayerRank(const std::string& boardId, RankCallback callback) override;
    void SetDefaultLeaderboard(const std::string& boardId) override;
    std::string DefaultLeaderboard() const override;

    bool DefineAchievement(const std::string& id, int totalSteps, bool hidden) override;
    void ReportProgress(const std::string& id, double percent, BoolCallback callback) override;
    void Unlock(const std::string& id, BoolCallback callback) override;
    void Increment(const std::string& id, int steps, std::optional<int> totalSteps,
                   BoolCallback callback) override;
    void LoadAchievements(AchievementsCallback callback) override;

    void OpenSavedGame(const std::string& name, ConflictPolicy policy, OpenCallback callback) override;
    void ReadSavedGame(const SavedGameMetadata& metadata, ReadCallback callback) override;
    void ReadCoverImage(const SavedGameMetadata& metadata, ReadCallback callback) override;
    void CommitSavedGame(const SavedGameMetadata& metadata, const SavedGameUpdate& update,
                         std::vector<std::uint8_t> data, CommitCallback callback) override;
    void DeleteSavedGame(const SavedGameMetadata& metadata, StatusCallback callback) override;
    void FetchAllSavedGames(ListCallback callback) override;
    void ShowSelectSavedGameUI(const std::string& title, int maxEntries, bool allowCreate,
                               bool allowDelete, SelectCallback callback) override;
    void SetSelectionResponder(SelectionResponder responder) override;

private:
    struct Impl;
    // Shared so that a late selection reply can tell whether the object still exists.
    std::shared_ptr<Impl> impl_;
};

}  // namespace pelmora
