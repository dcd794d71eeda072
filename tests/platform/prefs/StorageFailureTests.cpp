// The file store when storage fails: older bad files kept aside are never replaced, a file that
// cannot be read is never written over, and a full or read-only file system refuses a flush
// without harming the file on disk and without losing the values.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/prefs/FilePreferenceStore.h"
#include "tests/platform/prefs/PrefsTestSupport.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReportRecorder;
using test::TempDir;
using test::WriteBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A good preferences file with a few values, as a previous run left it.
void WriteGoodFile(const fs::path& file) {
    FilePreferenceStore store(file);
    store.SetInt("Sound", 1);
    store.SetInt("GamePoint1", 320);
    store.SetString("ProGo", "Select Gostop");
    ASSERT_TRUE(store.Flush());
}

// ---- older bad files kept aside ------------------------------------------------------------

struct TakenNamesCase {
    const char* name;
    std::vector<std::string> taken;  // suffixes already in use beside the file, each a file of its own
    bool badIsDirectory;             // the bad thing in the file's place is a directory
    bool takenAreEmptyDirectories;   // the names in use are empty directories (a plain rename would replace them)
    std::string expected;            // the suffix the new bad file gets
};

void PrintTo(const TakenNamesCase& c, std::ostream* os) { *os << "{taken " << c.name << "}"; }

class TakenAsideNames : public ::testing::TestWithParam<TakenNamesCase> {
protected:
    TempDir dir_;
    fs::path file_ = dir_ / "prefs.dat";
};

