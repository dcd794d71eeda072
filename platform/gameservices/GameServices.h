#pragma once
// The game's view of its game services: sign-in of the local player, leaderboards,
// achievements and saved games. The embedded default keeps everything in one SQLite
// file (SqliteGameServices); a networked backend can take its place behind this
// interface without the game noticing.
//
// Threading and callbacks. An object is used from one thread, the frame loop's.
// Every request that takes a callback gets exactly one call of it, and never inside
// the request itself: results are queued and delivered by Poll(), which the frame
// loop calls once per frame. A callback may issue new requests; their results come
// with a later Poll(). An empty callback is allowed (the request still runs).
// Callbacks still queued when the object is destroyed are dropped.
//
// Ownership. Scores, achievement progress and saved games belong to the signed-in
// player. With nobody signed in every such request fails (false, or
// SavedGameStatus::NotAuthorized). A request can never read or change another
// player's data; saved-game metadata handed out in one sign-in session is refused in
// any other session (NotAuthorized), even for the same player after signing in again.
// Leaderboard listings are the one shared view: they show every player's best score
// and user name, as a leaderboard does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// ---- sign-in -------------------------------------------------------------------

struct UserProfile {
    std::string id;        // stable, unique per player
    std::string userName;  // exactly as the player typed it
    std::string imageName; // empty when the player has no picture
    std::vector<std::string> friends;  // ids; the embedded store keeps none
};

using AuthCallback = std::function<void(bool success, std::string message)>;
// Asked when a sign-in needs a player name; nullopt means the player gave none
// (closed the dialog), and the sign-in fails.
using NameProvider = std::function<std::optional<std::string>()>;

// ---- leaderboards and achievements -------------------------------------------------

struct LeaderboardEntry {
    int rank = 0;  // 1 = best
    std::string userId;
    std::string userName;
    std::int64_t score = 0;
};

// An achievement has a number of steps (1 for a plain one). Progress is kept in whole
// steps and never goes down; it is completed when all steps are done.
struct AchievementRecord {
    std::string id;
    bool completed = false;
    bool hidden = false;  // hidden until completed
    std::chrono::system_clock::time_point lastReported{};  // epoch when never reported
    double percent = 0.0;  // 100 * currentSteps / totalSteps
    int currentSteps = 0;
    int totalSteps = 1;
};

using BoolCallback = std::function<void(bool success)>;
using ScoresCallback = std::function<void(bool success, std::vector<LeaderboardEntry> entries)>;
using RankCallback = std::function<void(bool success, std::optional<LeaderboardEntry> entry)>;
using AchievementsCallback = std::function<void(bool success, std::vector<AchievementRecord> records)>;

// ---- saved games ---------------------------------------------------------------------

enum class SavedGameStatus {
    Success,
    TimeoutError,   // the store stayed busy (another writer) past the wait limit
    InternalError,  // the store failed (disk, database, no selection screen)
    NotAuthorized,  // nobody signed in, or metadata of another sign-in session
    BadInputError,  // bad name, metadata not opened, saved game gone, data too large
    ConflictLost,   // commit dropped: another version from the same base won (see CommitSavedGame)
};

enum class SelectUIStatus {
    Selected,       // a saved game was chosen, or (empty file name) "create new" was asked for
    Closed,         // the player closed the screen
    TimeoutError,
    InternalError,  // also: no selection screen is installed
    NotAuthorized,
    BadInputError,  // bad arguments, or an answer the screen did not offer
};

// What decides between two commits made from the same opened version.
enum class ConflictPolicy {
    LongestPlaytime,  // the version with the longer played time stays; a tie keeps the stored one
    MostRecent,       // the later commit stays
    KeepExisting,     // the version already stored stays
};

std::string_view ToString(SavedGameStatus status);
std::string_view ToString(SelectUIStatus status);
std::string_view ToString(ConflictPolicy policy);

struct SavedGameMetadata {
    std::string fileName;
    std::string description;
    std::string coverImageUrl;  // empty when the saved game has no cover image
    bool isOpen = false;        // true only for metadata from Open/Commit: can be read and committed
    std::chrono::milliseconds totalPlayedTime{0};
    std::chrono::system_clock::time_point lastModified{};
    // Filled in by the services; a request refuses metadata whose fields were not
    // handed out in the current session.
    std::int64_t version = 0;   // the stored version this metadata was opened at
    std::string ownerId;        // the player it belongs to
    std::uint64_t session = 0;  // the sign-in session that handed it out
    ConflictPolicy conflictPolicy = ConflictPolicy::LongestPlaytime;
};

struct SavedGameUpdate {
    std::chrono::milliseconds playedTime{0};
    std::string description;
    std::optional<std::vector<std::uint8_t>> coverPng;  // nullopt keeps the stored cover
};

using OpenCallback = std::function<void(SavedGameStatus status, SavedGameMetadata metadata)>;
using ReadCallback = std::function<void(SavedGameStatus status, std::vector<std::uint8_t> data)>;
using CommitCallback = std::function<void(SavedGameStatus status, SavedGameMetadata metadata)>;
using StatusCallback = std::function<void(SavedGameStatus status)>;
using ListCallback = std::function<void(SavedGameStatus status, std::vector<SavedGameMetadata> games)>;
using SelectCallback = std::function<void(SelectUIStatus status, SavedGameMetadata metadata)>;

