// The file store: exact round trips, flushing, damaged files and refused writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/prefs/FilePreferenceStore.h"
#include "tests/platform/prefs/PrefsTestSupport.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::LogRecorder;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using Value = MemoryPreferenceStore::Value;

// Checks FilePreferenceStore mainly by writing through one instance and reading through a new one
// on the same path, so values have to survive the trip through the file. A store also writes
// pending changes when it closes, which is why writers often sit in an inner scope that ends
// before the reader loads. Where logs or player reports are checked, the recorder is created
// before the store it observes, because loading in the constructor can already produce them.
// Further suites block the write, damage a good file before it is loaded, or call Encode and
// Decode directly.
class FileStoreTest : public ::testing::Test {
protected:
    TempDir dir_;
    // The initialiser reads dir_, and members are initialised in declaration order, so dir_ must
    // stay above it.
    fs::path file_ = dir_ / "prefs.dat";
};

// ---- round trips --------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    std::string key;
    // Whether this holds an int or a text decides which setter Apply uses and which getter
    // ExpectStored uses.
    Value value;
};

std::vector<RoundTripCase> RoundTripCases() {
    using namespace std::string_literals;
    // The s suffix keeps embedded NULs: "before\0after\0"s has 13 characters, while a plain
    // literal converted to a string would stop after 6. The fake record, the key "12:" and the
    // keys with a colon or newline check that stored bytes are never taken for the file's own
    // structure. The empty key is a valid key like the others.
    return {
        {"newlines", "text.newlines", "first line\nsecond line\n\nlast"s},
        {"carriage return and tab", "text.crlf", "a\r\nb\tc\r"s},
        {"quotes", "text.quotes", R"(he said "Go" and 'Stop')"s},
        {"backslashes", "text.backslash", "C:\\cards\\\\n not a newline\\"s},
        {"korean", "text.korean", "시작합니다"s},
        {"empty text", "text.empty", ""s},
        {"NUL bytes", "text.nul", "before\0after\0"s},
        {"looks like a record", "text.fake", "1\ns 3:abc 2:xy\nEND 00000000\n"s},
        {"long text", "text.long", std::string(200000, 'x') + "끝"},
        {"INT_MIN", "int.min", INT_MIN},
        {"INT_MAX", "int.max", INT_MAX},
        {"zero", "int.zero", 0},
        {"minus one", "int.minus", -1},
        {"empty key", "", 42},
        {"key with newline and colon", "a:b\nc d", "value"s},
        {"korean key", "점수", 300},
        {"key with NUL", "k\0ey"s, "nul key"s},
        {"key like a length", "12:", -12},
    };
}

// Expects an int or a string in the value; with another alternative std::get would throw.
void Apply(PreferenceStore& store, const RoundTripCase& c) {
    if (const int* number = std::get_if<int>(&c.value))
        store.SetInt(c.key, *number);
    else
        store.SetString(c.key, std::get<std::string>(c.value));
}

void ExpectStored(const PreferenceStore& store, const RoundTripCase& c) {
    SCOPED_TRACE(c.name);
    // A fatal failure here leaves only this helper, so the caller still goes on to the remaining
    // cases.
    ASSERT_TRUE(store.HasKey(c.key));
    if (const int* number = std::get_if<int>(&c.value)) {
        // The fallback must differ from the expected number, or a lost value would pass unnoticed.
        // A stored 1 gets fallback 2, and other numbers, such as 0 or -1, get fallback 1.
        EXPECT_EQ(store.GetInt(c.key, *number == 1 ? 2 : 1), *number);
    } else {
        EXPECT_EQ(store.GetString(c.key, "fallback-marker"), std::get<std::string>(c.value));
    }
}

