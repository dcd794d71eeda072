// The desktop game `pelmora` as a user starts it: what it refuses before a window opens (the
// exit code, one line on stderr naming the input and why, cut when the input is long), the
// settings file's bad lines said on stderr and shown in the window, and the exit code of a
// session whose points could not be saved. The window runs in a real X server (Xvfb).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/AppSettings.h"
#include "tests/support/TempDir.h"
#include "tests/apps/AppProcess.h"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

using proc::Child;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A home of its own for each run, a place for the test's files, and the environment of a user
// without a display.
struct Sandbox {
    TempDir dir;
    fs::path home = dir / "home";
    Sandbox() { fs::create_directories(home); }
    fs::path Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    fs::path DefaultSettings() const { return home / ".config/pelmora/settings.ini"; }
    std::vector<std::string> Env() const { return {"HOME=" + home.string(), "PATH=/usr/bin:/bin"}; }
};

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct RefusedCase {
    const char* name;
    // Makes the case's files; gives the arguments and the texts stderr must hold.
    std::function<std::vector<std::string>(Sandbox&, std::vector<std::string>& says)> make;
    int code;
    std::size_t lines;     // stderr's lines, each "pelmora: ..."; 0 when the usage follows
    std::size_t maxBytes;  // stderr at most
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class PelmoraRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Before any window: these all end the same with a display or without one.
TEST_P(PelmoraRefuses, BeforeTheWindowWithTheExitCodeAndOneLineNamingTheInput) {
    const RefusedCase& c = GetParam();
    Sandbox box;
    std::vector<std::string> says;
    std::vector<std::string> args = c.make(box, says);
    Child game(PELMORA_GAME_PATH, args, box.Env());
    ASSERT_TRUE(game.Started());
    int code = game.Wait();
    const std::string& err = game.Err();
    EXPECT_EQ(code, c.code) << err;
    for (const std::string& s : says) EXPECT_NE(err.find(s), std::string::npos) << "wanted: " << s << "\nstderr:\n" << err;
    EXPECT_LE(err.size(), c.maxBytes) << err;
    if (c.lines > 0) {
        std::vector<std::string> lines = Lines(err);
        EXPECT_EQ(lines.size(), c.lines) << err;
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("pelmora: ", 0), 0u) << line;
    }
}

const std::string kNoDisplay = "pelmora: no display (set DISPLAY or run under xvfb-run)";