// The selection screen. ShowSelectSavedGameUI hands the request to the installed
// responder (the desktop front end's screen, or a test); the responder answers through
// the reply, at once or in a later frame, on the owner's thread. Only the first reply
// counts; a reply after the services object is gone is ignored.
struct SelectionRequest {
    std::string title;
    int maxEntries = 0;
    bool allowCreate = false;
    bool allowDelete = false;
    std::vector<SavedGameMetadata> entries;  // the player's saved games, newest first, at most maxEntries
};

enum class SelectionAction { Choose, CreateNew, Cancel };

struct SelectionAnswer {
    SelectionAction action = SelectionAction::Cancel;
    std::string fileName;                 // for Choose: one of the listed entries
    std::vector<std::string> deleteFirst; // entries the player deleted on the screen (needs allowDelete)
};

using SelectionReply = std::function<void(SelectionAnswer answer)>;
using SelectionResponder = std::function<void(const SelectionRequest& request, SelectionReply reply)>;

// ---- the interface -------------------------------------------------------------------

class GameServices {
public:
    virtual ~GameServices() = default;

    // Delivers the queued results of earlier requests (those queued before this call).
    // Returns how many callbacks ran.
    virtual std::size_t Poll() = 0;
    // Whether results are queued for the next Poll (a services object that cannot tell says yes).
    virtual bool HasQueuedResults() const { return true; }

    // Sign-in. Already signed in: succeeds again. Otherwise the remembered profile signs
    // in silently; a database with none asks for a name: the name set with
    // SetPlayerNameForSignIn, else the NameProvider; no name fails the sign-in with a
    // message. A name given with SetPlayerNameForSignIn also picks the player when
    // another profile is remembered. A name is kept exactly as given; the same name
    // signs in to the same profile.
    virtual void Authenticate(AuthCallback callback) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual std::optional<UserProfile> LocalUser() const = 0;
    // Signs out and forgets the remembered profile: the next sign-in asks for a name.
    virtual void SignOut() = 0;
    virtual void SetNameProvider(NameProvider provider) = 0;
    virtual void SetPlayerNameForSignIn(std::optional<std::string> name) = 0;

    // Leaderboards (created on first use). A board keeps each player's best score
    // (higher is better); equal scores rank by who reached them first.
    virtual void ReportScore(const std::string& boardId, std::int64_t score, BoolCallback callback) = 0;
    virtual void LoadTopScores(const std::string& boardId, int maxEntries, ScoresCallback callback) = 0;
    // Succeeds with nullopt when the player has no score on the board.
    virtual void LoadPlayerRank(const std::string& boardId, RankCallback callback) = 0;
    // The board the leaderboard screen opens on; needs no sign-in.
    virtual void SetDefaultLeaderboard(const std::string& boardId) = 0;
    virtual std::string DefaultLeaderboard() const = 0;

    // Achievements. DefineAchievement declares one for every player (no sign-in needed);
    // it fails when the id exists with another step count. An achievement used before
    // it is defined is created: with totalSteps for Increment when given, else with 100
    // steps (one step per percent), not hidden.
    virtual bool DefineAchievement(const std::string& id, int totalSteps, bool hidden) = 0;
    // Sets progress to percent (0..100, more counts as 100), rounded down to whole steps;
    // a lower value than the stored progress succeeds and changes nothing.
    virtual void ReportProgress(const std::string& id, double percent, BoolCallback callback) = 0;
    virtual void Unlock(const std::string& id, BoolCallback callback) = 0;  // progress 100
    // Adds steps (> 0), capped at the total. totalSteps must match a defined achievement.
    virtual void Increment(const std::string& id, int steps, std::optional<int> totalSteps,
                           BoolCallback callback) = 0;
    // Every defined achievement with the player's progress, ordered by id.
    virtual void LoadAchievements(AchievementsCallback callback) = 0;

    // Saved games, by name per player. Open creates an empty saved game when the name
    // is missing and returns open metadata at the stored version.
    virtual void OpenSavedGame(const std::string& name, ConflictPolicy policy, OpenCallback callback) = 0;
    // The stored payload (empty for a new saved game).
    virtual void ReadSavedGame(const SavedGameMetadata& metadata, ReadCallback callback) = 0;
    virtual void ReadCoverImage(const SavedGameMetadata& metadata, ReadCallback callback) = 0;
    // Stores update + data. When the saved game has moved on since metadata.version (a
    // second writer committed from the same version), the conflict policy of the
    // metadata decides: the winning version is stored, the losing one is logged as a
    // warning and dropped. A losing commit reports ConflictLost with the metadata of the
    // version that stays (open at its version); a winning commit reports Success.
    // A commit that was stored reports Success even if a later conflicting commit
    // replaces it (that replacement is logged). On Success the returned metadata is open
    // at the new version, so the caller may commit again.
    virtual void CommitSavedGame(const SavedGameMetadata& metadata, const SavedGameUpdate& update,
                                 std::vector<std::uint8_t> data, CommitCallback callback) = 0;
    virtual void DeleteSavedGame(const SavedGameMetadata& metadata, StatusCallback callback) = 0;
    // The player's saved games, newest first (not open).
    virtual void FetchAllSavedGames(ListCallback callback) = 0;
    // Selected with a listed entry's metadata (not open: open it by name), Selected with
    // empty metadata for "create new", Closed on cancel.
    virtual void ShowSelectSavedGameUI(const std::string& title, int maxEntries, bool allowCreate,
                                       bool allowDelete, SelectCallback callback) = 0;
    virtual void SetSelectionResponder(SelectionResponder responder) = 0;
};

}  // namespace pelmora
