/*
 * Keeps player profiles, leaderboards, achievements and saved games in one SQLite file. A request
 * does its database work at once on the calling thread, usually inside Impl::Run, and a result
 * meant for a callback is queued until Poll hands it out. Run and Request share a depth counter,
 * so that a locked database is reopened, or a damaged one replaced, only at the outermost request.
 * The signed-in player and a session number live in Impl; saved-game metadata is stamped with both
 * and checked against them when it comes back.
 */
#include "platform/gameservices/SqliteGameServices.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Report.h"
#include "platform/gameservices/Sqlite.h"

namespace pelmora {
namespace {

using Clock = std::chrono::system_clock;

// Wall-clock milliseconds, the form in which the tables store times; FromMs turns them back. The
// clock can be set back, so ordering rests on the counters score_seq and saved_game_version, not
// on these times.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

Clock::time_point FromMs(std::int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); }

// The eight bytes every PNG file starts with. DoCommit compares a new cover image with them and
// looks at nothing after them.
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The schema, version 1. Run once, inside the transaction that records the version.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE schema_version (
    version INTEGER NOT NULL
);
CREATE TABLE counters (
    name  TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
INSERT INTO counters (name, value) VALUES ('saved_game_version', 0), ('score_seq', 0);
CREATE TABLE players (
    id         TEXT PRIMARY KEY,
    user_name  TEXT NOT NULL UNIQUE,
    image_name TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE TABLE remembered_player (
    slot      INTEGER PRIMARY KEY CHECK (slot = 1),
    player_id TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE
);
CREATE TABLE leaderboard_scores (
    board_id    TEXT NOT NULL,
    player_id   TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    score       INTEGER NOT NULL,
    seq         INTEGER NOT NULL,
    achieved_at INTEGER NOT NULL,
    PRIMARY KEY (board_id, player_id)
);
CREATE INDEX leaderboard_rank ON leaderboard_scores (board_id, score DESC, seq);
CREATE TABLE achievements (
    id          TEXT PRIMARY KEY,
    total_steps INTEGER NOT NULL CHECK (total_steps >= 1),
    hidden      INTEGER NOT NULL CHECK (hidden IN (0, 1))
);
CREATE TABLE achievement_progress (
    player_id      TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    achievement_id TEXT NOT NULL REFERENCES achievements(id) ON DELETE CASCADE,
    current_steps  INTEGER NOT NULL CHECK (current_steps >= 0),
    last_reported  INTEGER NOT NULL,
    PRIMARY KEY (player_id, achievement_id)
);
CREATE TABLE saved_games (
    id             INTEGER PRIMARY KEY,
    player_id      TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
    name           TEXT NOT NULL,
    description    TEXT NOT NULL DEFAULT '',
    played_time_ms INTEGER NOT NULL DEFAULT 0 CHECK (played_time_ms >= 0),
    last_modified  INTEGER NOT NULL,
    version        INTEGER NOT NULL,
    data           BLOB NOT NULL,
    cover_png      BLOB,
    UNIQUE (player_id, name)
);
INSERT INTO schema_version (version) VALUES (1);
)sql";

// Columns every saved-game metadata query selects, in this order.
constexpr const char* kMetaColumns =
    "id, name, description, played_time_ms, last_modified, version, cover_png IS NOT NULL";

// Valid UTF-8 without control characters; counts code points.
bool CleanUtf8(std::string_view text, std::size_t& chars) {
    // The count is the full length only when the result is true; after a refusal it covers just
    // the characters before the bad one. Empty text passes with a count of 0, so callers that need
    // some text test for that themselves.
    chars = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // The lead byte tells the length and holds the top bits of the code point. For C3 A9, C3
        // matches the two-byte pattern and leaves 3; the loop below then adds six bits from A9, (3
        // << 6) | 0x29, which gives U+00E9.
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte with no lead byte before it, or a byte from 0xF8 up, which
            // starts no UTF-8 sequence.
            return false;
        }
        // Tested before the continuation bytes are read, so that a sequence cut off at the end
        // does not lead past the view.
        if (i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the sequence length, 1 to 4, and holds the smallest code point that
        // needs that length. C0 AF decodes to 0x2F, which is below kMin[2] = 0x80 and is refused;
        // otherwise one character could be spelled in several ways and names that look equal would
        // differ as keys.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
        i += len;
        ++chars;
    }
    return true;
}

// Board, achievement and saved-game names: 1..kMaxIdBytes bytes of clean text.
bool ValidId(std::string_view id) {
    // The count is needed only to call CleanUtf8. The limit here is in bytes, unlike the limit on
    // player names, which DoAuthenticate applies to code points.
    std::size_t chars = 0;
    return !id.empty() && id.size() <= SqliteGameServices::kMaxIdBytes && CleanUtf8(id, chars);
}

// Builds 32 hex digits from four 32-bit draws, the lowest four bits of each draw first: 0x1234abcd
// is appended as "dcba4321". The id is the primary key of players, so a repeated one would make
// the insert fail, not merge two players.
std::string RandomId() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t v = rd();
        for (int k = 0; k < 8; ++k) {
            id.push_back(kHex[v & 0xF]);
            v >>= 4;
        }
    }
    return id;
}

// Sessions are unique within the process, so metadata from one services object is
// refused by another, and metadata from before a sign-out by the next sign-in.
std::uint64_t NextSession() {
    // The starting value is made once, on first use. Its low bit is set so that it cannot be 0,
    // which stands for signed out in Impl::session. The random part sits above bit 20, so about a
    // million sign-ins fit before counting reaches it, and runs of the program are unlikely to
    // share numbers.
    static std::atomic<std::uint64_t> counter{[] {
        std::random_device rd;
        return (static_cast<std::uint64_t>(rd()) << 20) | 1u;
    }()};
    return counter.fetch_add(1);
}

using sqlite::IsBusy;

// A lock may go away, so it is reported as a timeout that the caller can try again. Any other
// code, damage included, becomes an internal error.
SavedGameStatus StatusFor(int code) {
    return IsBusy(code) ? SavedGameStatus::TimeoutError : SavedGameStatus::InternalError;
}

// Meant for failures only: Success has no counterpart here and would fall into the default.
SelectUIStatus ToSelectStatus(SavedGameStatus s) {
    switch (s) {
        case SavedGameStatus::TimeoutError: return SelectUIStatus::TimeoutError;
        case SavedGameStatus::NotAuthorized: return SelectUIStatus::NotAuthorized;
        case SavedGameStatus::BadInputError: return SelectUIStatus::BadInputError;
        default: return SelectUIStatus::InternalError;
    }
}

// Renames without ever replacing what is at `to`: 0, or the errno (EEXIST when `to` is taken).
int RenameNoReplace(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the kernel tests the target and renames in one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // EINVAL comes from a file system without the flag and ENOSYS from a kernel without the call.
    // Any other errno, EEXIST included, is a real answer and goes back to the caller.
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system that cannot refuse to replace: look first, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool Exists(const std::string& file) {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as taken too.
    return ::lstat(file.c_str(), &st) == 0;
}

// The files SQLite keeps beside a database, which belong to it: a fresh database must not
// pick up the log of a damaged one.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Moves a damaged database and its companion files to "<file>.corrupt" ("<file>.corrupt-wal",
// ...), or ".corrupt.1" and so on when that name is taken: nothing is deleted or replaced.
// The companions keep their suffixes, so the sqlite3 client opens the kept copy as it was.
bool MoveDatabaseAside(const std::string& file, std::string& aside, std::string& error) {
    // A candidate is free only when neither it nor any of its companion names exists, so a kept
    // copy never mixes with the log of an older one. If "game.db.corrupt" and a lone
    // "game.db.corrupt.1-wal" exist, n = 0 and n = 1 are both passed over and the copy becomes
    // "game.db.corrupt.2".
    for (int n = 0; n < 1000; ++n) {
        std::string candidate = file + (n == 0 ? ".corrupt" : ".corrupt." + std::to_string(n));
        bool taken = Exists(candidate);
        for (const char* suffix : kCompanions) taken = taken || Exists(candidate + suffix);
        if (taken) continue;
        int err = RenameNoReplace(file, candidate);
        // The name was taken between the look above and the rename, so the next number is tried.
        if (err == EEXIST || err == ENOTEMPTY) continue;
        if (err != 0) {
            error = "cannot rename it to " + candidate + ": " + std::strerror(err);
            return false;
        }
        // The database has moved by now. A companion that is absent is skipped, but one that
        // cannot be moved fails the whole call, and Recover then starts no fresh database at the
        // old path.
        for (const char* suffix : kCompanions) {
            if (!Exists(file + suffix)) continue;
            err = RenameNoReplace(file + suffix, candidate + suffix);
            if (err != 0) {
                error = "cannot rename " + file + suffix + " to " + candidate + suffix + ": " + std::strerror(err);
                return false;
            }
        }
        aside = std::move(candidate);
        return true;
    }
    error = "no free name beside it";
    return false;
}

}  // namespace

