// The settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "front/AppSettings.h"
#include "front/TitleSettings.h"
#include "platform/engine/Report.h"
#include "services/GPGSIds.h"
#include "tests/support/TempDir.h"

using namespace pelmora;

TEST(AppSettings, ValuesCommentsAndBadLines) {
    // The settings are shared by the whole test program, so the old values are copied first and
    // put back at the end.
    TitleSettings savedTitle = GetTitleSettings();
    ServicesSettings savedServices = GetServicesSettings();
    std::string savedBoard = GPGSIds::leaderboard_single_ranking;

    SettingsLoad r = ApplyAppSettings(
        "# where the app is published\n"
        "version_page_host = versions.example.test\n"
        "  test_device_2=abc123  \r\n"
        "leaderboard_single_ranking = my.board\n"
        "leaderboard_entries = 25\n"
        "leaderboard_entries = 1000\n"
        "no equals sign\n"
        "colour = blue\n"
        "achievement_level =\n");
    EXPECT_EQ(GetTitleSettings().versionPageHost, "versions.example.test");
    // The keys count from 1 and the array from 0, so test_device_2 lands at index 1.
    EXPECT_EQ(GetTitleSettings().testDeviceIds[1], "abc123");
    EXPECT_EQ(GPGSIds::leaderboard_single_ranking, "my.board");
    EXPECT_EQ(GetServicesSettings().leaderboardEntries, 25) << "an out-of-range value keeps the last good one";
    // An ASSERT, because the checks below index into the list. The problems come in the order of
    // the lines.
    ASSERT_EQ(r.problems.size(), 4u);
    EXPECT_EQ(r.problems[0], "line 6: bad value for leaderboard_entries: '1000'");
    EXPECT_EQ(r.problems[1], "line 7: no '=' in 'no equals sign'");
    EXPECT_EQ(r.problems[2], "line 8: unknown setting 'colour'");
    // Whether an empty value is allowed depends on the key: here it is refused, while
    // store_web_page takes it.
    EXPECT_EQ(r.problems[3], "line 9: bad value for achievement_level: ''");

    GetTitleSettings() = savedTitle;
    GetServicesSettings() = savedServices;
    GPGSIds::leaderboard_single_ranking = savedBoard;
}

TEST(AppSettings, MissingFileKeepsTheDefaults) {
    std::string before = GetTitleSettings().storePackageId;
    SettingsLoad r = LoadAppSettings("/no/such/dir/settings.ini");
    EXPECT_FALSE(r.found);
    // `missing` sets an absent file apart from one that is there and cannot be read;
    // SettingsFileRead has rows for both. An absent file is no problem to list.
    EXPECT_TRUE(r.missing);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(GetTitleSettings().storePackageId, before);

    auto dir = std::filesystem::temp_directory_path() / "pelmora-settings-test";
    std::filesystem::create_directories(dir);
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // it is loaded.
    std::ofstream(dir / "settings.ini") << "store_package_id = com.example.game\n";
    r = LoadAppSettings(dir / "settings.ini");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(GetTitleSettings().storePackageId, "com.example.game");
    GetTitleSettings().storePackageId = before;
    std::filesystem::remove_all(dir);
}

// The store web page is handed to the system's opener on the desktop: only the start of a web
// address is taken, and an empty value switches it off again.
struct WebPageCase {
    const char* name;
    const char* value;
    bool taken;
};

void PrintTo(const WebPageCase& c, std::ostream* os) {
    *os << "{store_web_page \"" << c.value << "\", " << (c.taken ? "taken" : "refused") << "}";
}

class StoreWebPageSetting : public ::testing::TestWithParam<WebPageCase> {};