TEST_F(FileStoreTest, TrickyValuesComeBackExactlyFromANewInstance) {
    const auto cases = RoundTripCases();
    {
        FilePreferenceStore writer(file_);
        for (const auto& c : cases) Apply(writer, c);
        ASSERT_TRUE(writer.Flush());
    }
    LogRecorder log;
    FilePreferenceStore reader(file_);
    EXPECT_TRUE(log.Errors().empty());
    for (const auto& c : cases) ExpectStored(reader, c);
    EXPECT_FALSE(reader.HasKey("text"));  // no key leaks out of another key's bytes
}

TEST_F(FileStoreTest, ReplacedTypesAndDeletionsSurviveAReload) {
    {
        FilePreferenceStore store(file_);
        store.SetInt("Lang", 3);
        store.SetString("Swap", "was text");
        store.SetInt("Gone", 1);
        // This flush puts the old types and the key Gone on disk, so the second one has to replace
        // and remove saved entries.
        ASSERT_TRUE(store.Flush());
        store.SetString("Lang", "three");
        store.SetInt("Swap", -7);
        store.DeleteKey("Gone");
        ASSERT_TRUE(store.Flush());
    }
    FilePreferenceStore reloaded(file_);
    EXPECT_EQ(reloaded.GetString("Lang"), "three");
    // Lang now holds text, so reading it as an int gives the caller's fallback, 11, and not a
    // conversion.
    EXPECT_EQ(reloaded.GetInt("Lang", 11), 11);
    EXPECT_EQ(reloaded.GetInt("Swap"), -7);
    EXPECT_FALSE(reloaded.HasKey("Gone"));
}

TEST_F(FileStoreTest, UnflushedChangesAreWrittenWhenTheStoreCloses) {
    { FilePreferenceStore(file_).SetString("ProStart", "Game Start"); }
    // In the block above, the temporary store is destroyed at the end of its statement without a
    // Flush() call, so only its destructor can have written this value.
    EXPECT_EQ(FilePreferenceStore(file_).GetString("ProStart"), "Game Start");
}

// ---- flushing -----------------------------------------------------------------------------

TEST_F(FileStoreTest, MissingFileIsAnEmptyStoreAndFlushCreatesTheDirectories) {
    // Neither data nor pelmora exists yet, so the flush has two directory levels to create.
    const fs::path nested = dir_ / "data" / "pelmora" / "prefs.dat";
    LogRecorder log;
    FilePreferenceStore store(nested);
    EXPECT_EQ(store.File(), nested);
    EXPECT_FALSE(store.HasKey("Sound"));
    EXPECT_TRUE(log.Errors().empty());
    store.SetInt("Sound", 1);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(FilePreferenceStore(nested).GetInt("Sound"), 1);
    // Only the file itself is left behind: no temp file.
    std::vector<fs::path> entries;
    // Lists the whole directory, so a leftover under whatever name would make the comparison fail.
    for (const auto& entry : fs::directory_iterator(nested.parent_path())) entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{nested});
}

TEST_F(FileStoreTest, FlushWithoutChangesSkipsTheWrite) {
    FilePreferenceStore store(file_);
    store.SetInt("GamePoint1", 100);
    ASSERT_TRUE(store.Flush());
    fs::remove(file_);  // a skipped write leaves it missing

    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(fs::exists(file_));
    store.SetInt("GamePoint1", 100);  // the same value is no change
    store.DeleteKey("NotThere");
    EXPECT_TRUE(store.Flush());
    EXPECT_FALSE(fs::exists(file_));

    // Going from 100 to 101 is a real change, so this flush has to write again and bring back the
    // removed file.
    store.SetInt("GamePoint1", 101);
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(FilePreferenceStore(file_).GetInt("GamePoint1"), 101);
}

// Obstacles that make the write fail even for root; once they are gone the values still reach disk.
struct ObstacleCase {
    const char* name;
    std::function<fs::path(const TempDir&)> place;  // sets up the obstacle, returns the file to use
    // Undoes what place did, so that the same store can flush successfully afterwards.
    std::function<void(const TempDir&)> remove;
    const char* why;  // what FlushError() must say
};

void PrintTo(const ObstacleCase& c, std::ostream* os) { *os << "{obstacle " << c.name << "}"; }