// The state and the work behind the public class. It is held by a shared_ptr so that Poll can keep
// it alive while callbacks run, and so that a late selection reply can find out through a weak_ptr
// that it is gone. The Do functions expect to be called inside a Request or Run, which handle a
// locked or damaged database around them.
struct SqliteGameServices::Impl {
    std::string path;
    std::chrono::milliseconds busyTimeout{SqliteGameServices::kBusyTimeout};
    sqlite::Db db;
    // True only while the database is open, set up and at the expected schema version. The Do
    // functions test it, directly or through CheckSignedIn and CheckMeta, before they run any SQL.
    bool ready = false;
    // The database was locked by another connection when it was to be opened: each request
    // tries again.
    bool locked = false;
    bool off = false;         // turned off for the run (reported once)
    std::string whyNotReady;  // while not ready
    int depth = 0;            // requests under way (one may run inside another's callback)
    // Results waiting for Poll, in the order their requests finished.
    std::deque<std::function<void()>> queue;

    // Set and cleared together with session, so that a signed-in player has a nonzero session and
    // nobody signed in goes with 0.
    std::optional<UserProfile> user;
    std::uint64_t session = 0;  // nonzero while signed in
    NameProvider nameProvider;
    // When set, it decides who signs in, ahead of the remembered player and the name provider.
    std::optional<std::string> fixedName;
    std::string defaultBoard;
    SelectionResponder responder;

    template <class Callback, class... Args>
    void Deliver(Callback& callback, Args&&... args) {
        if (!callback) return;
        // The callback and its arguments move into the queued function, so nothing in it refers to
        // the caller's locals, which are gone when Poll runs. The function is mutable because it
        // moves the arguments on to the callback, and it can therefore run only once.
        queue.emplace_back([cb = std::move(callback), ... a = std::forward<Args>(args)]() mutable {
            cb(std::move(a)...);
        });
    }

    void DbError(std::string_view what) {
        // Reads the connection's latest message, so it must come before any other statement. That
        // is why callers write "return DbError(...), value": both parts are evaluated before the
        // local Transaction is destroyed and its ROLLBACK replaces the message and the code.
        Log::Error("Game services: " + std::string(what) + ": " + db.Error());
    }

    // ---- opening and recovery ----------------------------------------------------------

    // Makes the database ready; false with whyNotReady (and `locked` when another connection's
    // lock is in the way, db.Damaged() when the file is damaged).
    bool OpenDatabase() {
        locked = false;
        // Also forgets a damage seen earlier, so that db.Damaged() speaks only of this attempt.
        db.Close();
        // Turns a result code into the state Start acts on. A lock is looked for first because it
        // leads to another try; damage leads to recovery, and anything else turns the services
        // off. It must run while the connection is still open, since the text comes from it.
        auto fail = [&](const std::string& what, int code) {
            locked = IsBusy(code);
            whyNotReady = locked        ? "the database " + path + " is locked by another program"
                          : db.Damaged() ? "the database " + path + " is damaged (" + db.DamageMessage() + ")"
                                         : "the database " + path + " " + what + " (" + db.Error() + ")";
            Log::Error("Game services: " + whyNotReady);
            return false;
        };
        // SQLite takes an empty name as a request for a temporary database, which would vanish
        // when closed, so it is refused before the open.
        if (path.empty()) {
            whyNotReady = "no database path";
            Log::Error("Game services: no database path");
            return false;
        }
        std::filesystem::path file(path);
        if (file.has_parent_path()) {
            std::error_code ec;
            // A directory that already exists is not an error and leaves ec clear.
            std::filesystem::create_directories(file.parent_path(), ec);
            if (ec) {
                whyNotReady = "the directory of the database " + path + " cannot be made (" + ec.message() + ")";
                Log::Error("Game services: " + whyNotReady);
                return false;
            }
        }
        if (!db.Open(path)) return fail("cannot be opened", db.ErrorCode());
        // Set before the first statement, so that the switch to WAL below already waits for
        // another program's lock.
        sqlite3_busy_timeout(db.Handle(), static_cast<int>(busyTimeout.count()));
        // WAL: a commit appends to the log and a crash mid-write leaves the last
        // committed state; FULL syncs the log at every commit, so a saved game reported
        // as written survives a power cut too, not only a killed process.
        {
            sqlite::Stmt mode(db, "PRAGMA journal_mode=WAL");
            int code = mode.Step();
            // Opening alone reads little or nothing of the file, so a lock or a file that is no
            // database may show only at this first statement.
            if (code != SQLITE_ROW) return fail("cannot be read", code);
            if (mode.Text(0) != "wal") return fail("cannot switch to WAL", code);
        }
        // SQLite leaves foreign keys off by default on a new connection, so this is needed at each
        // open. Without it the REFERENCES and ON DELETE CASCADE clauses of the schema would have
        // no effect.
        if (!db.Exec("PRAGMA synchronous=FULL") || !db.Exec("PRAGMA foreign_keys=ON"))
            return fail("cannot be set up", db.ErrorCode());
        // A damaged file is found here rather than in the middle of a game; the whole file is a
        // few saved games, so reading it once costs little.
        {
            sqlite::Stmt check(db, "PRAGMA quick_check(1)");
            int code = check.Step();
            if (code != SQLITE_ROW) return fail("cannot be read", code);
            if (check.Text(0) != "ok") {
                // The finding is plain text in a successful row, so Db::Note has seen no damage
                // code. Without this call db.Damaged() would stay false and Start would turn the
                // services off instead of recovering. The code passed to fail is SQLITE_ROW, which
                // is no lock, so the damage text is chosen.
                db.NoteDamage(check.Text(0));
                return fail("is damaged", code);
            }
        }
        return EnsureSchema(fail);
    }

    template <class Fail>
    bool EnsureSchema(Fail& fail) {
        // Look first without the write lock: a database that has its schema needs none, so
        // another program writing does not keep the services from starting.
        std::int64_t version = 0;
        // SQLITE_DONE means a file without a schema, SQLITE_ROW a version to compare, and anything
        // else an error. Only the first case takes the write lock.
        int code = SchemaVersion(version);
        if (code == SQLITE_DONE) {
            sqlite::Transaction tx(db);
            if (!tx.Begun()) return fail("cannot be locked", tx.BeginCode());
            code = SchemaVersion(version);  // another program may have made it meanwhile
            // If the other program won, the code is now SQLITE_ROW: the transaction ends unused
            // and the version is compared below like that of any existing file.
            if (code == SQLITE_DONE) {
                // The script creates its tables and records the version inside this transaction,
                // so a failure or crash partway leaves a file without any of them, which the next
                // start sees as new.
                if (!db.Exec(kSchemaV1)) return fail("cannot get its tables", db.ErrorCode());
                if (!tx.Commit()) return fail("cannot store its tables", db.ErrorCode());
                return true;
            }
        }
        if (code != SQLITE_ROW) return fail("cannot be read", code);
        if (version != kSchemaVersion) {
            // Only version 1 exists so far; a later build adds its migrations here. A newer
            // file is left as it is for the build that made it.
            whyNotReady = "the database " + path + " has schema version " + std::to_string(version) + ", not " +
                          std::to_string(kSchemaVersion);
            Log::Error("Game services: database schema version " + std::to_string(version) + " is not supported (" +
                       std::to_string(kSchemaVersion) + " expected)");
            // Neither locked nor damaged is set on this path, so Start turns the services off and
            // does not move the file aside.
            return false;
        }
        return true;
    }

    // SQLITE_ROW with the version, SQLITE_DONE when the file has no schema yet, or an error.
    int SchemaVersion(std::int64_t& version) {
        {
            // Looking for the table by name gives a plain "no row" on a new file, where selecting
            // from a missing table would give a general error that cannot be told from a real one.
            sqlite::Stmt exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'");
            int code = exists.Step();
            if (code != SQLITE_ROW) return code;
        }
        sqlite::Stmt s(db, "SELECT MAX(version) FROM schema_version");
        int code = s.Step();
        // MAX over an empty table still returns one row, holding NULL, which Int reads as 0. A
        // version table without a version therefore counts as version 0 and is refused by
        // EnsureSchema.
        if (code == SQLITE_ROW) version = s.Int(0);
        return code;
    }

    // Opens the database, or keeps it aside and starts a fresh one when it is damaged; turns
    // the services off when neither works (unless a lock is in the way: then the next request
    // tries again).
    void Start() {
        // Ends in one of three states: ready; locked, with the next outermost request calling this
        // again; or off for the rest of the run. A recovery can also end in the locked state, when
        // the fresh file cannot be opened because of a lock.
        ready = OpenDatabase();
        if (!ready && db.Damaged()) ready = Recover();
        if (!ready && !locked) TurnOff();
    }