TEST_P(TakenAsideNames, NewBadFileTakesTheFirstFreeNameAndOlderOnesStayAsTheyWere) {
    const TakenNamesCase& c = GetParam();
    for (const auto& suffix : c.taken) {
        fs::path path = dir_ / ("prefs.dat" + suffix);
        if (c.takenAreEmptyDirectories)
            fs::create_directory(path);
        else
            WriteBytes(path, "older bad file " + suffix);
    }
    if (c.badIsDirectory) {
        fs::create_directory(file_);
        WriteBytes(file_ / "inside", "new bad thing");
    } else {
        WriteBytes(file_, "new bad thing");
    }

    ReportRecorder reports;
    FilePreferenceStore store(file_);
    const fs::path aside = dir_ / ("prefs.dat" + c.expected);
    EXPECT_EQ(ReadBytes(c.badIsDirectory ? aside / "inside" : aside), "new bad thing");
    for (const auto& suffix : c.taken) {
        fs::path path = dir_ / ("prefs.dat" + suffix);
        if (c.takenAreEmptyDirectories)
            EXPECT_TRUE(fs::is_directory(path) && fs::is_empty(path)) << suffix;
        else
            EXPECT_EQ(ReadBytes(path), "older bad file " + suffix);
    }
    EXPECT_EQ(reports.Count({"kept as " + aside.string() + " "}), 1) << ::testing::PrintToString(reports.Lines());

    store.SetInt("Lang", 2);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(FilePreferenceStore(file_).GetInt("Lang"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Aside, TakenAsideNames,
    ::testing::Values(TakenNamesCase{"CorruptTaken", {".corrupt"}, false, false, ".corrupt.1"},
                      TakenNamesCase{"FirstThreeTaken", {".corrupt", ".corrupt.1", ".corrupt.2"}, false, false, ".corrupt.3"},
                      TakenNamesCase{"GapIsFilled", {".corrupt", ".corrupt.2"}, false, false, ".corrupt.1"},
                      TakenNamesCase{"EmptyDirectoriesTakenByADirectory", {".corrupt", ".corrupt.1"}, true, true,
                                     ".corrupt.2"}),
    [](const ::testing::TestParamInfo<TakenNamesCase>& param) { return std::string(param.param.name); });

// ---- a file that cannot be read --------------------------------------------------------------

struct UnreadableCase {
    const char* name;
    // Puts the thing that cannot be read in the file's place; false when this system refuses.
    std::function<bool(const fs::path&)> place;
    fs::file_type type;  // what must still be there after the refused flushes
};

void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << "{unreadable " << c.name << "}"; }

class UnreadableFile : public ::testing::TestWithParam<UnreadableCase> {
protected:
    TempDir dir_;
    fs::path file_ = dir_ / "prefs.dat";
};

TEST_P(UnreadableFile, IsNeverWrittenOverNorMovedAndTheFlushWaitsUntilItIsGone) {
    if (!GetParam().place(file_)) GTEST_SKIP() << "cannot make a " << GetParam().name << " here: " << std::strerror(errno);
    ReportRecorder reports;
    FilePreferenceStore store(file_);
    EXPECT_EQ(reports.Count({file_.string() + " cannot be read (", "fresh preferences", "leaves the file as it is"}), 1)
        << ::testing::PrintToString(reports.Lines());
    EXPECT_FALSE(store.HasKey("Sound"));

    store.SetInt("Speech", 1);
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.Flush());
    EXPECT_TRUE(Contains(store.FlushError(), file_.string() + " cannot be read")) << store.FlushError();
    EXPECT_TRUE(Contains(store.FlushError(), "not written over")) << store.FlushError();
    EXPECT_EQ(reports.Count({"could not be saved", store.FlushError()}), 1) << ::testing::PrintToString(reports.Lines());
    EXPECT_EQ(fs::symlink_status(file_).type(), GetParam().type);
    EXPECT_FALSE(fs::exists(dir_ / "prefs.dat.corrupt"));
    EXPECT_FALSE(fs::exists(dir_ / "prefs.dat.tmp"));
    EXPECT_EQ(store.GetInt("Speech"), 1);

    fs::remove(file_);
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(store.FlushError(), "");
    EXPECT_EQ(FilePreferenceStore(file_).GetInt("Speech"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Unreadable, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"PipeInPlace", [](const fs::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
                       fs::file_type::fifo},
        // What the store finds when it is pointed at /dev/null.
        UnreadableCase{"NullDeviceInPlace",
                       [](const fs::path& f) { return ::mknod(f.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
                       fs::file_type::character},
        UnreadableCase{"SymlinkLoop", [](const fs::path& f) { return ::symlink(f.c_str(), f.c_str()) == 0; },
                       fs::file_type::symlink}),
    [](const ::testing::TestParamInfo<UnreadableCase>& param) { return std::string(param.param.name); });

// A file the player's account may not read (as when its permissions went wrong) keeps its
// values: nothing is written over it, and once it can be read again its values are taken in
// under the ones of this run. Root reads anything, so the run happens in a child that gives up
// root first and writes each failed check to a pipe.
TEST(UnreadableFile, ValuesOfAFileThatBecomesReadableAreKeptUnderThisRunsChanges) {
    TempDir dir;
    const fs::path file = dir / "prefs.dat";
    {
        FilePreferenceStore store(file);
        store.SetInt("Sound", 1);
        store.SetInt("Lang", 1);
        store.SetString("ProGo", "Select Gostop");
        ASSERT_TRUE(store.Flush());
    }
    const std::string before = ReadBytes(file);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(dir.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    fs::permissions(file, fs::perms::none);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        std::string failed;
        auto check = [&](bool ok, const char* what) {
            if (!ok) failed += std::string(what) + "; ";
        };
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
        if (access(file.c_str(), R_OK) == 0) _exit(77);  // this user reads it all the same
        {
            ReportRecorder reports;
            FilePreferenceStore store(file);
            check(reports.Count({"cannot be read (cannot open: Permission denied)", "leaves the file as it is"}) == 1,
                  "no report that the file cannot be read");
            store.SetInt("Lang", 2);   // changed in this run
            store.DeleteKey("ProGo");  // deleted in this run, though never seen
            check(!store.Flush(), "flushed over the unread file");
            check(Contains(store.FlushError(), "Permission denied"), "FlushError gives no reason");
            check(::chmod(file.c_str(), 0600) == 0, "cannot give the file its permissions back");
            check(ReadBytes(file) == before, "the refused flush changed the file");
            check(store.Flush(), "the flush once the file can be read failed");
            check(store.FlushError().empty(), "FlushError is not empty after a good flush");
        }
        FilePreferenceStore reloaded(file);
        check(reloaded.GetInt("Sound") == 1, "the file's own value was lost");
        check(reloaded.GetInt("Lang") == 2, "this run's value was lost");
        check(!reloaded.HasKey("ProGo"), "this run's deletion was undone");
        if (write(fds[1], failed.data(), failed.size()) != static_cast<ssize_t>(failed.size())) _exit(11);
        _exit(0);
    }
    close(fds[1]);
    std::string failed;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) failed.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user here that cannot read the file";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not run the checks";
    EXPECT_EQ(failed, "");
}

// ---- a full or read-only file system ---------------------------------------------------------

// A small tmpfs mounted for the test (needs root) and unmounted when the test is done.
class SmallFileSystem {
public:
    explicit SmallFileSystem(fs::path at) : at_(std::move(at)) {
        fs::create_directory(at_);
        if (::mount("pelmora-test", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    const fs::path& Path() const { return at_; }
    bool SetReadOnly(bool readOnly) {
        unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("pelmora-test", at_.c_str(), "tmpfs", flags, nullptr) == 0;
    }
    // Fills what is left with one file, until the file system refuses more.
    bool Fill() {
        std::ofstream out(at_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 1024 && out; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.flush();
        return !out;  // the write was refused: the file system is full
    }
    void Free() { fs::remove(at_ / "filler"); }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string error_;
};

struct RefusingFileSystemCase {
    const char* name;
    std::function<bool(SmallFileSystem&)> refuse;
    std::function<bool(SmallFileSystem&)> allow;
    const char* why;  // the system's reason, as FlushError() gives it
};

void PrintTo(const RefusingFileSystemCase& c, std::ostream* os) { *os << "{file system " << c.name << "}"; }

class RefusingFileSystem : public ::testing::TestWithParam<RefusingFileSystemCase> {
protected:
    TempDir dir_;
};

TEST_P(RefusingFileSystem, FlushFailsSaysWhyLeavesTheFileIntactAndSucceedsOnceAllowed) {
    SmallFileSystem disk(dir_ / "mnt");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Error();
    const fs::path file = disk.Path() / "prefs.dat";
    WriteGoodFile(file);
    const std::string before = ReadBytes(file);

    ReportRecorder reports;
    FilePreferenceStore store(file);
    ASSERT_EQ(store.GetInt("GamePoint1"), 320);
    ASSERT_TRUE(GetParam().refuse(disk));
    store.SetInt("GamePoint1", 480);
    store.SetString("ProStart", std::string(64 * 1024, 's'));  // more than one block

    EXPECT_FALSE(store.Flush());
    const std::string why = store.FlushError();
    EXPECT_TRUE(Contains(why, file.string())) << why;
    EXPECT_TRUE(Contains(why, GetParam().why)) << why;
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(store.FlushError(), why);
    EXPECT_EQ(reports.Count({file.string() + " could not be saved (" + why + ")"}), 1)
        << ::testing::PrintToString(reports.Lines());
    EXPECT_EQ(reports.Lines().size(), 1u) << "said once however often the flush fails";
    EXPECT_EQ(ReadBytes(file), before) << "a failed flush touched the file on disk";
    EXPECT_FALSE(fs::exists(disk.Path() / "prefs.dat.tmp"));
    EXPECT_EQ(store.GetInt("GamePoint1"), 480);

    ASSERT_TRUE(GetParam().allow(disk));
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(store.FlushError(), "");
    FilePreferenceStore reloaded(file);
    EXPECT_EQ(reloaded.GetInt("GamePoint1"), 480);
    EXPECT_EQ(reloaded.GetString("ProStart").size(), 64u * 1024);
    EXPECT_EQ(reloaded.GetInt("Sound"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, RefusingFileSystem,
    ::testing::Values(RefusingFileSystemCase{"Full", [](SmallFileSystem& d) { return d.Fill(); },
                                             [](SmallFileSystem& d) {
                                                 d.Free();
                                                 return true;
                                             },
                                             "No space left on device"},
                      RefusingFileSystemCase{"ReadOnly", [](SmallFileSystem& d) { return d.SetReadOnly(true); },
                                             [](SmallFileSystem& d) { return d.SetReadOnly(false); },
                                             "Read-only file system"}),
    [](const ::testing::TestParamInfo<RefusingFileSystemCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelmora
