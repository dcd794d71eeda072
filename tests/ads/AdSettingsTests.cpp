// The ad settings of the settings file: the ad units, the second network's game ids, the test
// device, and how the stand-in networks behave; a bad value is refused and keeps the default.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "front/AppSettings.h"
#include "front/HostAdsConfig.h"
#include "platform/ads/StandInAds.h"

namespace pelmora {
namespace {

// One settings line and what must come of it. The settings have different types and places, so
// each case brings its own way to read one, and values are compared as text.
struct SettingCase {
    const char* name;
    std::string line;
    // True means the load reports no problem; false means it reports at least one, and then
    // expected holds the default.
    bool accepted;
    std::function<std::string()> read;  // the setting's value after the line
    std::string expected;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class AdSetting : public ::testing::TestWithParam<SettingCase> {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The settings are shared by the whole process, so a value set by one case would still be
    // there for the next: after BannerUnit has stored "ca-app-1/22", EmptyUnitRefused would read
    // that and not "pelmora-banner". Running it after the test as well keeps a case's values from
    // other suites in the process.
    static void Reset() {
        GetAdUnitSettings() = AdUnitSettings{};
        GetStandInAdsSettings() = StandInAdsSettings{};
        // The game ids lie outside the two structs above, so fresh structs do not bring them back.
        HostAdsConfig::Android_GameID = "4711001";
        HostAdsConfig::IOS_GameID = "4711000";
    }
};

TEST_P(AdSetting, IsTakenOrRefusedWithTheDefaultKept) {
    const SettingCase& c = GetParam();
    SettingsLoad load = ApplyAppSettings(c.line + "\n");
    // The check for empty comes before problems[0] because a bad line that was wrongly taken
    // leaves no problem to print.
    EXPECT_EQ(load.problems.empty(), c.accepted) << (load.problems.empty() ? "" : load.problems[0]);
    // Checked for a refused line too: besides the reported problem, the default must still be in
    // place.
    EXPECT_EQ(c.read(), c.expected);
}

std::string YesNo(bool b) { return b ? "yes" : "no"; }
// to_string writes six decimals, so 2.5 becomes "2.500000"; the expected numbers go through here
// as well, so both sides have the same form.
std::string Num(double d) { return std::to_string(d); }

// The refused lines mark the limits: a load time of 61 is too long, ad seconds may be 0 but not
// -1, a reward must be more than 0, "1e3" does not pass as a number, and a yes/no setting takes
// "no" but not "0". The names become part of the test names, so they must be unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Ads, AdSetting,
    ::testing::Values(
        SettingCase{"BannerUnit", "ad_unit_banner = ca-app-1/22", true, [] { return GetAdUnitSettings().bannerUnitId; }, "ca-app-1/22"},
        SettingCase{"EmptyUnitRefused", "ad_unit_banner =", false, [] { return GetAdUnitSettings().bannerUnitId; }, "pelmora-banner"},
        SettingCase{"InterstitialUnit", "ad_unit_interstitial = i-1", true, [] { return GetAdUnitSettings().interstitialUnitId; }, "i-1"},
        SettingCase{"RewardedUnit", "ad_unit_rewarded = r-1", true, [] { return GetAdUnitSettings().rewardedUnitId; }, "r-1"},
        SettingCase{"RewardedInterstitialUnit", "ad_unit_rewarded_interstitial = ri-1", true,
                    [] { return GetAdUnitSettings().rewardedInterstitialUnitId; }, "ri-1"},
        SettingCase{"TestDevice", "ads_test_device = 3A9F", true, [] { return GetAdUnitSettings().testDeviceId; }, "3A9F"},
        SettingCase{"AndroidGameId", "ads_game_id_android = 555", true, [] { return HostAdsConfig::Android_GameID; }, "555"},
        SettingCase{"IosGameId", "ads_game_id_ios = 556", true, [] { return HostAdsConfig::IOS_GameID; }, "556"},
        SettingCase{"NoFill", "ads_fill = no", true, [] { return YesNo(GetStandInAdsSettings().primary.fills); }, "no"},
        SettingCase{"FillNotABool", "ads_fill = 0", false, [] { return YesNo(GetStandInAdsSettings().primary.fills); }, "yes"},
        SettingCase{"LoadSeconds", "ads_load_seconds = 2.5", true, [] { return Num(GetStandInAdsSettings().primary.loadSeconds); }, Num(2.5)},
        SettingCase{"LoadSecondsTooLong", "ads_load_seconds = 61", false, [] { return Num(GetStandInAdsSettings().primary.loadSeconds); }, Num(0.5)},
        SettingCase{"NegativeSecondsRefused", "ads_seconds = -1", false, [] { return Num(GetStandInAdsSettings().primary.adSeconds); }, Num(5)},
        SettingCase{"AdSeconds", "ads_seconds = 0", true, [] { return Num(GetStandInAdsSettings().primary.adSeconds); }, Num(0)},
        SettingCase{"NotSkippable", "ads_skippable = no", true, [] { return YesNo(GetStandInAdsSettings().primary.skippable); }, "no"},
        SettingCase{"FailsToPresent", "ads_present = no", true, [] { return YesNo(GetStandInAdsSettings().primary.presents); }, "no"},
        SettingCase{"RewardAmount", "ads_reward_amount = 25", true, [] { return Num(GetStandInAdsSettings().primary.rewardAmount); }, Num(25)},
        SettingCase{"RewardAmountZeroRefused", "ads_reward_amount = 0", false, [] { return Num(GetStandInAdsSettings().primary.rewardAmount); }, Num(10)},
        SettingCase{"VideoNotReady", "video_ready = no", true, [] { return YesNo(GetStandInAdsSettings().second.ready); }, "no"},
        SettingCase{"VideoFails", "video_result = fail", true, [] { return YesNo(GetStandInAdsSettings().second.fails); }, "yes"},
        SettingCase{"VideoResultUnknown", "video_result = skip", false, [] { return YesNo(GetStandInAdsSettings().second.fails); }, "no"},
        SettingCase{"VideoSeconds", "video_seconds = 12", true, [] { return Num(GetStandInAdsSettings().second.adSeconds); }, Num(12)},
        SettingCase{"VideoSecondsNotANumber", "video_seconds = 1e3", false, [] { return Num(GetStandInAdsSettings().second.adSeconds); }, Num(5)},
        SettingCase{"VideoNotSkippable", "video_skippable = no", true, [] { return YesNo(GetStandInAdsSettings().second.skippable); }, "no"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pelmora