    void TurnOff() {
        // whyNotReady must be filled in before this function is called, since Close drops the
        // connection's messages and the report below uses the text. With locked cleared, no
        // Request calls Start again, so the services stay off.
        db.Close();
        ready = false;
        locked = false;
        if (off) return;
        off = true;
        Log::Error("Game services: database " + path + " is not available; every request will fail");
        Report::Problem("The game services are off for this run: " + whyNotReady);
    }

    // The database turned out damaged: it goes aside (with its log) and a fresh one takes its
    // place, with the signed-in player's profile, so the run goes on with the services.
    bool Recover() {
        // A copy, because Close clears the message that DamageMessage refers to. The connection is
        // closed before the files are renamed, so that SQLite is not still working on them under
        // their old names.
        const std::string what = db.DamageMessage();
        db.Close();
        std::string aside, error;
        if (!MoveDatabaseAside(path, aside, error)) {
            whyNotReady = "the database " + path + " is damaged (" + what + ") and cannot be kept aside (" + error + ")";
            Log::Error("Game services: " + whyNotReady);
            return false;
        }
        Log::Error("Game services: database " + path + " is damaged (" + what + "); kept as " + aside);
        Report::Problem("The game-services database " + path + " is damaged (" + what + "); it is kept as " + aside +
                        " and a fresh one is started");
        // On failure OpenDatabase has already set whyNotReady and perhaps locked; callers look at
        // locked to choose between trying again and TurnOff. Damage in the fresh file gets its own
        // text and no second recovery here, so this cannot go round in circles.
        if (!OpenDatabase()) {
            if (db.Damaged()) whyNotReady = "a fresh database " + path + " is damaged at once (" + db.DamageMessage() + ")";
            return false;
        }
        // The session number stays the same, so metadata handed out earlier still passes
        // CheckMeta. Its saved games remained in the copy kept aside, though, so reading or
        // committing one answers BadInputError until OpenSavedGame creates it again.
        if (user && !RestoreProfile()) {
            Log::Warning("Game services: the signed-in player's profile could not be kept in the fresh database");
            user.reset();
            session = 0;
        }
        return true;
    }

    bool RestoreProfile() {
        // Puts the player back under the same id, and remembers them, so that user and the tables
        // agree. The players row goes in first because remembered_player refers to it, and the
        // transaction keeps both rows or neither.
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return false;
        sqlite::Stmt ins(db, "INSERT INTO players (id, user_name, image_name, created_at) VALUES (?1, ?2, ?3, ?4)");
        ins.Bind(1, user->id).Bind(2, user->userName).Bind(3, user->imageName).Bind(4, NowMs());
        if (!ins.Run()) return false;
        sqlite::Stmt remember(db, "INSERT INTO remembered_player (slot, player_id) VALUES (1, ?1)");
        remember.Bind(1, user->id);
        return remember.Run() && tx.Commit();
    }

    // Every request runs inside one: a database a lock kept from opening is tried again first,
    // and a damage found during the request is dealt with when it is over, when no statement
    // is alive.
    class Request {
    public:
        explicit Request(Impl& im) : im_(im) {
            // Only the outermost request may reopen: a nested one would replace the connection
            // under the request around it.
            if (im_.depth++ == 0 && !im_.ready && im_.locked) im_.Start();
        }
        ~Request() {
            // The counter goes down first, so that only the last request to leave sees 0. This is
            // where damage is handled for work done outside Run, and for damage met in Run's
            // second attempt; in both cases the request is not repeated.
            if (--im_.depth == 0 && im_.ready && im_.db.Damaged()) {
                im_.ready = im_.Recover();
                if (!im_.ready && !im_.locked) im_.TurnOff();
            }
        }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

    private:
        Impl& im_;
    };

    // Runs a request; when it found the database damaged, the fresh database gets the same
    // request once more.
    template <class F>
    auto Run(F&& attempt) {
        Request request(*this);
        // The attempt can run twice, so it must build its results in its own locals and leave its
        // captured input unchanged. Its statements are gone when it returns, which lets Recover
        // close the connection.
        auto result = attempt();
        // The depth is 1 when this is the outermost request. A nested one returns its failure and
        // leaves the damage to the request around it, which may still have statements open.
        if (depth == 1 && ready && db.Damaged()) {
            ready = Recover();
            if (ready) result = attempt();
            else if (!locked) TurnOff();
        }
        // When recovery failed, this is still the result of the first attempt.
        return result;
    }

    // What a request says when the database is not there to do it.
    std::string Unavailable() const {
        return locked ? "the game-services database " + path + " is locked by another program; try again"
                      : "the game services are off: " + whyNotReady;
    }

    // ---- helpers used inside transactions ----------------------------------------

    std::optional<std::int64_t> NextCounter(const char* name) {
        // Adds one and reads the new value in a single statement. Callers hold a Transaction, so a
        // number taken by work that fails is rolled back with it. A missing counter row gives
        // nullopt, like an error.
        sqlite::Stmt s(db, "UPDATE counters SET value = value + 1 WHERE name = ?1 RETURNING value");
        s.Bind(1, std::string_view(name));
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        std::int64_t v = s.Int(0);
        // Steps on to SQLITE_DONE, which ends the statement before the caller goes on.
        s.Step();
        return v;
    }

    // The column numbers follow the order of kMetaColumns, so the two must change together. The
    // owner and session written here are what CheckMeta later compares.
    SavedGameMetadata MetaFromRow(const sqlite::Stmt& s, bool open, ConflictPolicy policy) const {
        SavedGameMetadata m;
        std::int64_t rowId = s.Int(0);
        m.fileName = s.Text(1);
        m.description = s.Text(2);
        m.totalPlayedTime = std::chrono::milliseconds(s.Int(3));
        m.lastModified = FromMs(s.Int(4));
        m.version = s.Int(5);
        // The column holds "cover_png IS NOT NULL", not the image, so lists stay small. Row 7 with
        // a cover gives "pelmora-cover:7"; the image itself is read through ReadCoverImage.
        if (s.Int(6) != 0) m.coverImageUrl = "pelmora-cover:" + std::to_string(rowId);
        m.isOpen = open;
        m.ownerId = user ? user->id : std::string();
        m.session = session;
        m.conflictPolicy = policy;
        return m;
    }

    // Reads the signed-in player's saved game by name; nullopt when missing, with the
    // step's result code in code.
    std::optional<SavedGameMetadata> FindGame(const std::string& name, bool open, ConflictPolicy policy,
                                              int& code) {
        // Only the constant column list is joined into the SQL; the player and the name are bound.
        // A player must be signed in, since user is used without a test.
        std::string sql = std::string("SELECT ") + kMetaColumns +
                          " FROM saved_games WHERE player_id = ?1 AND name = ?2";
        sqlite::Stmt s(db, sql.c_str());
        s.Bind(1, user->id).Bind(2, name);
        code = s.Step();
        if (code != SQLITE_ROW) return std::nullopt;
        return MetaFromRow(s, open, policy);
    }

    std::vector<SavedGameMetadata> ListGames(int limit, int& code) {
        std::string sql = std::string("SELECT ") + kMetaColumns +
                          " FROM saved_games WHERE player_id = ?1 ORDER BY version DESC LIMIT ?2";
        // Versions come from one counter that grows with each creation and commit, so descending
        // order puts the latest written first, whatever the clock said. A negative limit means no
        // limit to SQLite. The loop leaves SQLITE_DONE in code only when the list is complete;
        // after an error the list may be partial.
        sqlite::Stmt s(db, sql.c_str());
        s.Bind(1, user->id).Bind(2, static_cast<std::int64_t>(limit));
        std::vector<SavedGameMetadata> games;
        while ((code = s.Step()) == SQLITE_ROW) games.push_back(MetaFromRow(s, false, ConflictPolicy::LongestPlaytime));
        return games;
    }

    // Metadata must come from this session, belong to the signed-in player and name a
    // saved game properly.
    SavedGameStatus CheckMeta(const SavedGameMetadata& m, bool needOpen) const {
        // The order matters: the database state is told first, then the sign-in, and only after
        // user is known to be set is its id compared.
        if (!ready) return locked ? SavedGameStatus::TimeoutError : SavedGameStatus::InternalError;
        if (!user) return SavedGameStatus::NotAuthorized;
        if (m.session != session || m.ownerId != user->id) {
            Log::Warning("Game services: refused saved-game metadata of another sign-in session: " + m.fileName);
            return SavedGameStatus::NotAuthorized;
        }
        if (!ValidId(m.fileName)) return SavedGameStatus::BadInputError;
        // Reading and committing need metadata from an open or a successful commit; entries from a
        // list are not open and are refused. Deleting passes false here, so a listed game can be
        // deleted directly.
        if (needOpen && !m.isOpen) return SavedGameStatus::BadInputError;
        return SavedGameStatus::Success;
    }

