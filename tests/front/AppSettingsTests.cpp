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
