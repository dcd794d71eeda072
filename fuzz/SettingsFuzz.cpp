// libFuzzer target for the settings file ("key = value" per line, '#' starts a comment line).
// The reader's promises: lines are read one by one, so the text read whole leaves the settings
// and the problems that two parts of it leave, read one after the other (each problem names its
// line); a line with a problem changes nothing, a line changes at most one setting, a blank or
// comment line changes nothing and is no problem, a line naming no setting or without '=' is a
// problem; every setting holds a value of its kind (an identifier of 1 to 128 bytes, an entry
// count in 1..100, an empty or http(s) store web page); the settings written back as a file read
// back the same, without a problem.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front/AppSettings.h"
#include "front/TitleSettings.h"
#include "fuzz/FuzzCheck.h"
#include "services/GPGSIds.h"

namespace {

using namespace pelmora;

// Every key the file can set, in the order of a snapshot's first fields.
constexpr std::array<const char*, 11> kKeys = {
    "version_page_host",          "store_package_id",           "store_web_page",    "test_device_1",
    "test_device_2",              "store_page_url",             "leaderboard_online_ranking",
    "leaderboard_single_ranking", "achievement_level",          "achievement_danlevel",
    "leaderboard_entries"};
constexpr std::size_t kWebPage = 2, kFirstId = 6, kEntries = 10;
// Keys of settings this target does not look at (the ads' and the room server's): a line naming
// one of them is a setting line all the same.
constexpr std::array<const char*, 18> kOtherKeys = {
    "ad_unit_banner", "ad_unit_interstitial", "ad_unit_rewarded", "ad_unit_rewarded_interstitial",
    "ads_test_device", "ads_game_id_android", "ads_game_id_ios", "ads_fill", "ads_load_seconds",
    "ads_seconds", "ads_skippable", "ads_present", "ads_reward_amount", "video_ready", "video_result",
    "video_seconds", "video_skippable", "room_server"};

// The settings under those keys, as text, and after them the services settings no key sets,
// which must never change.
using Snapshot = std::array<std::string, kKeys.size() + 3>;

Snapshot Take() {
    const TitleSettings& t = GetTitleSettings();
    const ServicesSettings& s = GetServicesSettings();
    return {t.versionPageHost,
            t.storePackageId,
            t.storeWebPage,
            t.testDeviceIds[0],
            t.testDeviceIds[1],
            s.storePageUrl,
            GPGSIds::leaderboard_online_ranking,
            GPGSIds::leaderboard_single_ranking,
            GPGSIds::achievement_level,
            GPGSIds::achievement_danlevel,
            std::to_string(s.leaderboardEntries),
            s.databaseFileName,
            std::to_string(s.achievementSteps),
            std::to_string(s.coverMaxBytes)};
}

struct Ids {
    std::string online, single, level, danlevel;
};
Ids defaultIds;

void ResetSettings() {
    GetTitleSettings() = TitleSettings{};
    GetServicesSettings() = ServicesSettings{};
    GPGSIds::leaderboard_online_ranking = defaultIds.online;
    GPGSIds::leaderboard_single_ranking = defaultIds.single;
    GPGSIds::achievement_level = defaultIds.level;
    GPGSIds::achievement_danlevel = defaultIds.danlevel;
}

// The lines as a line-by-line reader sees them: split at '\n', a last line only when it has bytes.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

bool BlankOrComment(const std::string& line) {
    std::size_t b = line.find_first_not_of(" \t\r");
    return b == std::string::npos || line[b] == '#';
}

bool WebPageValue(const std::string& v) {
    if (v.empty()) return true;
    std::string lower;
    for (char c : v.substr(0, 8)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
    if (scheme == 0 || v.size() == scheme) return false;
    for (char c : v) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

void CheckKinds(const Snapshot& s) {
    for (std::size_t i = kFirstId; i < kFirstId + 4; ++i) PELMORA_FUZZ_CHECK(!s[i].empty() && s[i].size() <= 128);
    const int entries = std::stoi(s[kEntries]);
    PELMORA_FUZZ_CHECK(entries >= 1 && entries <= 100);
    PELMORA_FUZZ_CHECK(WebPageValue(s[kWebPage]));
}

std::size_t Changed(const Snapshot& a, const Snapshot& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    defaultIds = {GPGSIds::leaderboard_online_ranking, GPGSIds::leaderboard_single_ranking, GPGSIds::achievement_level,
                  GPGSIds::achievement_danlevel};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    ResetSettings();
    const SettingsLoad whole = ApplyAppSettings(text);
    const Snapshot afterWhole = Take();
    CheckKinds(afterWhole);
    for (const std::string& p : whole.problems) PELMORA_FUZZ_CHECK(pelmora::fuzz::FairMessage(p, text.size()));

    // The text cut in two at a line chosen by the input: the first part read, then the second,
    // leave the same settings and the same problems, the second part's numbered on from the first.
    const std::vector<std::string> lines = Lines(text);
    const std::size_t k = size > 0 ? data[0] % (lines.size() + 1) : 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t nl = text.find('\n', at);
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    ResetSettings();
    const SettingsLoad head = ApplyAppSettings(text.substr(0, at));
    const SettingsLoad tail = ApplyAppSettings(text.substr(at));
    PELMORA_FUZZ_CHECK(Take() == afterWhole);
    std::vector<std::string> problems = head.problems;
    for (const std::string& p : tail.problems) {
        const std::size_t colon = p.find(": ");
        PELMORA_FUZZ_CHECK(p.rfind("line ", 0) == 0 && colon != std::string::npos && colon > 5);
        const std::string number = p.substr(5, colon - 5);
        PELMORA_FUZZ_CHECK(number.size() <= 9 && number.find_first_not_of("0123456789") == std::string::npos);
        problems.push_back("line " + std::to_string(std::stoul(number) + k) + p.substr(colon));
    }
    PELMORA_FUZZ_CHECK(problems == whole.problems);

    // The first lines one at a time, each as a file of its own.
    ResetSettings();
    for (std::size_t i = 0; i < lines.size() && i < 32; ++i) {
        const Snapshot before = Take();
        const SettingsLoad one = ApplyAppSettings(lines[i]);
        const Snapshot after = Take();
        PELMORA_FUZZ_CHECK(one.problems.size() <= 1);
        PELMORA_FUZZ_CHECK(Changed(before, after) <= 1);
        if (!one.problems.empty()) PELMORA_FUZZ_CHECK(after == before && one.problems[0].rfind("line 1: ", 0) == 0);
        if (BlankOrComment(lines[i])) {
            PELMORA_FUZZ_CHECK(one.problems.empty() && after == before);
        } else {
            // A line that names no setting, or has no '=', cannot be used: it is reported.
            bool namesOne = false;
            for (const char* key : kKeys) namesOne = namesOne || lines[i].find(key) != std::string::npos;
            for (const char* key : kOtherKeys) namesOne = namesOne || lines[i].find(key) != std::string::npos;
            if (!namesOne || lines[i].find('=') == std::string::npos) PELMORA_FUZZ_CHECK(one.problems.size() == 1);
        }
    }

    // Written back as a file, the settings read the same on fresh defaults.
    std::string file = "# written back\n";
    for (std::size_t i = 0; i < kKeys.size(); ++i) file += std::string(kKeys[i]) + " = " + afterWhole[i] + "\n";
    ResetSettings();
    const SettingsLoad back = ApplyAppSettings(file);
    PELMORA_FUZZ_CHECK(back.problems.empty());
    PELMORA_FUZZ_CHECK(Take() == afterWhole);

    ResetSettings();
    pelmora::fuzz::ForgetReports();
    return 0;
}
