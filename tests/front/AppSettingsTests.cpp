// The settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "front/AppSettings.h"
#include "front/TitleSettings.h"
#include "services/GPGSIds.h"

using namespace pelmora;

TEST(AppSettings, ValuesCommentsAndBadLines) {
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
    EXPECT_EQ(GetTitleSettings().testDeviceIds[1], "abc123");
    EXPECT_EQ(GPGSIds::leaderboard_single_ranking, "my.board");
    EXPECT_EQ(GetServicesSettings().leaderboardEntries, 25) << "an out-of-range value keeps the last good one";
    ASSERT_EQ(r.problems.size(), 4u);
    EXPECT_EQ(r.problems[0], "line 6: bad value for leaderboard_entries");
    EXPECT_EQ(r.problems[1], "line 7: no '=' in \"no equals sign\"");
    EXPECT_EQ(r.problems[2], "line 8: unknown setting colour");
    EXPECT_EQ(r.problems[3], "line 9: bad value for achievement_level");

    GetTitleSettings() = savedTitle;
    GetServicesSettings() = savedServices;
    GPGSIds::leaderboard_single_ranking = savedBoard;
}

TEST(AppSettings, MissingFileKeepsTheDefaults) {
    std::string before = GetTitleSettings().storePackageId;
    SettingsLoad r = LoadAppSettings("/no/such/dir/settings.ini");
    EXPECT_FALSE(r.found);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(GetTitleSettings().storePackageId, before);

    auto dir = std::filesystem::temp_directory_path() / "pelmora-settings-test";
    std::filesystem::create_directories(dir);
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
    const std::string before = "https://before.example.test/?id=";
    GetTitleSettings().storeWebPage = before;
    SettingsLoad r = ApplyAppSettings(std::string("store_web_page = ") + c.value + "\n");
    std::string after = GetTitleSettings().storeWebPage;
    GetTitleSettings() = saved;

    EXPECT_EQ(after, c.taken ? std::string(c.value) : before);
    if (c.taken)
        EXPECT_TRUE(r.problems.empty());
    else
        EXPECT_EQ(r.problems, std::vector<std::string>{"line 1: bad value for store_web_page"});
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

TEST(AppSettings, StoreWebPageIsEmptyByDefault) { EXPECT_EQ(TitleSettings{}.storeWebPage, ""); }