// Unlike FileStoreTest this fixture has no fixed file path: place chooses it, since one obstacle
// needs the file below a data directory.
class RefusedWriteTest : public ::testing::TestWithParam<ObstacleCase> {
protected:
    TempDir dir_;
};

TEST_P(RefusedWriteTest, FlushFailsKeepsValuesAndRetriesLater) {
    // The obstacle has to be in place before the store is created, and place also decides which
    // path the store gets.
    const fs::path file = GetParam().place(dir_);
    LogRecorder log;
    test::ReportRecorder reports;
    FilePreferenceStore store(file);
    store.SetInt("GamePoint2", 450);
    store.SetString("ProBad", "bad");

    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(log.ErrorMentions(file.string()));
    EXPECT_NE(store.FlushError().find(GetParam().why), std::string::npos) << store.FlushError();
    EXPECT_EQ(store.GetInt("GamePoint2"), 450);
    EXPECT_EQ(store.GetString("ProBad"), "bad");
    EXPECT_FALSE(store.Flush());  // still dirty: it tries again, and fails again
    // The player hears it once, with the reason, however often it fails.
    EXPECT_EQ(reports.Count({file.string(), "could not be saved", store.FlushError()}), 1) << ::testing::PrintToString(reports.Lines());

    GetParam().remove(dir_);
    // Nothing is set again after the failures, so this flush can only write the values the store
    // kept in memory.
    ASSERT_TRUE(store.Flush());
    // A successful flush clears the reason left by the failed ones.
    EXPECT_EQ(store.FlushError(), "");
    FilePreferenceStore reloaded(file);
    EXPECT_EQ(reloaded.GetInt("GamePoint2"), 450);
    EXPECT_EQ(reloaded.GetString("ProBad"), "bad");
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, RefusedWriteTest,
    ::testing::Values(
        ObstacleCase{"DirectoryIsAFile",
                     [](const TempDir& d) {
                         // A regular file stands where the path needs a directory, so looking up
                         // data/prefs.dat fails whatever the user's rights are.
                         WriteBytes(d / "data", "not a directory");
                         return d / "data" / "prefs.dat";
                     },
                     [](const TempDir& d) { fs::remove(d / "data"); },
                     "Not a directory"},
        ObstacleCase{"TempNameTaken",
                     [](const TempDir& d) {
                         // A directory cannot be opened for writing as a file, which blocks the
                         // temp name. The inner directory keeps it from being empty, so a plain
                         // remove would not clear it either.
                         fs::create_directory(d / "prefs.dat.tmp");
                         fs::create_directory(d / "prefs.dat.tmp" / "inside");
                         return d / "prefs.dat";
                     },
                     [](const TempDir& d) { fs::remove_all(d / "prefs.dat.tmp"); },
                     "prefs.dat.tmp: Is a directory"}),
    [](const ::testing::TestParamInfo<ObstacleCase>& param) { return std::string(param.param.name); });

TEST_F(FileStoreTest, ReadOnlyDirectoryRefusesTheFlush) {
    // Root may write anywhere, so the check runs in a child that gives up root first.
    const fs::path folder = dir_ / "readonly";
    fs::create_directory(folder);
    // The child's new user must be able to pass through the parent directory; otherwise the flush
    // would fail for that reason and not because the folder is read-only.
    fs::permissions(dir_.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = folder / "prefs.dat";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group has to go first: once setuid has given up root, setgid would no longer be
        // permitted. Exit code 10 means that dropping root failed.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        // access() checks the real user id, which setuid called by root changes along with the
        // effective one, so the answer is for the reduced user.
        if (access(folder.c_str(), W_OK) == 0) _exit(77);  // cannot make it read-only here
        // The failures are separate bits and can add up: 5 means the flush succeeded and the value
        // was lost.
        int code = 0;
        {
            // The inner scope destroys the store and the recorder before _exit, which runs no
            // destructors.
            LogRecorder log;
            FilePreferenceStore store(file);
            store.SetInt("Speech", 1);
            if (store.Flush()) code |= 1;
            if (!log.ErrorMentions(file.string())) code |= 2;
            if (store.GetInt("Speech") != 1) code |= 4;
        }
        // Ends the child without unwinding, so the dir_ it inherited and the rest of the
        // GoogleTest run are left to the parent.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS below is meaningful only for a child that exited normally and was not killed by
    // a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no way to make a directory read-only for this user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: flush succeeded, 2: no error naming the file, 4: value lost";
    EXPECT_FALSE(fs::exists(file));
}

// ---- damaged files ------------------------------------------------------------------------

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;  // turns a good file into a bad one
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << "{damage " << c.name << "}"; }