TEST_P(StoreWebPageSetting, TakesOnlyTheStartOfAWebAddress) {
    const WebPageCase& c = GetParam();
    TitleSettings saved = GetTitleSettings();
    // Neither empty nor equal to a value in the table, so a refused value, a taken one and a
    // cleared field can be told apart.
    const std::string before = "https://before.example.test/?id=";
    GetTitleSettings().storeWebPage = before;
    SettingsLoad r = ApplyAppSettings(std::string("store_web_page = ") + c.value + "\n");
    // Copied out before the saved settings come back and overwrite it.
    std::string after = GetTitleSettings().storeWebPage;
    GetTitleSettings() = saved;

    EXPECT_EQ(after, c.taken ? std::string(c.value) : before);
    if (c.taken)
        EXPECT_TRUE(r.problems.empty());
    else
        EXPECT_EQ(r.problems, std::vector<std::string>{"line 1: bad value for store_web_page: " + Report::Quote(c.value)});
}

INSTANTIATE_TEST_SUITE_P(
    Front, StoreWebPageSetting,
    ::testing::Values(WebPageCase{"Https", "https://store.example.test/apps/details?id=", true},
                      WebPageCase{"Http", "http://127.0.0.1:8080/store/", true},
                      WebPageCase{"SchemeInCapitals", "HTTPS://store.example.test/", true},
                      WebPageCase{"EmptySwitchesItOff", "", true},
                      WebPageCase{"NoScheme", "store.example.test/apps?id=", false},
                      WebPageCase{"StoreScheme", "market://details?id=", false},
                      WebPageCase{"FileScheme", "file:///tmp/store?id=", false},
                      WebPageCase{"SchemeOnly", "https://", false},
                      WebPageCase{"BlankInside", "https://store.example.test/a b?id=", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Settings that end up inside an address take only what cannot make it another address.
struct AddressCase {
    const char* name;
    const char* key;
    const char* value;
    bool taken;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << "{" << c.key << " \"" << c.value << "\", " << (c.taken ? "taken" : "refused") << "}";
}

class AddressSetting : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressSetting, TakesOnlyAValueThatStaysInItsPlaceInTheAddress) {
    const AddressCase& c = GetParam();
    TitleSettings savedTitle = GetTitleSettings();
    ServicesSettings savedServices = GetServicesSettings();
    // The key chooses the field to watch. Whatever is not one of the two named keys falls to
    // storePageUrl, so a new key in the table needs a branch of its own.
    std::string* field = std::string_view(c.key) == "version_page_host" ? &GetTitleSettings().versionPageHost
                         : std::string_view(c.key) == "store_package_id" ? &GetTitleSettings().storePackageId
                                                                          : &GetServicesSettings().storePageUrl;
    const std::string before = *field;
    SettingsLoad r = ApplyAppSettings(std::string(c.key) + " = " + c.value + "\n");
    std::string after = *field;
    GetTitleSettings() = savedTitle;
    GetServicesSettings() = savedServices;

    EXPECT_EQ(after, c.taken ? std::string(c.value) : before);
    // A refusal must leave a problem and an accepted value must leave none, so the two always go
    // together.
    EXPECT_EQ(r.problems.empty(), c.taken) << ::testing::PrintToString(r.problems);
}

// The refused values hold signs that start another part of an address: '/' and '?' end the host,
// '@' would make the text before it a user name, and '&' would begin another parameter. A port has
// to be there after the colon and fit in 16 bits, which 99999 does not.
INSTANTIATE_TEST_SUITE_P(
    Front, AddressSetting,
    ::testing::Values(AddressCase{"HostName", "version_page_host", "games.example.test", true},
                      AddressCase{"HostAddressAndPort", "version_page_host", "127.0.0.1:8080", true},
                      AddressCase{"HostIpv6", "version_page_host", "[::1]:8080", true},
                      AddressCase{"HostWithAPath", "version_page_host", "evil.test/x?", false},
                      AddressCase{"HostWithUser", "version_page_host", "user@evil.test", false},
                      AddressCase{"HostWithAControlByte", "version_page_host", "a\x01b", false},
                      AddressCase{"HostBadPort", "version_page_host", "127.0.0.1:99999", false},
                      AddressCase{"HostEmptyPort", "version_page_host", "127.0.0.1:", false},
                      AddressCase{"PackageId", "store_package_id", "com.example.game_2", true},
                      AddressCase{"PackageIdWithAnAmpersand", "store_package_id", "com.example&x=1", false},
                      AddressCase{"PackageIdWithASlash", "store_package_id", "../x", false},
                      AddressCase{"StorePageUrl", "store_page_url", "https://games.example.test/pelmora", true},
                      AddressCase{"StorePageUrlEmpty", "store_page_url", "", true},
                      AddressCase{"StorePageUrlFile", "store_page_url", "file:///etc/passwd", false}),
    [](const auto& p) { return std::string(p.param.name); });

// Looks at a fresh object and not at the shared settings, so other tests cannot change the result.
TEST(AppSettings, StoreWebPageIsEmptyByDefault) { EXPECT_EQ(TitleSettings{}.storeWebPage, ""); }

namespace {

namespace fs = std::filesystem;
using pelmora::testing::TempDir;

// Keeps the settings and the reports of the run as they were before the test.
class SettingsFile : public ::testing::Test {
public:
    // Clears old reports, keeps new ones off the error stream and collects them in `heard`, where
    // the tests can compare them.
    void SetUp() override {
        Report::Reset();
        Report::SetStderr(false);
        // The line arrives as a view, so it is copied into a string that outlives the call.
        listener_ = Report::AddListener([this](std::string_view line) { heard.emplace_back(line); });
    }
    void TearDown() override {
        // The listener holds a pointer to this fixture, so it has to go before the fixture does.
        Report::RemoveListener(listener_);
        Report::SetStderr(true);
        Report::Reset();
        GetTitleSettings() = title_;
        GetServicesSettings() = services_;
    }
    // Binary mode keeps carriage returns and odd bytes as given. The file is closed before its
    // path is returned, so it can be loaded at once.
    fs::path Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

    // Public, together with Write, because the functions in the ReadCase table reach them from
    // outside the class.
    TempDir dir;
    std::vector<std::string> heard;

private:
    // Copied when the fixture is built, which is before SetUp and the test body. TearDown writes
    // them back even when an ASSERT has ended the test early.
    TitleSettings title_ = GetTitleSettings();
    ServicesSettings services_ = GetServicesSettings();
    int listener_ = 0;
};

// A file whose first line sets the store package, filled up to `bytes` with a comment.
std::string PackageFileOf(std::size_t bytes) {
    std::string text = "store_package_id = com.example.read\n";
    // `bytes` must be at least the 36 of the first line, because the subtraction is unsigned and
    // would wrap to a huge count. The '#' signs form a comment line, which brings no problem.
    text.append(bytes - text.size(), '#');
    return text;
}

struct ReadCase {
    const char* name;
    // A function and not a path, because the table is made before there is a fixture with a
    // directory to build the path in.
    std::function<fs::path(SettingsFile&)> make;
    bool found;
    // With `found` also false, false here means that something is at the path but could not be
    // used as a settings file.
    bool missing;
    const char* error;  // a part of the reason; empty when the file was read
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class SettingsFileRead : public SettingsFile, public ::testing::WithParamInterface<ReadCase> {};

}  // namespace

// A settings file is read whole or not at all: one that cannot be read leaves every setting as it
// was and says why, and a device without end is not read to its end.
TEST_P(SettingsFileRead, ReadsAWholeFileOrNothingAndSaysWhy) {
    const ReadCase& c = GetParam();
    // Differs from the package in the file, so a load that wrongly applied something would show.
    GetTitleSettings().storePackageId = "before";
    fs::path file = c.make(*this);
    SettingsLoad r = LoadAppSettings(file);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.missing, c.missing);
    if (*c.error)
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    else
        EXPECT_EQ(r.error, "");
    EXPECT_EQ(GetTitleSettings().storePackageId, c.found ? "com.example.read" : "before");
    // A failed read is told through r.error, not through a report. heard.front() is evaluated just
    // when the check fails, and then the list has an element.
    EXPECT_TRUE(heard.empty()) << heard.front();
}

// The cap itself is still allowed: kSettingsFileCap bytes are read and one more is refused.
// /dev/zero has no end, so reading has to stop once the cap is passed. A path below a regular file
// counts as missing, like a name that is not there.
INSTANTIATE_TEST_SUITE_P(
    Front, SettingsFileRead,
    ::testing::Values(
        ReadCase{"ADirectory", [](SettingsFile& self) { return self.dir.Path(); }, false, false, "is a directory"},
        ReadCase{"NotThere", [](SettingsFile& self) { return self.dir / "settings.ini"; }, false, true,
                 "No such file or directory"},
        ReadCase{"UnderARegularFile",
                 [](SettingsFile& self) { return self.Write("file", "") / "settings.ini"; }, false, true, "Not a directory"},
        ReadCase{"DevZero", [](SettingsFile&) { return fs::path("/dev/zero"); }, false, false, "larger than 1 MiB"},
        ReadCase{"OneByteOverTheCap",
                 [](SettingsFile& self) { return self.Write("settings.ini", PackageFileOf(kSettingsFileCap + 1)); }, false,
                 false, "larger than 1 MiB"},
        ReadCase{"ExactlyTheCap",
                 [](SettingsFile& self) { return self.Write("settings.ini", PackageFileOf(kSettingsFileCap)); }, true,
                 false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Each line that cannot be used is reported on its own, with the file and the line number, and
// the text from the file quoted: cut, control and broken bytes written out. The good lines count.
TEST_F(SettingsFile, EachBadLineIsReportedQuotedAndCut) {
    std::string longValue(4000, 'w');
    std::string binary = "\x01\x1b[31m" + std::string(3000, '\xff');
    // Three bad lines of different kinds come first and the good one last, to show that reading
    // goes on after them.
    fs::path file = Write("settings.ini", "colour = blue\n"
                                          "store_web_page = " + longValue + "\n" +
                                          binary + "\n"
                                          "leaderboard_entries = 25\n");
    SettingsLoad r = LoadAppSettings(file);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(GetServicesSettings().leaderboardEntries, 25);
    ASSERT_EQ(heard.size(), 3u);
    const std::string name = "settings file " + Report::Quote(file.string()) + " ";
    EXPECT_EQ(heard[0], name + "line 1: unknown setting 'colour'; the line is skipped");
    // rfind with position 0 matches at the start alone, so this is a check of the beginning. The
    // long value is cut further on.
    EXPECT_EQ(heard[1].rfind(name + "line 2: bad value for store_web_page: 'www", 0), 0u) << heard[1];
    EXPECT_EQ(heard[2].rfind(name + "line 3: no '=' in '\\x01\\x1B[31m\\xFF", 0), 0u) << heard[2];
    // At worst 4 x 200 = 800 characters come from the file; the 80 leave room for the words around
    // them.
    for (const std::string& line : heard) {
        // 200 bytes of the file at most, each written as four characters at worst.
        EXPECT_LT(line.size(), name.size() + 4 * 200 + 80) << line;
        // The cast matters where char is signed: a byte from 0x80 up would be negative and fail
        // the check as if it were a control byte.
        for (char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
    }
    EXPECT_NE(heard[1].find("more bytes"), std::string::npos) << heard[1];
}

// A file of hundreds of bad lines is not hundreds of reports.
TEST_F(SettingsFile, ManyBadLinesAreReportedInAFewLines) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "unknown_" + std::to_string(i) + " = 1\n";
    SettingsLoad r = LoadAppSettings(Write("settings.ini", text));
    // The result keeps each problem; the limit applies to the reports alone.
    EXPECT_EQ(r.problems.size(), 500u);
    // The one extra line is the summary of the rest. Its 490 means that 10 of the 500 are reported
    // one by one.
    ASSERT_EQ(heard.size(), kSettingsProblemsReported + 1);
    EXPECT_NE(heard[0].find("line 1: unknown setting 'unknown_0'"), std::string::npos) << heard[0];
    EXPECT_NE(heard.back().find(": 490 more lines cannot be used and are skipped"), std::string::npos) << heard.back();
}
