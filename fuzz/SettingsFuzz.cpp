// libFuzzer target for the settings file ("key = value" per line, '#' starts a comment line).
// The reader's promises: lines are read one by one, so the text read whole leaves the settings
// and the problems that its lines read one after another leave (each problem names its line);
// a line with a problem changes nothing, a line changes at most one setting, a blank or comment
// line changes nothing and is no problem; every setting holds a value of its kind (an identifier
// of 1 to 128 bytes, an entry count in 1..100, an empty or http(s) store web page); the settings
// written back as a file read back the same, without a problem.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "front/AppSettings.h"
#include "front/TitleSettings.h"
#include "fuzz/FuzzCheck.h"
#include "services/GPGSIds.h"

namespace {

using namespace pelmora;

using Snapshot = std::map<std::string, std::string>;

// Every setting the file can set, by its key, as text; and, under keys no file can name, the
// services settings the file does not set, which must never change.
Snapshot Take() {
    const TitleSettings& t = GetTitleSettings();
    const ServicesSettings& s = GetServicesSettings();
    return {
        {"version_page_host", t.versionPageHost},
        {"store_package_id", t.storePackageId},
        {"store_web_page", t.storeWebPage},
        {"test_device_1", t.testDeviceIds[0]},
        {"test_device_2", t.testDeviceIds[1]},
        {"store_page_url", s.storePageUrl},
        {"leaderboard_online_ranking", GPGSIds::leaderboard_online_ranking},
        {"leaderboard_single_ranking", GPGSIds::leaderboard_single_ranking},
        {"achievement_level", GPGSIds::achievement_level},
        {"achievement_danlevel", GPGSIds::achievement_danlevel},
        {"leaderboard_entries", std::to_string(s.leaderboardEntries)},
        {" database", s.databaseFileName},
        {" steps", std::to_string(s.achievementSteps)},
        {" cover", std::to_string(s.coverMaxBytes)},
    };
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
    for (const char* id : {"leaderboard_online_ranking", "leaderboard_single_ranking", "achievement_level",
                           "achievement_danlevel"}) {
        const std::string& v = s.at(id);
        PELMORA_FUZZ_CHECK(!v.empty() && v.size() <= 128);
    }
    const int entries = std::stoi(s.at("leaderboard_entries"));
    PELMORA_FUZZ_CHECK(entries >= 1 && entries <= 100);
    PELMORA_FUZZ_CHECK(WebPageValue(s.at("store_web_page")));
}

std::size_t Changed(const Snapshot& a, const Snapshot& b) {
    std::size_t n = 0;
    for (const auto& [key, value] : a)
        if (b.at(key) != value) ++n;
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
    const Snapshot defaults = Take();
    const SettingsLoad whole = ApplyAppSettings(text);
    const Snapshot afterWhole = Take();
    PELMORA_FUZZ_CHECK(!whole.found);  // only a file is found
    CheckKinds(afterWhole);
    for (const std::string& p : whole.problems) {
        if (pelmora::fuzz::Strict()) PELMORA_FUZZ_CHECK(pelmora::fuzz::BoundedMessage(p));
        else PELMORA_FUZZ_CHECK(p.size() <= text.size() + 100);
    }

    // The same lines one at a time, each as a file of its own.
    ResetSettings();
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Snapshot before = Take();
        const SettingsLoad one = ApplyAppSettings(lines[i]);
        const Snapshot after = Take();
        PELMORA_FUZZ_CHECK(one.problems.size() <= 1);
        PELMORA_FUZZ_CHECK(Changed(before, after) <= 1);
        if (!one.problems.empty()) PELMORA_FUZZ_CHECK(after == before);
        if (BlankOrComment(lines[i])) {
            PELMORA_FUZZ_CHECK(one.problems.empty() && after == before);
        } else {
            // A line that names no setting, or has no '=', cannot be used: it is reported.
            bool namesOne = false;
            for (const auto& [key, value] : defaults)
                namesOne = namesOne || (key[0] != ' ' && lines[i].find(key) != std::string::npos);
            if (!namesOne || lines[i].find('=') == std::string::npos) PELMORA_FUZZ_CHECK(one.problems.size() == 1);
        }
        for (const std::string& p : one.problems) {
            const std::string first = "line 1: ";
            PELMORA_FUZZ_CHECK(p.rfind(first, 0) == 0);
            problems.push_back("line " + std::to_string(i + 1) + ": " + p.substr(first.size()));
        }
    }
    PELMORA_FUZZ_CHECK(Take() == afterWhole);
    PELMORA_FUZZ_CHECK(problems == whole.problems);

    // Written back as a file, the settings read the same on fresh defaults.
    std::string file = "# written back\n";
    for (const auto& [key, value] : afterWhole)
        if (key[0] != ' ') file += key + " = " + value + "\n";
    ResetSettings();
    const SettingsLoad back = ApplyAppSettings(file);
    PELMORA_FUZZ_CHECK(back.problems.empty());
    PELMORA_FUZZ_CHECK(Take() == afterWhole);

    ResetSettings();
    pelmora::fuzz::ForgetReports();
    return 0;
}