// The first line of a file over the cap is good: the file is refused for its size alone.
std::string OverTheCap() {
    std::string text = "leaderboard_entries = 20\n";
    text.append(kSettingsFileCap + 1 - text.size(), '#');
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Apps, PelmoraRefuses,
    ::testing::Values(
        RefusedCase{"SettingsADirectory",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        says = {"pelmora: cannot read the settings file " + Quoted(b.dir.Path()) + ": it is a directory"};
                        return std::vector<std::string>{"--settings", b.dir.Path().string()};
                    },
                    2, 1, 300},
        RefusedCase{"SettingsNotThere",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        says = {"cannot read the settings file " + Quoted(b.dir / "none.ini") +
                                ": No such file or directory"};
                        return std::vector<std::string>{"--settings", (b.dir / "none.ini").string()};
                    },
                    2, 1, 300},
        RefusedCase{"SettingsDevZero",
                    [](Sandbox&, std::vector<std::string>& says) {
                        says = {"cannot read the settings file '/dev/zero': it is larger than 1 MiB"};
                        return std::vector<std::string>{"--settings", "/dev/zero"};
                    },
                    2, 1, 300},
        RefusedCase{"SettingsOverTheCap",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::path f = b.Write(b.dir / "big.ini", OverTheCap());
                        says = {"cannot read the settings file " + Quoted(f) + ": it is larger than 1 MiB"};
                        return std::vector<std::string>{"--settings", f.string()};
                    },
                    2, 1, 300},
        RefusedCase{"DataARegularFile",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::path f = b.Write(b.dir / "file", "x");
                        says = {"pelmora: cannot use the data directory " + Quoted(f) + ": it is not a directory"};
                        return std::vector<std::string>{"--data", f.string()};
                    },
                    2, 1, 300},
        RefusedCase{"DataDevNull",
                    [](Sandbox&, std::vector<std::string>& says) {
                        says = {"pelmora: cannot use the data directory '/dev/null': it is not a directory"};
                        return std::vector<std::string>{"--data", "/dev/null"};
                    },
                    2, 1, 300},
        RefusedCase{"DataOfALongNameIsCut",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::path f = b.Write(b.dir / "file", "x");
                        says = {"pelmora: cannot use the data directory '" + f.string() + "/xxxx", "more bytes)"};
                        return std::vector<std::string>{"--data", (f / std::string(5000, 'x')).string()};
                    },
                    2, 1, 400},
        RefusedCase{"DefaultDataCannotBeMade",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        // A home that is a file: nothing can be made in it.
                        fs::remove_all(b.home);
                        b.Write(b.home, "x");
                        says = {"pelmora: cannot make the data directory " + Quoted(b.home / ".local/share/pelmora") +
                                ": Not a directory"};
                        return std::vector<std::string>{};
                    },
                    1, 1, 300},
        RefusedCase{"ScreenshotsARegularFile",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::path f = b.Write(b.dir / "file", "x");
                        says = {"pelmora: cannot use the screenshot directory " + Quoted(f) + ": it is not a directory"};
                        return std::vector<std::string>{"--data", (b.dir / "data").string(), "--screenshots", f.string()};
                    },
                    2, 1, 300},
        RefusedCase{"AnUnknownOptionIsCut",
                    [](Sandbox&, std::vector<std::string>& says) {
                        says = {"pelmora: unknown option '--xxxx", "more bytes)", "usage: pelmora"};
                        return std::vector<std::string>{"--" + std::string(5000, 'x')};
                    },
                    2, 0, 3000},
        // Nothing is said of a default settings file that is not there.
        RefusedCase{"NoDisplay",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        says = {kNoDisplay};
                        return std::vector<std::string>{"--data", (b.dir / "data").string()};
                    },
                    2, 1, 300},
        RefusedCase{"BadLinesOfTheDefaultSettingsAreSaidFirst",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::path f = b.Write(b.DefaultSettings(), "colour = blue\nleaderboard_entries = 20\n"
                                                                  "leaderboard_entries = 0\n");
                        says = {"pelmora: settings file " + Quoted(f) +
                                    " line 1: unknown setting 'colour'; the line is skipped",
                                "pelmora: settings file " + Quoted(f) +
                                    " line 3: bad value for leaderboard_entries: '0'; the line is skipped",
                                kNoDisplay};
                        return std::vector<std::string>{"--data", (b.dir / "data").string()};
                    },
                    2, 3, 800},
        RefusedCase{"ManyBadLinesAreSaidInAFew",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        std::string text;
                        for (int i = 0; i < 400; ++i) text += std::string(300, 'k') + std::to_string(i) + " = 1\n";
                        fs::path f = b.Write(b.dir / "settings.ini", text);
                        says = {"line 1: unknown setting 'kkk", ": 390 more lines cannot be used and are skipped",
                                kNoDisplay};
                        return std::vector<std::string>{"--data", (b.dir / "data").string(), "--settings", f.string()};
                    },
                    2, kSettingsProblemsReported + 2, 12 * 400},
        // The default settings file is not the user's typo: it is said, and the game goes on.
        RefusedCase{"AnUnreadableDefaultSettingsFileIsSaidAndPassedOver",
                    [](Sandbox& b, std::vector<std::string>& says) {
                        fs::create_directories(b.DefaultSettings());
                        says = {"pelmora: cannot read the settings file " + Quoted(b.DefaultSettings()) +
                                    ": it is a directory; the default settings are used",
                                kNoDisplay};
                        return std::vector<std::string>{"--data", (b.dir / "data").string()};
                    },
                    2, 2, 600}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- in a window