    SavedGameStatus CheckSignedIn() const {
        if (!ready) return locked ? SavedGameStatus::TimeoutError : SavedGameStatus::InternalError;
        if (!user) return SavedGameStatus::NotAuthorized;
        return SavedGameStatus::Success;
    }

    // ---- sign-in -------------------------------------------------------------------

    std::optional<UserProfile> ProfileById(const std::string& id) {
        // A missing player and a failed query both give nullopt. The last field of the profile is
        // left empty because the table has no column for it.
        sqlite::Stmt s(db, "SELECT id, user_name, image_name FROM players WHERE id = ?1");
        s.Bind(1, id);
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        return UserProfile{s.Text(0), s.Text(1), s.Text(2), {}};
    }

    std::optional<UserProfile> RememberedProfile() {
        sqlite::Stmt s(db, "SELECT player_id FROM remembered_player WHERE slot = 1");
        // Damage also ends here as nullopt, which is why DoAuthenticate asks db.Damaged() before
        // it takes the answer as "nobody remembered".
        if (s.Step() != SQLITE_ROW) return std::nullopt;
        return ProfileById(s.Text(0));
    }

    // Why a step of a sign-in failed, as the player is told.
    std::string SignInFailure(const std::string& what, int code) const {
        if (IsBusy(code)) return "the game-services database " + path + " is locked by another program; try again";
        if (db.Damaged() || sqlite::IsDamage(code))
            return "the game-services database " + path + " is damaged (" + db.DamageMessage() + ")";
        return what + " in " + path + " (" + db.Error() + ")";
    }

    // Signs in as the player of this name, creating the profile on first use.
    std::optional<UserProfile> SignInByName(const std::string& name, std::string& error) {
        // The write lock is held from the lookup to the insert, so two programs signing in with
        // the same new name cannot both find it missing and both create it. All of it is kept or
        // nothing: an early return rolls back a profile that was just created.
        sqlite::Transaction tx(db);
        if (!tx.Begun()) {
            error = SignInFailure("cannot start the sign-in", tx.BeginCode());
            DbError("sign-in");
            return std::nullopt;
        }
        std::optional<UserProfile> profile;
        {
            sqlite::Stmt find(db, "SELECT id, user_name, image_name FROM players WHERE user_name = ?1");
            find.Bind(1, name);
            int code = find.Step();
            if (code == SQLITE_ROW) {
                // The values are copied out, since the statement ends with this block.
                profile = UserProfile{find.Text(0), find.Text(1), find.Text(2), {}};
            } else if (code != SQLITE_DONE) {
                error = SignInFailure("cannot look up the player", code);
                DbError("find player");
                return std::nullopt;
            }
        }
        if (!profile) {
            // The first sign-in under a name makes the profile. Later ones find it by user_name,
            // which is unique, and so get the same id with its scores and saved games.
            UserProfile created{RandomId(), name, "", {}};
            sqlite::Stmt ins(db, "INSERT INTO players (id, user_name, image_name, created_at) VALUES (?1, ?2, '', ?3)");
            ins.Bind(1, created.id).Bind(2, created.userName).Bind(3, NowMs());
            if (!ins.Run()) {
                error = SignInFailure("cannot create the player profile", ins.LastCode());
                DbError("create player");
                return std::nullopt;
            }
            Log::Info("Game services: new player profile " + created.id);
            profile = std::move(created);
        }
        sqlite::Stmt remember(db,
                              "INSERT INTO remembered_player (slot, player_id) VALUES (1, ?1) "
                              "ON CONFLICT (slot) DO UPDATE SET player_id = excluded.player_id");
        // The table can hold only slot 1, so a later sign-in overwrites the remembered player
        // instead of adding a row.
        remember.Bind(1, profile->id);
        if (!remember.Run()) {
            error = SignInFailure("cannot store the sign-in", remember.LastCode());
            DbError("remember player");
            return std::nullopt;
        }
        if (!tx.Commit()) {
            error = SignInFailure("cannot store the sign-in", db.ErrorCode());
            DbError("remember player");
            return std::nullopt;
        }
        // The caller sets user and session from this only after the commit, so a failed sign-in
        // leaves the state in memory as it was.
        return profile;
    }

    struct AuthResult {
        bool success = false;
        std::string message;
    };

    AuthResult DoAuthenticate() {
        auto fail = [&](std::string message) {
            Log::Warning("Game services: sign-in failed: " + message);
            return AuthResult{false, std::move(message)};
        };
        if (!ready) return fail(Unavailable());
        // The current player and session stay, even if another name has been set since; SignOut
        // has to come first to change players.
        if (user) return {true, "already signed in"};
        // The name comes from one of three places, in this order: the fixed name, the remembered
        // player, the name provider. A remembered player needs no name check and returns before
        // the steps below.
        std::optional<std::string> name = fixedName;
        if (!name) {
            if (auto remembered = RememberedProfile()) {
                user = std::move(remembered);
                session = NextSession();
                return {true, "signed in"};
            }
            // A damaged database is dealt with before anyone is asked for a name.
            if (db.Damaged()) return fail(SignInFailure("", SQLITE_CORRUPT));
            // The provider runs while this request is under way, so a request it makes is a nested
            // one. No provider, or a provider that returns nothing, ends the sign-in as a failure.
            if (nameProvider) name = nameProvider();
            if (!name) return fail("a player name is needed to sign in");
        }
        std::size_t chars = 0;
        if (name->empty()) return fail("the player name is empty");
        if (!CleanUtf8(*name, chars)) return fail("the player name holds characters that are not text");
        // Counts code points, not bytes: "Zoë" is 3 characters although it takes 4 bytes.
        if (chars > kMaxNameChars) {
            return fail("the player name is longer than " + std::to_string(kMaxNameChars) + " characters");
        }
        std::string error;
        auto profile = SignInByName(*name, error);
        if (!profile) return fail(error);
        user = std::move(profile);
        // A new number for each sign-in, even of the same player, so metadata kept from before a
        // sign-out no longer passes CheckMeta.
        session = NextSession();
        return {true, "signed in"};
    }

    bool DoSignOut() {
        // Memory is cleared first, so the player is signed out of this run even when the database
        // is off or the delete fails. It also means that a recovery set off by this delete has no
        // profile to put back.
        user.reset();
        session = 0;
        if (!ready) return false;
        if (!db.Exec("DELETE FROM remembered_player")) return DbError("sign-out"), false;
        return true;
    }

    // ---- leaderboards ----------------------------------------------------------------

    bool DoReportScore(const std::string& board, std::int64_t score) {
        if (CheckSignedIn() != SavedGameStatus::Success || !ValidId(board)) return false;
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("report score"), false;
        // Taken before it is known whether the score is an improvement, so the sequence may have
        // gaps; only its order is used.
        auto seq = NextCounter("score_seq");
        if (!seq) return DbError("report score"), false;
        sqlite::Stmt s(db,
                       "INSERT INTO leaderboard_scores (board_id, player_id, score, seq, achieved_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5) "
                       "ON CONFLICT (board_id, player_id) DO UPDATE SET "
                       "score = excluded.score, seq = excluded.seq, achieved_at = excluded.achieved_at "
                       "WHERE excluded.score > leaderboard_scores.score");
        // The update applies only to a higher score. With 500 stored, reporting 500 again changes
        // nothing and keeps the old seq, so whoever reached a score first stays ahead in a tie.
        // The statement still ends in SQLITE_DONE, so a score that is not better is reported as
        // success too.
        s.Bind(1, board).Bind(2, user->id).Bind(3, score).Bind(4, *seq).Bind(5, NowMs());
        if (!s.Run() || !tx.Commit()) return DbError("report score"), false;
        return true;
    }

    bool DoTopScores(const std::string& board, int max, std::vector<LeaderboardEntry>& out) {
        if (CheckSignedIn() != SavedGameStatus::Success || !ValidId(board)) return false;
        // Refused, not clamped. A zero or negative limit must not reach the SQL, where a negative
        // one would mean all rows.
        if (max < 1 || max > kMaxListEntries) return false;
        sqlite::Stmt s(db,
                       "SELECT s.player_id, p.user_name, s.score FROM leaderboard_scores s "
                       "JOIN players p ON p.id = s.player_id WHERE s.board_id = ?1 "
                       "ORDER BY s.score DESC, s.seq ASC LIMIT ?2");
        s.Bind(1, board).Bind(2, static_cast<std::int64_t>(max));
        int code;
        while ((code = s.Step()) == SQLITE_ROW) {
            // The rank is the position in the list: the first row finds the list empty and gets 1.
            // Equal scores get different ranks, by seq, just as in DoPlayerRank. After an error
            // the rows read so far stay in the list, and the caller clears them.
            out.push_back(LeaderboardEntry{static_cast<int>(out.size()) + 1, s.Text(0), s.Text(1), s.Int(2)});
        }
        if (code != SQLITE_DONE) return DbError("load top scores"), false;
        return true;
    }