// Rewrites the file with one bit inverted: bit 0 turns '1' (0x31) into '0' (0x30). The position
// must be below the file size, as it is not checked.
void FlipBit(const fs::path& file, size_t at, int bit) {
    std::string bytes = ReadBytes(file);
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
    WriteBytes(file, bytes);
}

// These run on the file that DamagedFileTest::SetUp has just flushed, and some depend on its
// contents.
std::vector<DamageCase> DamageCases() {
    return {
        {"TruncatedToHalf",
         [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
        {"TrailerCutShort",
         [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 3); }},
        {"Garbage",
         [](const fs::path& f) {
             // The fixed seed produces the same 4096 bytes on every run, so a failure can be
             // repeated.
             std::mt19937 rng(7);
             std::string bytes(4096, '\0');
             for (char& c : bytes) c = static_cast<char>(rng());
             WriteBytes(f, bytes);
         }},
        {"BitFlipInTheMiddle", [](const fs::path& f) { FlipBit(f, fs::file_size(f) / 2, 0); }},
        {"DigitChangedInTheMiddle",
         [](const fs::path& f) {
             std::string bytes = ReadBytes(f);
             // Finds the 150 that SetUp stores for GamePoint2, so the two must change together.
             // The result, 950, is still a well-formed number of the same length, so reading the
             // digits alone would not reveal the damage.
             size_t at = bytes.find("150");
             bytes[at] = '9';
             WriteBytes(f, bytes);
         }},
        {"EmptyFile", [](const fs::path& f) { WriteBytes(f, ""); }},
        {"ForeignFile", [](const fs::path& f) { WriteBytes(f, "Sound=1\nSpeech=1\n"); }},
        {"NewerVersion",
         [](const fs::path& f) {
             std::string bytes = ReadBytes(f);
             // Replaces only the first match, three bytes for three, so the file keeps its length
             // and the rest of its contents.
             bytes.replace(bytes.find(" 1\n"), 3, " 2\n");
             WriteBytes(f, bytes);
         }},
        {"DirectoryInPlace",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
             // The test later looks for this file under the new name, which shows that the
             // directory was moved with its contents.
             WriteBytes(f / "inside.txt", "keep me");
         }},
    };
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override {
        FilePreferenceStore store(file_);
        store.SetInt("Sound", 1);
        store.SetInt("GamePoint2", 150);
        store.SetString("ProGo", "Select Gostop");
        ASSERT_TRUE(store.Flush());
        // The store is still open here, but the flush above left nothing pending, so closing it
        // does not write over the damage.
        GetParam().damage(file_);
    }
    TempDir dir_;
    fs::path file_ = dir_ / "prefs.dat";
    fs::path aside_ = dir_ / "prefs.dat.corrupt";
};