using proc::Xvfb;

// The game in a window, played by its autoplayer: nobody is there to answer the first sign-in's
// name dialog, which would hold the title.
class PelmoraWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb_.Display().empty()) GTEST_SKIP() << "no X server for the window: " << xvfb_.Why();
    }
    std::vector<std::string> Env() const {
        std::vector<std::string> env = box.Env();
        env.push_back("DISPLAY=" + xvfb_.Display());
        // A sanitizer build's settings go on to the game, with what the window's system
        // libraries keep to the end of the process left out of its leak check.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        env.push_back("LSAN_OPTIONS=suppressions=" PELMORA_WINDOW_LEAKS);
        return env;
    }

    Sandbox box;

private:
    Xvfb xvfb_;
};

// A settings file's bad line, found before the window opens, is said on stderr and comes on
// screen once the title is up: the window's picture is taken as it shows.
TEST_F(PelmoraWindow, ABadSettingsLineComesOnScreenOnceTheTitleIsUp) {
    fs::path settings = box.Write(box.dir / "settings.ini", "colour = blue\n");
    fs::path shots = box.dir / "shots";
    Child game(PELMORA_GAME_PATH,
               {"--data", (box.dir / "data").string(), "--settings", settings.string(), "--screenshots",
                shots.string(), "--autoplay", "--debug-log"},
               Env());
    ASSERT_TRUE(game.Started());
    const fs::path shot = shots / "001-report-game1.png";
    ASSERT_TRUE(game.ReadUntil("Screenshot " + shot.string())) << game.Err();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(), 0) << game.Err();
    EXPECT_NE(game.Err().find("pelmora: settings file " + Quoted(settings) +
                              " line 1: unknown setting 'colour'; the line is skipped"),
              std::string::npos)
        << game.Err();
    std::ifstream png(shot, std::ios::binary);
    std::string magic(8, '\0');
    png.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
}

// A read-only file system for the data directory, mounted by the test and unmounted after it.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(const fs::path& where) : where_(where) {
        fs::create_directories(where_);
        if (mount("tmpfs", where_.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    ~ReadOnlyMount() {
        if (mounted_) umount(where_.c_str());
    }
    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string why_;
};

struct SaveCase {
    const char* name;
    bool readOnly;
    int code;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class PelmoraSaves : public PelmoraWindow, public ::testing::WithParamInterface<SaveCase> {};

// The title stores the first run's switches; the session ends as the window is closed. When the
// preferences cannot be written the session exits with 1 and says the points were not saved.
TEST_P(PelmoraSaves, ASessionThatCouldNotSaveItsPointsExitsWith1) {
    const SaveCase& c = GetParam();
    fs::path data = box.dir / "data";
    std::optional<ReadOnlyMount> mount;
    if (c.readOnly) {
        mount.emplace(data);
        if (!mount->Mounted()) GTEST_SKIP() << "cannot mount a read-only file system here: " << mount->Why();
    }
    Child game(PELMORA_GAME_PATH, {"--data", data.string(), "--autoplay", "--debug-log"}, Env());
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.ReadUntil("First frame after")) << game.Err();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(), c.code) << game.Err();
    const std::string unsaved = "pelmora: the points of this session were not saved in " + Quoted(data / "prefs.dat");
    if (c.readOnly) {
        EXPECT_NE(game.Err().find(unsaved), std::string::npos) << game.Err();
    } else {
        EXPECT_EQ(game.Err().find(unsaved), std::string::npos) << game.Err();
        EXPECT_TRUE(fs::is_regular_file(data / "prefs.dat"));
    }
}

INSTANTIATE_TEST_SUITE_P(Apps, PelmoraSaves,
                         ::testing::Values(SaveCase{"Writable", false, 0}, SaveCase{"ReadOnly", true, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pelmora::testing