    bool DoPlayerRank(const std::string& board, std::optional<LeaderboardEntry>& out) {
        if (CheckSignedIn() != SavedGameStatus::Success || !ValidId(board)) return false;
        // One statement, so the rank and the score come from the same snapshot.
        sqlite::Stmt s(db,
                       "SELECT s.score, p.user_name, "
                       "(SELECT COUNT(*) FROM leaderboard_scores o WHERE o.board_id = s.board_id AND "
                       "(o.score > s.score OR (o.score = s.score AND o.seq < s.seq))) + 1 "
                       "FROM leaderboard_scores s JOIN players p ON p.id = s.player_id "
                       "WHERE s.board_id = ?1 AND s.player_id = ?2");
        // The rank is one more than the number of entries ahead. With 900, 700 (seq 2) and 700
        // (seq 5), the last has one higher score and one earlier equal score ahead of it, so 2 + 1
        // gives rank 3.
        s.Bind(1, board).Bind(2, user->id);
        int code = s.Step();
        if (code == SQLITE_ROW) {
            out = LeaderboardEntry{static_cast<int>(s.Int(2)), user->id, s.Text(1), s.Int(0)};
            return true;
        }
        // A player without a score on this board is no failure: the result is true and the entry
        // stays empty.
        if (code != SQLITE_DONE) return DbError("load player rank"), false;
        return true;
    }

    // ---- achievements ------------------------------------------------------------------

    // The step count of an achievement, creating it with createSteps when missing.
    std::optional<std::int64_t> EnsureAchievement(const std::string& id, int createSteps) {
        {
            // Must run inside the caller's transaction, so that nobody else can add the
            // achievement between this lookup and the insert. When it exists, its stored count is
            // returned and createSteps is ignored; callers that care compare the two.
            sqlite::Stmt s(db, "SELECT total_steps FROM achievements WHERE id = ?1");
            s.Bind(1, id);
            int code = s.Step();
            if (code == SQLITE_ROW) return s.Int(0);
            if (code != SQLITE_DONE) return std::nullopt;
        }
        sqlite::Stmt ins(db, "INSERT INTO achievements (id, total_steps, hidden) VALUES (?1, ?2, 0)");
        ins.Bind(1, id).Bind(2, static_cast<std::int64_t>(createSteps));
        if (!ins.Run()) return std::nullopt;
        return createSteps;
    }

    bool DoDefine(const std::string& id, int totalSteps, bool hidden) {
        // Needs no signed-in player, since the definition belongs to the game and not to a player.
        if (!ready || !ValidId(id) || totalSteps < 1) return false;
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("define achievement"), false;
        sqlite::Stmt s(db, "SELECT total_steps FROM achievements WHERE id = ?1");
        s.Bind(1, id);
        int code = s.Step();
        // The step count is fixed once stored, because progress is kept as steps: 5 of 10 steps
        // would silently turn into 5 of 20. Defining again with the same count is allowed and can
        // change only the hidden flag.
        if (code == SQLITE_ROW && s.Int(0) != totalSteps) {
            Log::Warning("Game services: achievement " + id + " already has " + std::to_string(s.Int(0)) +
                         " steps, not " + std::to_string(totalSteps));
            return false;
        }
        if (code != SQLITE_ROW && code != SQLITE_DONE) return DbError("define achievement"), false;
        sqlite::Stmt up(db,
                        "INSERT INTO achievements (id, total_steps, hidden) VALUES (?1, ?2, ?3) "
                        "ON CONFLICT (id) DO UPDATE SET hidden = excluded.hidden");
        up.Bind(1, id).Bind(2, static_cast<std::int64_t>(totalSteps)).Bind(3, std::int64_t{hidden ? 1 : 0});
        if (!up.Run() || !tx.Commit()) return DbError("define achievement"), false;
        return true;
    }

    // Raises the player's progress to at least `steps` (absolute) or by `add` steps.
    bool StoreProgress(const std::string& id, std::int64_t steps, bool absolute) {
        sqlite::Stmt s(db,
                       absolute
                           ? "INSERT INTO achievement_progress (player_id, achievement_id, current_steps, last_reported) "
                             "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (player_id, achievement_id) DO UPDATE SET "
                             "current_steps = MAX(current_steps, excluded.current_steps), "
                             "last_reported = excluded.last_reported"
                           : "INSERT INTO achievement_progress (player_id, achievement_id, current_steps, last_reported) "
                             "VALUES (?1, ?2, MIN(?3, ?5), ?4) ON CONFLICT (player_id, achievement_id) DO UPDATE SET "
                             "current_steps = MIN(current_steps + ?3, ?5), last_reported = excluded.last_reported");
        // An absolute report keeps the larger value: with 40 stored, 30 leaves 40 but still moves
        // last_reported. An increment is capped at the total: 8 stored plus 5, with a total of 10,
        // gives 10, and a first increment is capped in the same way.
        s.Bind(1, user->id).Bind(2, id).Bind(3, steps).Bind(4, NowMs());
        // Parameter 5, the cap, exists only in the increment SQL. The absolute form needs none
        // because DoProgress has already limited the steps to the total.
        if (!absolute) {
            sqlite::Stmt total(db, "SELECT total_steps FROM achievements WHERE id = ?1");
            total.Bind(1, id);
            if (total.Step() != SQLITE_ROW) return false;
            s.Bind(5, total.Int(0));
        }
        return s.Run();
    }

    bool DoProgress(const std::string& id, double percent) {
        if (CheckSignedIn() != SavedGameStatus::Success || !ValidId(id)) return false;
        // NaN and infinities are refused before the clamp, and a percentage above 100 counts as
        // 100.
        if (!std::isfinite(percent) || percent < 0.0) return false;
        percent = std::min(percent, 100.0);
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("report achievement"), false;
        // An achievement not defined before gets 100 steps, one per percent. With 7 steps, 42.8
        // percent is 2.996 and is stored as 2, while 42.9 percent is 3.003 and is stored as 3. At
        // 100 percent the total is taken directly, so completion does not depend on rounding.
        auto total = EnsureAchievement(id, 100);
        if (!total) return DbError("report achievement"), false;
        // Rounded down to whole steps; the small allowance keeps 100 * k / n exact.
        auto steps = percent >= 100.0
                         ? *total
                         : std::min<std::int64_t>(*total, static_cast<std::int64_t>(
                                                              std::floor(percent * static_cast<double>(*total) / 100.0 + 1e-9)));
        if (!StoreProgress(id, steps, true) || !tx.Commit()) return DbError("report achievement"), false;
        return true;
    }

    bool DoIncrement(const std::string& id, int steps, std::optional<int> totalSteps) {
        if (CheckSignedIn() != SavedGameStatus::Success || !ValidId(id)) return false;
        // A step count of zero or less is refused, so an increment cannot take progress away.
        if (steps < 1 || (totalSteps && *totalSteps < 1)) return false;
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("increment achievement"), false;
        // Without a given total a new achievement gets 100 steps, and an existing one keeps its
        // own count.
        auto total = EnsureAchievement(id, totalSteps.value_or(100));
        if (!total) return DbError("increment achievement"), false;
        // Can happen only with an achievement that already existed, since a new one has just been
        // given this total. The early return rolls the transaction back and adds no steps.
        if (totalSteps && *total != *totalSteps) {
            Log::Warning("Game services: achievement " + id + " has " + std::to_string(*total) + " steps, not " +
                         std::to_string(*totalSteps));
            return false;
        }
        if (!StoreProgress(id, steps, false) || !tx.Commit()) return DbError("increment achievement"), false;
        return true;
    }

