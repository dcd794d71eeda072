// The services when their storage fails, on real SQLite files: a damaged database is kept aside
// and a fresh one works in the same run, a database another connection holds locked fails a
// request but never turns the services off, and a database that cannot be opened at all turns
// them off with one line for the player.
#include <sqlite3.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "tests/platform/gameservices/GameServicesTestSupport.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes, std::streamoff at = -1) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out | (at < 0 ? std::ios::trunc : std::ios::openmode{}));
    if (at >= 0) out.seekp(at);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Garbage(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

// A second, plain connection to the same file: another program using the database.
class OtherConnection {
public:
    explicit OtherConnection(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db_);
    }
    ~OtherConnection() { sqlite3_close_v2(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // SQLITE_OK or the error, with the message in the failure text.
    ::testing::AssertionResult Exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << sql << ": " << sqlite3_errmsg(db_);
    }
    std::string One(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        std::string out = "error";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

std::vector<std::uint8_t> BigPayload() {
    std::string bytes = Garbage(600 * 1024, 5);
    return {bytes.begin(), bytes.end()};
}

// The database of a player who has played: a profile, a score and a saved game whose data
// spans many pages.
void MakePlayedDatabase(const fs::path& file) {
    Services s(file);
    ASSERT_TRUE(s.SignIn("Hana"));
    ASSERT_TRUE(s.Score("online", 700));
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    ASSERT_EQ(s.Commit(meta, {1000ms, "played", std::nullopt}, BigPayload()).first, SavedGameStatus::Success);
}

// ---- a damaged database ----------------------------------------------------------------------

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool olderCopyAside;  // a copy kept aside by an earlier run is already there
    bool leftoverLog;     // the damaged file's write-ahead log is beside it
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << "{damage " << c.name << "}"; }

class DamagedDatabase : public ::testing::TestWithParam<DamageCase> {
protected:
    TempDir dir;
    fs::path file = dir.Path() / "gs.sqlite";
};

TEST_P(DamagedDatabase, IsKeptAsideAndAFreshOneWorksInTheSameRun) {
    const DamageCase& c = GetParam();
    MakePlayedDatabase(file);
    std::string log;
    if (c.leftoverLog) {
        // A log with committed changes, as a killed process leaves it.
        OtherConnection other(file);
        ASSERT_TRUE(other.Exec("PRAGMA wal_autocheckpoint=0"));
        ASSERT_TRUE(other.Exec("INSERT INTO players (id, user_name, created_at) VALUES ('x', 'Kim', 0)"));
        log = ReadBytes(file.string() + "-wal");
        ASSERT_FALSE(log.empty());
    }
    c.damage(file);
    if (c.leftoverLog) WriteBytes(file.string() + "-wal", log);
    if (c.olderCopyAside) WriteBytes(file.string() + ".corrupt", "kept by an earlier run");
    const std::string damaged = ReadBytes(file);
    const fs::path aside = file.string() + (c.olderCopyAside ? ".corrupt.1" : ".corrupt");

    ReportCapture reports;
    Services s(file, 100ms);
    ASSERT_TRUE(s.gs.Ready()) << s.gs.WhyNotReady();
    EXPECT_EQ(ReadBytes(aside), damaged);
    if (c.leftoverLog) {
        EXPECT_EQ(ReadBytes(aside.string() + "-wal"), log);
    }
    if (c.olderCopyAside) {
        EXPECT_EQ(ReadBytes(file.string() + ".corrupt"), "kept by an earlier run");
    }
    EXPECT_EQ(reports.Count({file.string() + " is damaged (", "kept as " + aside.string() + " ", "a fresh one"}), 1)
        << ::testing::PrintToString(reports.Lines());
    EXPECT_EQ(reports.Lines().size(), 1u);

    // The fresh database holds this run only.
    ASSERT_TRUE(s.SignIn("Hana"));
    ASSERT_TRUE(s.Score("online", 5));
    auto [ok, top] = s.Top("online", 10);
    ASSERT_TRUE(ok);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].userName, "Hana");
    EXPECT_EQ(top[0].score, 5);

    // The next start finds it good and says nothing more.
    Services next(file);
    ASSERT_TRUE(next.gs.Ready());
    EXPECT_TRUE(next.SignIn());  // the remembered player
    EXPECT_EQ(reports.Lines().size(), 1u);
    EXPECT_EQ(OtherConnection(file).One("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Storage, DamagedDatabase,
    ::testing::Values(
        DamageCase{"Garbage", [](const fs::path& f) { WriteBytes(f, Garbage(64 * 1024, 1)); }, false, false},
        DamageCase{"TruncatedToAThird", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }, false,
                   false},
        DamageCase{"PagesOverwrittenInTheMiddle",
                   [](const fs::path& f) { WriteBytes(f, Garbage(16 * 1024, 2), static_cast<std::streamoff>(fs::file_size(f) / 2)); },
                   false, false},
        DamageCase{"GarbageBesideAnOlderCopy", [](const fs::path& f) { WriteBytes(f, Garbage(8 * 1024, 3)); }, true,
                   false},
        DamageCase{"GarbageWithItsLog", [](const fs::path& f) { WriteBytes(f, Garbage(64 * 1024, 4)); }, false, true}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

// Damage that shows only when a request reads it: the request runs again on a fresh database
// and the signed-in player goes on playing.
TEST(DamagedDatabaseMidRun, RequestThatFindsItRecoversAndThePlayerStaysSignedIn) {
    TempDir dir;
    const fs::path file = dir.Path() / "gs.sqlite";
    MakePlayedDatabase(file);

    ReportCapture reports;
    Services s(file);
    ASSERT_TRUE(s.SignIn());
    const std::string id = s.gs.LocalUser()->id;
    auto [st, meta] = s.Open("ScoreData");
    ASSERT_EQ(st, SavedGameStatus::Success);
    // Behind the services' back: the saved game's pages are overwritten on disk, and another
    // writer's change makes the services read them from disk again.
    WriteBytes(file, Garbage(256 * 1024, 9), static_cast<std::streamoff>(fs::file_size(file) / 2));
    {
        OtherConnection other(file);
        ASSERT_TRUE(other.Exec("PRAGMA wal_autocheckpoint=0"));
        ASSERT_TRUE(other.Exec("UPDATE counters SET value = value + 1 WHERE name = 'score_seq'"));
    }
    EXPECT_TRUE(reports.Lines().empty());

    auto [rst, data] = s.Read(meta);
    EXPECT_EQ(rst, SavedGameStatus::BadInputError) << "the saved game is not in the fresh database";
    EXPECT_TRUE(fs::exists(file.string() + ".corrupt"));
    EXPECT_EQ(reports.Count({file.string() + " is damaged (", "kept as " + file.string() + ".corrupt "}), 1)
        << ::testing::PrintToString(reports.Lines());

    ASSERT_TRUE(s.gs.Ready());
    ASSERT_TRUE(s.gs.IsAuthenticated());
    EXPECT_EQ(s.gs.LocalUser()->id, id);
    EXPECT_TRUE(s.Score("online", 9));
    auto [ok, top] = s.Top("online", 10);
    ASSERT_TRUE(ok);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].userName, "Hana");
    EXPECT_EQ(top[0].score, 9);
    auto [ost, fresh] = s.Open("ScoreData");
    ASSERT_EQ(ost, SavedGameStatus::Success);
    EXPECT_EQ(s.Read(fresh), std::pair(SavedGameStatus::Success, std::vector<std::uint8_t>{}));
    EXPECT_EQ(reports.Lines().size(), 1u);
    // The next start signs the same player in silently.
    Services next(file);
    ASSERT_TRUE(next.SignIn());
    EXPECT_EQ(next.gs.LocalUser()->id, id);
}

// ---- a locked database -----------------------------------------------------------------------

struct LockCase {
    const char* name;
    bool existingDatabase;   // the services made the file before (it is in WAL mode)
    bool lockedBeforeStart;  // the other program holds the lock when the services start
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << "{lock " << c.name << "}"; }

class LockedDatabase : public ::testing::TestWithParam<LockCase> {
protected:
    TempDir dir;
    fs::path file = dir.Path() / "gs.sqlite";
};

TEST_P(LockedDatabase, RequestFailsWhileLockedTheNextSucceedsAndTheServicesStayOn) {
    const LockCase& c = GetParam();
    if (c.existingDatabase) {
        Services setup(file);  // the schema, nobody signed in
        ASSERT_TRUE(setup.gs.Ready());
    }
    ReportCapture reports;
    OtherConnection other(file);
    std::optional<Services> s;
    if (!c.lockedBeforeStart) s.emplace(file, 50ms);
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    if (c.lockedBeforeStart) s.emplace(file, 50ms);

    std::string message;
    EXPECT_FALSE(s->SignIn("Hana", &message));
    EXPECT_NE(message.find(file.string() + " is locked by another program"), std::string::npos) << message;
    EXPECT_FALSE(s->gs.IsAuthenticated());
    EXPECT_TRUE(s->gs.Ready() || s->gs.Locked()) << s->gs.WhyNotReady();
    EXPECT_FALSE(s->SignIn("Hana")) << "still locked: the next request fails as well";

    ASSERT_TRUE(other.Exec("ROLLBACK"));
    EXPECT_TRUE(s->SignIn("Hana", &message)) << message;
    EXPECT_TRUE(s->gs.Ready());
    EXPECT_TRUE(s->Score("online", 300));
    auto [rankOk, rank] = s->Rank("online");
    ASSERT_TRUE(rankOk && rank);
    EXPECT_EQ(rank->score, 300);
    EXPECT_TRUE(reports.Lines().empty()) << ::testing::PrintToString(reports.Lines());
}

INSTANTIATE_TEST_SUITE_P(Storage, LockedDatabase,
                         ::testing::Values(LockCase{"AfterTheServicesStarted", true, false},
                                           LockCase{"BeforeTheServicesStarted", true, true},
                                           LockCase{"NewFileBeforeTheServicesStarted", false, true}),
                         [](const ::testing::TestParamInfo<LockCase>& param) { return std::string(param.param.name); });

TEST(LockedDatabaseRequests, WritesFailWithATimeoutWhileLockedAndSucceedAfterwards) {
    TempDir dir;
    const fs::path file = dir.Path() / "gs.sqlite";
    Services s(file, 50ms);
    ASSERT_TRUE(s.SignIn("Hana"));
    OtherConnection other(file);
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(s.Score("online", 10));
    EXPECT_EQ(s.Open("ScoreData").first, SavedGameStatus::TimeoutError);
    EXPECT_FALSE(s.Increment("level", 1, 10));
    EXPECT_TRUE(s.Top("online", 5).first) << "reading goes on beside the writer";
    ASSERT_TRUE(other.Exec("ROLLBACK"));
    EXPECT_TRUE(s.Score("online", 10));
    EXPECT_EQ(s.Open("ScoreData").first, SavedGameStatus::Success);
    EXPECT_TRUE(s.Increment("level", 1, 10));
}

// ---- services turned off ---------------------------------------------------------------------

// A tmpfs mounted read-only for the test (needs root), unmounted when it is done.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(fs::path at) : at_(std::move(at)) {
        fs::create_directory(at_);
        if (::mount("pelmora-test", at_.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~ReadOnlyMount() {
        if (mounted_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

struct OffCase {
    const char* name;
    // Makes the database unusable; gives the file and whether the system let it (else why not).
    std::function<fs::path(const TempDir&, std::optional<ReadOnlyMount>&)> place;
    const char* reason;
};

void PrintTo(const OffCase& c, std::ostream* os) { *os << "{off " << c.name << "}"; }

class ServicesOff : public ::testing::TestWithParam<OffCase> {
protected:
    TempDir dir;
    std::optional<ReadOnlyMount> mount;
};

TEST_P(ServicesOff, AreSaidOnceWithTheReasonAndTheFileIsLeftAsItIs) {
    const fs::path file = GetParam().place(dir, mount);
    if (mount && !mount->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << mount->Error();
    const bool existed = fs::exists(file);
    const std::string before = existed && fs::is_regular_file(file) ? ReadBytes(file) : "";

    ReportCapture reports;
    Services s(file, 50ms);
    EXPECT_FALSE(s.gs.Ready());
    EXPECT_FALSE(s.gs.Locked());
    const std::string why = s.gs.WhyNotReady();
    EXPECT_NE(why.find(file.string()), std::string::npos) << why;
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{"The game services are off for this run: " + why});

    std::string message;
    EXPECT_FALSE(s.SignIn("Hana", &message));
    EXPECT_NE(message.find(why), std::string::npos) << message;
    EXPECT_FALSE(s.Score("online", 1));
    Services again(file, 50ms);
    EXPECT_FALSE(again.gs.Ready());
    EXPECT_EQ(reports.Lines().size(), 1u) << "the same line is said once";

    EXPECT_EQ(fs::exists(file), existed);
    if (!before.empty()) {
        EXPECT_EQ(ReadBytes(file), before);
    }
    EXPECT_FALSE(fs::exists(file.string() + ".corrupt"));
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ServicesOff,
    ::testing::Values(
        OffCase{"ReadOnlyFileSystem",
                [](const TempDir& d, std::optional<ReadOnlyMount>& m) {
                    m.emplace(d.Path() / "ro");
                    return d.Path() / "ro" / "gs.sqlite";
                },
                "cannot be opened"},
        OffCase{"NewerSchema",
                [](const TempDir& d, std::optional<ReadOnlyMount>&) {
                    const fs::path f = d.Path() / "gs.sqlite";
                    MakePlayedDatabase(f);
                    EXPECT_TRUE(OtherConnection(f).Exec("UPDATE schema_version SET version = 2"));
                    return f;
                },
                "has schema version 2"},
        OffCase{"DirectoryInItsPlace",
                [](const TempDir& d, std::optional<ReadOnlyMount>&) {
                    const fs::path f = d.Path() / "gs.sqlite";
                    fs::create_directory(f);
                    return f;
                },
                "cannot be opened"}),
    [](const ::testing::TestParamInfo<OffCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelmora::testing