TEST_P(DamagedFileTest, ReadsAsEmptyIsKeptAsideAndRecoversOnFlush) {
    const bool wasDirectory = fs::is_directory(file_);
    // Must be read before a store is created, because loading moves the bad file away.
    const std::string badBytes = wasDirectory ? "" : ReadBytes(file_);
    LogRecorder log;
    test::ReportRecorder reports;
    {
        FilePreferenceStore store(file_);
        EXPECT_TRUE(log.ErrorMentions(file_.string()));
        // One line for the player: the file, that it is damaged, where it went, what happens now.
        EXPECT_EQ(reports.Lines().size(), 1u) << ::testing::PrintToString(reports.Lines());
        // The first fragment stops at the bracket because the reason that follows it depends on
        // the damage.
        EXPECT_EQ(reports.Count({file_.string() + " is damaged (", "kept as " + aside_.string(), "fresh preferences"}), 1);
        EXPECT_FALSE(store.HasKey("Sound"));
        EXPECT_FALSE(store.HasKey("GamePoint2"));
        EXPECT_FALSE(store.HasKey("ProGo"));

        // Nothing has been flushed yet, so the bad file was moved aside by loading alone.
        ASSERT_TRUE(fs::exists(aside_));
        if (wasDirectory)
            EXPECT_EQ(ReadBytes(aside_ / "inside.txt"), "keep me");
        else
            EXPECT_EQ(ReadBytes(aside_), badBytes);

        store.SetInt("After", 7);
        ASSERT_TRUE(store.Flush());
    }
    // Drops the error logged for the damage, so that the check below sees only what the reload
    // logs.
    log.Clear();
    FilePreferenceStore reloaded(file_);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(reloaded.GetInt("After"), 7);
    EXPECT_FALSE(reloaded.HasKey("Sound"));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFileTest, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

TEST_F(FileStoreTest, BadFileIsReplacedByTheNextFlushEvenWithoutChanges) {
    WriteBytes(file_, "garbage");
    { ASSERT_TRUE(FilePreferenceStore(file_).Flush()); }
    LogRecorder log;
    FilePreferenceStore reloaded(file_);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_FALSE(reloaded.HasKey("garbage"));
}

// The first flush leaves a good file, which is then overwritten with new bad bytes. By that time
// prefs.dat.corrupt is taken, so the second copy gets the suffix .1 and the first is not
// overwritten.
TEST_F(FileStoreTest, EachBadFileIsKeptUnderItsOwnName) {
    WriteBytes(file_, "first bad file");
    { FilePreferenceStore(file_).Flush(); }
    WriteBytes(file_, "second bad file");
    { FilePreferenceStore(file_).Flush(); }
    EXPECT_EQ(ReadBytes(dir_ / "prefs.dat.corrupt"), "first bad file");
    EXPECT_EQ(ReadBytes(dir_ / "prefs.dat.corrupt.1"), "second bad file");
}

// Every way of cutting a file short, and every single flipped bit, is noticed.
TEST(PreferencesFormat, EveryTruncationAndBitFlipIsDetected) {
    // Mixes a positive and a negative number with a text that has a newline, quotes and multi-byte
    // characters, so the loops below cut and flip through different kinds of content.
    MemoryPreferenceStore::Entries entries{{"Sound", 1}, {"Lang", -3}, {"ProGo", std::string("Go\n\"고\"")}};
    const std::string good = FilePreferenceStore::Encode(entries);
    MemoryPreferenceStore::Entries decoded;
    std::string reason;
    ASSERT_TRUE(FilePreferenceStore::Decode(good, decoded, reason)) << reason;
    EXPECT_EQ(decoded, entries);

    // Runs from the empty input up to one byte short; the full length is left out because it is
    // the valid file.
    for (size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(FilePreferenceStore::Decode(good.substr(0, length), decoded, reason)) << "length " << length;
        EXPECT_FALSE(reason.empty());
    }
    for (size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bad = good;
            // Covers changes that look harmless: bit 5 turns 'a' (0x61) into 'A' (0x41), so Decode
            // must not be lenient about letter case anywhere.
            bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
            EXPECT_FALSE(FilePreferenceStore::Decode(bad, decoded, reason)) << "byte " << at << " bit " << bit;
        }
    }
    // Extra data after a complete file is an error too, so Decode has to account for the input up
    // to its last byte.
    EXPECT_FALSE(FilePreferenceStore::Decode(good + "x", decoded, reason));
}

}  // namespace
}  // namespace pelmora