    bool DoLoadAchievements(std::vector<AchievementRecord>& out) {
        if (CheckSignedIn() != SavedGameStatus::Success) return false;
        sqlite::Stmt s(db,
                       "SELECT a.id, a.total_steps, a.hidden, COALESCE(p.current_steps, 0), "
                       "COALESCE(p.last_reported, 0) FROM achievements a "
                       "LEFT JOIN achievement_progress p ON p.achievement_id = a.id AND p.player_id = ?1 "
                       "ORDER BY a.id");
        // Bound inside the join condition, so achievements without progress for this player still
        // appear, with 0 steps and a last report at the clock's epoch.
        s.Bind(1, user->id);
        int code;
        while ((code = s.Step()) == SQLITE_ROW) {
            AchievementRecord r;
            r.id = s.Text(0);
            r.totalSteps = static_cast<int>(s.Int(1));
            r.currentSteps = static_cast<int>(s.Int(3));
            // Worked out first, because the next lines need it: a hidden achievement shows as
            // hidden only until it is completed.
            r.completed = r.currentSteps >= r.totalSteps;
            r.hidden = s.Int(2) != 0 && !r.completed;
            r.lastReported = FromMs(s.Int(4));
            // With 3 of 8 steps this gives 37.5. The table requires at least one step, so the
            // division is never by zero.
            r.percent = r.completed ? 100.0 : 100.0 * r.currentSteps / r.totalSteps;
            out.push_back(std::move(r));
        }
        if (code != SQLITE_DONE) return DbError("load achievements"), false;
        return true;
    }

    // ---- saved games ----------------------------------------------------------------------

    SavedGameStatus DoOpen(const std::string& name, ConflictPolicy policy, SavedGameMetadata& out) {
        // Opens a saved game or creates an empty one under that name. The write lock covers the
        // lookup and the insert, so two programs opening the same new name end with one row.
        if (auto st = CheckSignedIn(); st != SavedGameStatus::Success) return st;
        if (!ValidId(name)) return SavedGameStatus::BadInputError;
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("open saved game"), StatusFor(tx.BeginCode());
        int code = SQLITE_OK;
        auto found = FindGame(name, true, policy, code);
        if (!found) {
            // Only SQLITE_DONE means the game is missing; after any other code, creating it could
            // hide a read error.
            if (code != SQLITE_DONE) return DbError("open saved game"), StatusFor(code);
            // One counter serves all games and players, so a version never returns. If a game at
            // version 5 is deleted and created again, it gets a higher number, and metadata that
            // still says 5 is seen as a conflict when committed.
            auto version = NextCounter("saved_game_version");
            if (!version) return DbError("open saved game"), StatusFor(db.ErrorCode());
            sqlite::Stmt ins(db,
                             "INSERT INTO saved_games (player_id, name, description, played_time_ms, last_modified, "
                             "version, data, cover_png) VALUES (?1, ?2, '', 0, ?3, ?4, ?5, NULL)");
            // The data column is NOT NULL; BindBlob stores the empty vector as an empty blob,
            // which satisfies it.
            ins.Bind(1, user->id).Bind(2, name).Bind(3, NowMs()).Bind(4, *version).BindBlob(5, {});
            if (!ins.Run()) return DbError("create saved game"), StatusFor(ins.LastCode());
            // Read back so that the metadata holds what was stored and is built in one place,
            // MetaFromRow.
            found = FindGame(name, true, policy, code);
            if (!found) return DbError("create saved game"), StatusFor(code);
        }
        if (!tx.Commit()) return DbError("open saved game"), StatusFor(db.ErrorCode());
        // Set only after the commit, so the caller never gets metadata for a row that was rolled
        // back.
        out = std::move(*found);
        return SavedGameStatus::Success;
    }

    SavedGameStatus DoRead(const SavedGameMetadata& m, const char* column, std::vector<std::uint8_t>& out) {
        if (auto st = CheckMeta(m, true); st != SavedGameStatus::Success) return st;
        // The column name goes into the SQL as text because names cannot be bound. It must be a
        // fixed string from the code; the callers pass "data" and "cover_png".
        std::string sql = std::string("SELECT ") + column + " FROM saved_games WHERE player_id = ?1 AND name = ?2";
        sqlite::Stmt s(db, sql.c_str());
        s.Bind(1, user->id).Bind(2, m.fileName);
        int code = s.Step();
        if (code == SQLITE_DONE) return SavedGameStatus::BadInputError;  // deleted since it was opened
        if (code != SQLITE_ROW) return DbError("read saved game"), StatusFor(code);
        // A game without a cover holds NULL there, which Blob returns as an empty vector, so the
        // read succeeds with no bytes.
        out = s.Blob(0);
        return SavedGameStatus::Success;
    }

    SavedGameStatus DoCommit(const SavedGameMetadata& m, const SavedGameUpdate& update,
                             const std::vector<std::uint8_t>& data, SavedGameMetadata& out) {
        // All input is checked before the write lock is taken, so a bad commit does not hold up
        // other programs.
        if (auto st = CheckMeta(m, true); st != SavedGameStatus::Success) return st;
        std::size_t chars = 0;
        if (update.playedTime.count() < 0 || update.description.size() > kMaxDescriptionBytes ||
            !CleanUtf8(update.description, chars) || data.size() > kMaxDataBytes) {
            return SavedGameStatus::BadInputError;
        }
        // The cover has three cases: absent keeps the stored image, an empty vector removes it,
        // and bytes replace it if they start like a PNG. The size is tested before the comparison,
        // which reads eight bytes.
        if (update.coverPng && !update.coverPng->empty() &&
            (update.coverPng->size() > kMaxCoverBytes || update.coverPng->size() < sizeof kPngSignature ||
             !std::equal(std::begin(kPngSignature), std::end(kPngSignature), update.coverPng->begin()))) {
            return SavedGameStatus::BadInputError;
        }
        sqlite::Transaction tx(db);
        if (!tx.Begun()) return DbError("commit saved game"), StatusFor(tx.BeginCode());
        // Read under the write lock, so the stored version cannot change between the conflict
        // check and the update. The block ends the statement before the update runs.
        std::int64_t rowId = 0, storedVersion = 0, storedPlayed = 0;
        {
            sqlite::Stmt cur(db,
                             "SELECT id, version, played_time_ms FROM saved_games WHERE player_id = ?1 AND name = ?2");
            cur.Bind(1, user->id).Bind(2, m.fileName);
            int code = cur.Step();
            if (code == SQLITE_DONE) {
                Log::Warning("Game services: saved game " + m.fileName + " no longer exists");
                return SavedGameStatus::BadInputError;
            }
            if (code != SQLITE_ROW) return DbError("commit saved game"), StatusFor(code);
            rowId = cur.Int(0);
            storedVersion = cur.Int(1);
            storedPlayed = cur.Int(2);
        }
        // Each commit gives the row a new version. If this writer opened version 5 and the row is
        // now at 8, someone else has committed in between.
        if (storedVersion != m.version) {
            // Another writer committed since this one opened: keep one of the two.
            bool incomingWins = false;
            switch (m.conflictPolicy) {
                // A tie keeps the stored game: with 60000 ms on both sides the incoming commit is
                // dropped.
                case ConflictPolicy::LongestPlaytime: incomingWins = update.playedTime.count() > storedPlayed; break;
                // The incoming commit counts as the most recent simply because it arrives last; no
                // times are compared.
                case ConflictPolicy::MostRecent: incomingWins = true; break;
                case ConflictPolicy::KeepExisting: incomingWins = false; break;
            }
            std::string what = "Game services: conflict on saved game " + m.fileName + " (" +
                               std::string(ToString(m.conflictPolicy)) + "): ";
            if (!incomingWins) {
                Log::Warning(what + "commit from version " + std::to_string(m.version) + " with played time " +
                             std::to_string(update.playedTime.count()) + " ms dropped; version " +
                             std::to_string(storedVersion) + " with played time " + std::to_string(storedPlayed) +
                             " ms stays");
                int code = SQLITE_OK;
                // The caller gets the metadata of the game that stayed, open and with its current
                // version, so it can read that data and commit on top of it without another
                // conflict. Nothing was written, so ending the transaction loses nothing.
                auto current = FindGame(m.fileName, true, m.conflictPolicy, code);
                if (!current) return DbError("commit saved game"), StatusFor(code);
                out = std::move(*current);
                return SavedGameStatus::ConflictLost;
            }
            Log::Warning(what + "version " + std::to_string(storedVersion) + " with played time " +
                         std::to_string(storedPlayed) + " ms dropped; replaced by a commit from version " +
                         std::to_string(m.version) + " with played time " +
                         std::to_string(update.playedTime.count()) + " ms");
        }
        // Reached without a conflict or when the incoming commit won it. The new version makes any
        // other metadata opened earlier conflict in its turn.
        auto version = NextCounter("saved_game_version");
        if (!version) return DbError("commit saved game"), StatusFor(db.ErrorCode());
        sqlite::Stmt up(db,
                        "UPDATE saved_games SET description = ?1, played_time_ms = ?2, last_modified = ?3, "
                        "version = ?4, data = ?5, cover_png = CASE WHEN ?6 THEN ?7 ELSE cover_png END WHERE id = ?8");
        up.Bind(1, update.description)
            .Bind(2, static_cast<std::int64_t>(update.playedTime.count()))
            .Bind(3, NowMs())
            .Bind(4, *version)
            .BindBlob(5, data)
            .Bind(6, std::int64_t{update.coverPng ? 1 : 0});
        // Parameter 6 says whether to touch the cover and parameter 7 what to put there. An empty
        // vector has to become NULL, not an empty blob, or MetaFromRow would announce a cover that
        // has no bytes.
        if (update.coverPng && !update.coverPng->empty()) up.BindBlob(7, *update.coverPng);
        else up.BindNull(7);
        up.Bind(8, rowId);
        if (!up.Run()) return DbError("commit saved game"), StatusFor(up.LastCode());
        int code = SQLITE_OK;
        // Read before the commit, while the lock still keeps other writers out, so it describes
        // exactly this write. It is handed out only once the commit has succeeded.
        auto stored = FindGame(m.fileName, true, m.conflictPolicy, code);
        if (!stored) return DbError("commit saved game"), StatusFor(code);
        if (!tx.Commit()) return DbError("commit saved game"), StatusFor(db.ErrorCode());
        out = std::move(*stored);
        return SavedGameStatus::Success;
    }

    SavedGameStatus DeleteByName(const std::string& name) {
        sqlite::Stmt s(db, "DELETE FROM saved_games WHERE player_id = ?1 AND name = ?2");
        s.Bind(1, user->id).Bind(2, name);
        if (!s.Run()) return DbError("delete saved game"), StatusFor(s.LastCode());
        // The delete ends in SQLITE_DONE even when no row matched, so the number of changed rows
        // is what tells whether the game existed. It must be read before another statement changes
        // it.
        return sqlite3_changes(db.Handle()) > 0 ? SavedGameStatus::Success : SavedGameStatus::BadInputError;
    }

    SavedGameStatus DoDelete(const SavedGameMetadata& m) {
        if (auto st = CheckMeta(m, false); st != SavedGameStatus::Success) return st;
        return DeleteByName(m.fileName);
    }

    SavedGameStatus DoList(std::vector<SavedGameMetadata>& out) {
        if (auto st = CheckSignedIn(); st != SavedGameStatus::Success) return st;
        int code = SQLITE_OK;
        // Any ending other than SQLITE_DONE means the list may be cut short, so it is reported as
        // a failure and the public method empties it.
        out = ListGames(-1, code);  // LIMIT -1: all
        if (code != SQLITE_DONE) return DbError("list saved games"), StatusFor(code);
        return SavedGameStatus::Success;
    }

    // The selection screen's answer, checked against what it was offered.
    void FinishSelection(const SelectionRequest& request, std::uint64_t shownSession, const SelectionAnswer& answer,
                         SelectCallback& callback) {
        // Each path calls this once and returns, because the callback is moved away on delivery.
        auto finish = [&](SelectUIStatus status, SavedGameMetadata meta = {}) {
            Deliver(callback, status, std::move(meta));
        };
        if (!ready) return finish(SelectUIStatus::InternalError);
        // The answer may come much later than the question. If the player signed out or changed
        // meanwhile, the offered list belongs to someone else's session.
        if (!user || session != shownSession) return finish(SelectUIStatus::NotAuthorized);
        auto listed = [&](const std::string& name) {
            return std::any_of(request.entries.begin(), request.entries.end(),
                               [&](const SavedGameMetadata& e) { return e.fileName == name; });
        };
        // The whole answer is checked before anything is deleted.
        bool valid = answer.deleteFirst.empty() || request.allowDelete;
        // Only names that were offered may be deleted, so an answer cannot reach games outside the
        // shown list.
        for (const auto& name : answer.deleteFirst) valid = valid && listed(name);
        bool choiceDeleted = std::find(answer.deleteFirst.begin(), answer.deleteFirst.end(), answer.fileName) !=
                             answer.deleteFirst.end();
        if (answer.action == SelectionAction::CreateNew) valid = valid && request.allowCreate;
        // Choosing a game that the same answer deletes contradicts itself: deleting "slot1" and
        // choosing "slot1" is refused as a whole, and "slot1" stays.
        if (answer.action == SelectionAction::Choose) valid = valid && listed(answer.fileName) && !choiceDeleted;
        if (!valid) return finish(SelectUIStatus::BadInputError);
        if (!answer.deleteFirst.empty()) {
            // The deletions stand or fall together: if the second name fails, the early return
            // rolls back the first.
            sqlite::Transaction tx(db);
            if (!tx.Begun()) return DbError("delete saved games"), finish(ToSelectStatus(StatusFor(tx.BeginCode())));
            for (const auto& name : answer.deleteFirst) {
                auto st = DeleteByName(name);
                // Already gone (another writer deleted it) is what the player wanted.
                if (st != SavedGameStatus::Success && st != SavedGameStatus::BadInputError) {
                    return finish(ToSelectStatus(st));
                }
            }
            if (!tx.Commit()) return DbError("delete saved games"), finish(SelectUIStatus::InternalError);
        }
        // The deletions are committed by now, so they stand even when the action is Cancel.
        switch (answer.action) {
            case SelectionAction::Cancel: return finish(SelectUIStatus::Closed);
            case SelectionAction::CreateNew: {
                // Carries no file name, which tells the caller to pick one and pass it to
                // OpenSavedGame; no row is made here.
                SavedGameMetadata fresh;
                fresh.ownerId = user->id;
                fresh.session = session;
                return finish(SelectUIStatus::Selected, std::move(fresh));
            }
            case SelectionAction::Choose: {
                int code = SQLITE_OK;
                // Read again, not taken from the offered entries, since the game may have changed
                // or gone while the screen was up. The metadata is not open, so it has to go
                // through OpenSavedGame before it can be read or committed.
                auto meta = FindGame(answer.fileName, false, ConflictPolicy::LongestPlaytime, code);
                if (!meta) {
                    if (code == SQLITE_DONE) return finish(SelectUIStatus::BadInputError);
                    return DbError("select saved game"), finish(ToSelectStatus(StatusFor(code)));
                }
                return finish(SelectUIStatus::Selected, std::move(*meta));
            }
        }
        // Reached only by an action value outside the three enumerators.
        finish(SelectUIStatus::BadInputError);
    }
};

// ---- the public face ----------------------------------------------------------------------

SqliteGameServices::SqliteGameServices(const std::string& path, std::chrono::milliseconds busyTimeout)
    : impl_(std::make_shared<Impl>()) {
    // The path and timeout have to be set before Start, which opens the database right here. A
    // failure does not throw; it shows through Ready, Locked and WhyNotReady, and later requests
    // report it to their callbacks.
    impl_->path = path;
    impl_->busyTimeout = busyTimeout;
    impl_->Start();
    if (impl_->locked) Log::Warning("Game services: " + impl_->whyNotReady + "; the next request tries again");
}

SqliteGameServices::~SqliteGameServices() = default;

bool SqliteGameServices::Ready() const { return impl_->ready; }
bool SqliteGameServices::Locked() const { return impl_->locked; }
std::string SqliteGameServices::WhyNotReady() const { return impl_->ready ? std::string() : impl_->whyNotReady; }
const std::string& SqliteGameServices::Path() const { return impl_->path; }

std::size_t SqliteGameServices::Poll() {
    auto keep = impl_;  // a callback may destroy this object
    std::deque<std::function<void()>> due;
    // Taking the whole queue first means that results queued by these callbacks wait for the next
    // Poll. Otherwise a callback that always asks again would keep this loop going, and the deque
    // would change while it is walked.
    due.swap(keep->queue);
    for (auto& fn : due) fn();
    return due.size();
}

bool SqliteGameServices::HasQueuedResults() const { return !impl_->queue.empty(); }

void SqliteGameServices::Authenticate(AuthCallback callback) {
    // Even "already signed in" and immediate failures go through the queue, so the callback does
    // not run before this method returns.
    auto result = impl_->Run([&] { return impl_->DoAuthenticate(); });
    impl_->Deliver(callback, result.success, std::move(result.message));
}
bool SqliteGameServices::IsAuthenticated() const { return impl_->user.has_value(); }
std::optional<UserProfile> SqliteGameServices::LocalUser() const { return impl_->user; }
void SqliteGameServices::SignOut() {
    impl_->Run([&] { return impl_->DoSignOut(); });
}
void SqliteGameServices::SetNameProvider(NameProvider provider) { impl_->nameProvider = std::move(provider); }
// Takes effect at the next sign-in; a player already signed in is not changed. An empty optional
// goes back to the remembered player and the name provider.
void SqliteGameServices::SetPlayerNameForSignIn(std::optional<std::string> name) {
    impl_->fixedName = std::move(name);
}

void SqliteGameServices::ReportScore(const std::string& boardId, std::int64_t score, BoolCallback callback) {
    bool ok = impl_->Run([&] { return impl_->DoReportScore(boardId, score); });
    impl_->Deliver(callback, ok);
}

void SqliteGameServices::LoadTopScores(const std::string& boardId, int maxEntries, ScoresCallback callback) {
    // The list is made inside the attempt, so a second run on a fresh database starts empty and
    // cannot repeat ranks from the first. A failure delivers an empty list, not a partial one.
    auto [ok, entries] = impl_->Run([&] {
        std::vector<LeaderboardEntry> found;
        bool done = impl_->DoTopScores(boardId, maxEntries, found);
        if (!done) found.clear();
        return std::pair{done, std::move(found)};
    });
    impl_->Deliver(callback, ok, std::move(entries));
}

void SqliteGameServices::LoadPlayerRank(const std::string& boardId, RankCallback callback) {
    auto [ok, entry] = impl_->Run([&] {
        std::optional<LeaderboardEntry> found;
        bool done = impl_->DoPlayerRank(boardId, found);
        return std::pair{done, std::move(found)};
    });
    // True with no entry means the player has no score on the board; false means the request
    // failed.
    impl_->Deliver(callback, ok, std::move(entry));
}

// Kept in memory only and not checked here; the id is checked when it is used in a request.
void SqliteGameServices::SetDefaultLeaderboard(const std::string& boardId) { impl_->defaultBoard = boardId; }
std::string SqliteGameServices::DefaultLeaderboard() const { return impl_->defaultBoard; }

// Answers directly, without a callback or Poll, so a game can define its achievements before
// anyone signs in.
bool SqliteGameServices::DefineAchievement(const std::string& id, int totalSteps, bool hidden) {
    return impl_->Run([&] { return impl_->DoDefine(id, totalSteps, hidden); });
}

void SqliteGameServices::ReportProgress(const std::string& id, double percent, BoolCallback callback) {
    bool ok = impl_->Run([&] { return impl_->DoProgress(id, percent); });
    impl_->Deliver(callback, ok);
}

void SqliteGameServices::Unlock(const std::string& id, BoolCallback callback) {
    // Unlocking is progress of 100 percent: it stores the full step count, and an achievement not
    // known yet is created with 100 steps.
    bool ok = impl_->Run([&] { return impl_->DoProgress(id, 100.0); });
    impl_->Deliver(callback, ok);
}

void SqliteGameServices::Increment(const std::string& id, int steps, std::optional<int> totalSteps,
                                   BoolCallback callback) {
    // Unlike ReportProgress this adds to what is stored, so calling it twice counts twice, up to
    // the total.
    bool ok = impl_->Run([&] { return impl_->DoIncrement(id, steps, totalSteps); });
    impl_->Deliver(callback, ok);
}

void SqliteGameServices::LoadAchievements(AchievementsCallback callback) {
    auto [ok, records] = impl_->Run([&] {
        std::vector<AchievementRecord> found;
        bool done = impl_->DoLoadAchievements(found);
        if (!done) found.clear();
        return std::pair{done, std::move(found)};
    });
    impl_->Deliver(callback, ok, std::move(records));
}

void SqliteGameServices::OpenSavedGame(const std::string& name, ConflictPolicy policy, OpenCallback callback) {
    auto [status, meta] = impl_->Run([&] {
        SavedGameMetadata found;
        auto st = impl_->DoOpen(name, policy, found);
        if (st != SavedGameStatus::Success) {
            // A failure delivers blank metadata that carries only the requested name, so the
            // callback can tell which open failed but cannot read or commit with it.
            found = SavedGameMetadata{};
            found.fileName = name;
        }
        return std::pair{st, std::move(found)};
    });
    impl_->Deliver(callback, status, std::move(meta));
}

void SqliteGameServices::ReadSavedGame(const SavedGameMetadata& metadata, ReadCallback callback) {
    auto [status, data] = impl_->Run([&] {
        std::vector<std::uint8_t> bytes;
        // On failure the bytes stay empty; the status is what tells that from a game with no data.
        auto st = impl_->DoRead(metadata, "data", bytes);
        return std::pair{st, std::move(bytes)};
    });
    impl_->Deliver(callback, status, std::move(data));
}

void SqliteGameServices::ReadCoverImage(const SavedGameMetadata& metadata, ReadCallback callback) {
    auto [status, data] = impl_->Run([&] {
        std::vector<std::uint8_t> bytes;
        auto st = impl_->DoRead(metadata, "cover_png", bytes);
        return std::pair{st, std::move(bytes)};
    });
    impl_->Deliver(callback, status, std::move(data));
}

void SqliteGameServices::CommitSavedGame(const SavedGameMetadata& metadata, const SavedGameUpdate& update,
                                         std::vector<std::uint8_t> data, CommitCallback callback) {
    auto [status, out] = impl_->Run([&] {
        SavedGameMetadata stored;
        // The data is passed by reference and not moved, so that a second attempt on a fresh
        // database would still have it.
        auto st = impl_->DoCommit(metadata, update, data, stored);
        // Success and ConflictLost both deliver the metadata of the stored game, still open. Any
        // other result gives back the caller's metadata marked as closed, so the game has to be
        // opened again before the next commit.
        if (st != SavedGameStatus::Success && st != SavedGameStatus::ConflictLost) {
            stored = metadata;
            stored.isOpen = false;
        }
        return std::pair{st, std::move(stored)};
    });
    impl_->Deliver(callback, status, std::move(out));
}

void SqliteGameServices::DeleteSavedGame(const SavedGameMetadata& metadata, StatusCallback callback) {
    // A game that no longer exists gives BadInputError, not Success.
    auto status = impl_->Run([&] { return impl_->DoDelete(metadata); });
    impl_->Deliver(callback, status);
}

void SqliteGameServices::FetchAllSavedGames(ListCallback callback) {
    auto [status, games] = impl_->Run([&] {
        std::vector<SavedGameMetadata> found;
        auto st = impl_->DoList(found);
        // Clears what was read before an error, so a short list is not mistaken for all the games.
        if (st != SavedGameStatus::Success) found.clear();
        return std::pair{st, std::move(found)};
    });
    impl_->Deliver(callback, status, std::move(games));
}

void SqliteGameServices::ShowSelectSavedGameUI(const std::string& title, int maxEntries, bool allowCreate,
                                               bool allowDelete, SelectCallback callback) {
    Impl& im = *impl_;
    // A plain Request, not Run, because Run could repeat the work and the player would be asked
    // twice. It lasts until the responder returns, so an answer given at once runs as a nested
    // request.
    Impl::Request scope(im);
    auto fail = [&](SelectUIStatus status) { im.Deliver(callback, status, SavedGameMetadata{}); };
    if (auto st = im.CheckSignedIn(); st != SavedGameStatus::Success) return fail(ToSelectStatus(st));
    if (maxEntries < 1 || maxEntries > kMaxListEntries) return fail(SelectUIStatus::BadInputError);
    if (!im.responder) {
        Log::Warning("Game services: no saved-game selection screen is installed");
        return fail(SelectUIStatus::InternalError);
    }
    SelectionRequest request{title, maxEntries, allowCreate, allowDelete, {}};
    int code = SQLITE_OK;
    // Offers at most maxEntries games, the latest written first. These entries are also the only
    // ones that the answer may choose or delete.
    request.entries = im.ListGames(maxEntries, code);
    if (code != SQLITE_DONE) {
        im.DbError("list saved games");
        return fail(ToSelectStatus(StatusFor(code)));
    }
    // The reply may come at once or in a later frame; only the first one counts, and
    // none after this object is gone.
    struct Pending {
        SelectionRequest request;
        std::uint64_t session;
        SelectCallback callback;
        bool answered = false;
    };
    // Keeps its own copy of the request, so the answer is checked against what was really offered,
    // whatever the screen does with its copy. The callback moves in here, so the fail helper above
    // must not be used from this point on.
    auto pending = std::make_shared<Pending>(Pending{request, im.session, std::move(callback)});
    // The reply holds only a weak reference, so a screen that keeps it for long does not keep the
    // database open.
    std::weak_ptr<Impl> weak = impl_;
    SelectionReply reply = [weak, pending](SelectionAnswer answer) {
        if (pending->answered) return;
        // Set before the work starts, so a second reply is ignored even if it arrives while the
        // first is being handled.
        pending->answered = true;
        if (auto owner = weak.lock()) {
            // The answer may come frames later, when the outer scope is long gone, so it needs its
            // own Request to reopen a locked database or deal with damage.
            Impl::Request answering(*owner);
            owner->FinishSelection(pending->request, pending->session, answer, pending->callback);
        }
    };
    // Copy the responder: it may replace itself while it runs.
    SelectionResponder responder = im.responder;
    // May call the reply before it returns; the selection callback still waits in the queue for
    // Poll.
    responder(request, std::move(reply));
}

void SqliteGameServices::SetSelectionResponder(SelectionResponder responder) {
    impl_->responder = std::move(responder);
}

}  // namespace pelmora
