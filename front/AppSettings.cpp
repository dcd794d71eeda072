/*
 * Finds, reads and applies the settings file. LoadAppSettings pulls the file into memory through
 * ReadCapped and passes the text to ApplyAppSettings, which splits it into lines and looks up each
 * key in the table built by Keys. The table maps a key to a Setter, a closure that checks the text
 * and writes straight into a shared settings object, so a value takes effect as soon as its line
 * is accepted. Unusable lines are collected in the result, and only LoadAppSettings reports them.
 */
#include "front/AppSettings.h"

#include <algorithm>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>

#include "front/HostAdsConfig.h"
#include "front/TitleSettings.h"
#include "platform/ads/StandInAds.h"
#include "platform/engine/Report.h"
#include "services/GPGSIds.h"

namespace pelmora {

std::filesystem::path DefaultSettingsFile() {
    namespace fs = std::filesystem;
    // An empty or relative XDG_CONFIG_HOME is passed over, so the path does not depend on the
    // directory the game was started from.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "pelmora" / "settings.ini";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".config/pelmora/settings.ini";
    // Last resort when neither variable gives a directory: a file in the current directory.
    return fs::current_path() / "pelmora-settings.ini";
}

namespace {

// The carriage return is stripped as well, because getline leaves it at the end of a line in a
// file with Windows line ends. Text that is all blanks gives an empty string.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

using Setter = std::function<bool(const std::string&)>;

// Like the setters below, this keeps a reference to the field, which must outlive it. A setter
// that returns false has left its field unchanged; this one takes any text, including none.
Setter Text(std::string& field) {
    return [&field](const std::string& v) {
        field = v;
        return true;
    };
}
// Only the length is checked, 1 to 128 bytes, so an empty value cannot wipe out the default.
Setter Identifier(std::string& field) {
    return [&field](const std::string& v) {
        if (v.empty() || v.size() > 128) return false;
        field = v;
        return true;
    };
}
// Empty, or the start of an http or https address: something after the scheme, and no blank
// or control character (the desktop hands the page to the system's opener).
Setter WebPage(std::string& field) {
    return [&field](const std::string& v) {
        if (!v.empty()) {
            std::string lower(v.substr(0, 8));
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::size_t scheme = lower.rfind("https://", 0) == 0 ? 8 : lower.rfind("http://", 0) == 0 ? 7 : 0;
            bool printable = std::none_of(v.begin(), v.end(), [](char c) {
                auto u = static_cast<unsigned char>(c);
                // Bytes above 0x7F pass, so an address with raw UTF-8 in it is accepted.
                return u <= 0x20 || u == 0x7F;
            });
            if (scheme == 0 || v.size() == scheme || !printable) return false;
        }
        field = v;
        return true;
    };
}
// A host name or address for an http address, with an optional port: letters, digits, '.' and
// '-' (or an IPv6 address in brackets), so nothing in it can turn the address into another one.
Setter Host(std::string& field) {
    return [&field](const std::string& v) {
        std::string host = v, port;
        // A colon with a ']' after it belongs to the IPv6 address and starts no port: "[::1]" is
        // taken whole, while "[::1]:7350" splits at its last colon into "[::1]" and 7350.
        if (std::size_t colon = v.rfind(':'); colon != std::string::npos && v.find(']', colon) == std::string::npos) {
            host = v.substr(0, colon);
            port = v.substr(colon + 1);
            // The digit and length checks come first because stoi throws on text that is no number
            // or does not fit; five digits fit, and 99999 is then refused by the range.
            if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(port) < 1 || std::stoi(port) > 65535)
                return false;
        }
        bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
        std::string_view name = bracketed ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host);
        const char* allowed = bracketed ? "0123456789abcdefABCDEF:." : nullptr;
        if (name.empty() || name.size() > 253) return false;
        for (char c : name) {
            auto u = static_cast<unsigned char>(c);
            bool ok = allowed ? std::strchr(allowed, c) != nullptr : (std::isalnum(u) || c == '.' || c == '-');
            if (!ok) return false;
        }
        // The text is stored as given, with brackets and port; the split above serves only the
        // check.
        field = v;
        return true;
    };
}
// A package id, as it follows "id=" in a store address: letters, digits, '.' and '_'.
Setter PackageId(std::string& field) {
    return [&field](const std::string& v) {
        if (v.empty() || v.size() > 128) return false;
        for (char c : v)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') return false;
        field = v;
        return true;
    };
}
Setter Count(int& field, int lo, int hi) {
    return [&field, lo, hi](const std::string& v) {
        // Nine digits at most keep stoi within int (999999999 at the highest). A sign is not a
        // digit, so "-5" and "+5" are both refused.
        if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
        int n = std::stoi(v);
        if (n < lo || n > hi) return false;
        field = n;
        return true;
    };
}

// The room server as a host with an optional port, checked like the other hosts; an empty value
// is the default (the room server on this machine).
Setter RoomServer() {
    return [](const std::string& v) {
        std::string& field = RoomServerSetting();
        if (v.empty()) {
            field.clear();
            return true;
        }
        // An empty value is handled above because Host refuses an empty name.
        return Host(field)(v);
    };
}
// "yes" or "no".
Setter YesNo(bool& field) {
    return [&field](const std::string& v) {
        if (v != "yes" && v != "no") return false;
        field = v == "yes";
        return true;
    };
}
// Seconds as a decimal number from 0 to `hi`: digits with at most one '.', nothing else.
Setter SecondsUpTo(double& field, double hi) {
    return [&field, hi](const std::string& v) {
        // These checks leave strtod no sign, exponent, "inf" or "nan" to accept. "2.5" and ".5"
        // pass; "1.2.3" and a lone "." do not.
        if (v.empty() || v.size() > 12 || v.find_first_not_of("0123456789.") != std::string::npos ||
            std::count(v.begin(), v.end(), '.') > 1 || v == ".")
            return false;
        double n = std::strtod(v.c_str(), nullptr);
        if (n < 0 || n > hi) return false;
        field = n;
        return true;
    };
}
Setter WholeAmount(double& field, int lo, int hi) {
    return [&field, lo, hi](const std::string& v) {
        // Count writes to an int, so the number goes through a local and reaches the double field
        // only once it has been accepted.
        int n = 0;
        if (!Count(n, lo, hi)(v)) return false;
        field = n;
        return true;
    };
}
// What a video shown by the second network's stand-in does: "watch" (the player watches or skips
// it) or "fail" (it fails to be shown).
Setter VideoOutcome(bool& fails) {
    return [&fails](const std::string& v) {
        if (v != "watch" && v != "fail") return false;
        fails = v == "fail";
        return true;
    };
}

// Pairs each key with its check and its field. A new setting needs an entry here, or its line is
// reported as unknown.
std::map<std::string, Setter> Keys() {
    TitleSettings& t = GetTitleSettings();
    ServicesSettings& s = GetServicesSettings();
    AdUnitSettings& a = GetAdUnitSettings();
    StandInAdsSettings& standIn = GetStandInAdsSettings();
    return {
        {"ad_unit_banner", Identifier(a.bannerUnitId)},
        {"ad_unit_interstitial", Identifier(a.interstitialUnitId)},
        {"ad_unit_rewarded", Identifier(a.rewardedUnitId)},
        {"ad_unit_rewarded_interstitial", Identifier(a.rewardedInterstitialUnitId)},
        {"ads_test_device", Text(a.testDeviceId)},
        {"ads_game_id_android", Identifier(HostAdsConfig::Android_GameID)},
        {"ads_game_id_ios", Identifier(HostAdsConfig::IOS_GameID)},
        {"ads_fill", YesNo(standIn.primary.fills)},
        {"ads_load_seconds", SecondsUpTo(standIn.primary.loadSeconds, 60)},
        {"ads_seconds", SecondsUpTo(standIn.primary.adSeconds, 120)},
        {"ads_skippable", YesNo(standIn.primary.skippable)},
        {"ads_present", YesNo(standIn.primary.presents)},
        {"ads_reward_amount", WholeAmount(standIn.primary.rewardAmount, 1, 1000000)},
        {"video_ready", YesNo(standIn.second.ready)},
        {"video_result", VideoOutcome(standIn.second.fails)},
        {"video_seconds", SecondsUpTo(standIn.second.adSeconds, 120)},
        {"video_skippable", YesNo(standIn.second.skippable)},
        {"version_page_host", Host(t.versionPageHost)},
        {"store_package_id", PackageId(t.storePackageId)},
        {"store_web_page", WebPage(t.storeWebPage)},
        {"test_device_1", Text(t.testDeviceIds[0])},
        {"test_device_2", Text(t.testDeviceIds[1])},
        {"store_page_url", WebPage(s.storePageUrl)},
        {"leaderboard_online_ranking", Identifier(GPGSIds::leaderboard_online_ranking)},
        {"leaderboard_single_ranking", Identifier(GPGSIds::leaderboard_single_ranking)},
        {"achievement_level", Identifier(GPGSIds::achievement_level)},
        {"achievement_danlevel", Identifier(GPGSIds::achievement_danlevel)},
        {"leaderboard_entries", Count(s.leaderboardEntries, 1, 100)},
        {"room_server", RoomServer()},
    };
}

}  // namespace

// The setter for "room_server" writes through this same reference, so callers see the new address
// without loading anything again.
std::string& RoomServerSetting() {
    static std::string address;
    return address;
}

// Lines take effect in order, so when a key appears twice the last accepted value wins, and a bad
// line does not undo the good ones before it.
SettingsLoad ApplyAppSettings(const std::string& text) {
    SettingsLoad result;
    auto keys = Keys();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are counted too, so the number in a message matches the one a
        // text editor shows.
        ++number;
        std::string t = Trim(line);
        // '#' starts a comment only at the beginning of a line; after a value it is part of the
        // value.
        if (t.empty() || t[0] == '#') continue;
        // The first '=' splits the line, so the value may contain more: "k = a=b" gives key "k"
        // and value "a=b".
        auto eq = t.find('=');
        std::string where = "line " + std::to_string(number) + ": ";
        if (eq == std::string::npos) {
            result.problems.push_back(where + "no '=' in " + Report::Quote(t));
            continue;
        }
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        auto it = keys.find(key);
        if (it == keys.end()) {
            result.problems.push_back(where + "unknown setting " + Report::Quote(key));
            continue;
        }
        if (!it->second(value)) result.problems.push_back(where + "bad value for " + key + ": " + Report::Quote(value));
    }
    return result;
}

namespace {

// At most kSettingsFileCap + 1 bytes of the file, so that a device without end is noticed too.
bool ReadCapped(const std::filesystem::path& file, std::string& text, SettingsLoad& result) {
    std::error_code ec;
    // Checked first because fopen can succeed on a directory and fail only at the first read. With
    // the error code passed in, a missing file gives false here instead of throwing, and fopen
    // then reports it.
    if (std::filesystem::is_directory(file, ec)) {
        result.error = "it is a directory";
        return false;
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        // errno is copied at once, before a later call can change it.
        int e = errno;
        // ENOTDIR means that a parent in the path is a plain file, so the settings file cannot
        // exist either.
        result.missing = e == ENOENT || e == ENOTDIR;
        result.error = std::generic_category().message(e);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    while (text.size() <= kSettingsFileCap) {
        // Never asks for more than one byte past the cap. Sixteen full reads of 65536 reach
        // 1048576 exactly; the seventeenth asks for a single byte, and getting it proves the file
        // too large.
        std::size_t want = std::min(buffer.size(), kSettingsFileCap + 1 - text.size());
        std::size_t got = std::fread(buffer.data(), 1, want, f);
        text.append(buffer.data(), got);
        if (got < want) break;
    }
    // A short read means either the end of the file or an error, and ferror tells them apart. This
    // must come before fclose, which ends the use of f and may change errno.
    int e = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(f);
    if (e != 0) {
        result.error = std::generic_category().message(e);
        return false;
    }
    if (text.size() > kSettingsFileCap) {
        result.error = "it is larger than " + std::to_string(kSettingsFileCap / (1024 * 1024)) + " MiB";
        return false;
    }
    return true;
}

}  // namespace

SettingsLoad LoadAppSettings(const std::filesystem::path& file) {
    SettingsLoad result;
    std::string text;
    // On failure the result goes back with found still false and error set. Nothing is reported
    // here, so the caller decides whether a missing file matters.
    if (!ReadCapped(file, text, result)) return result;
    result = ApplyAppSettings(text);
    result.found = true;
    const std::string name = "settings file " + Report::Quote(file.string());
    // With 13 bad lines, ten are reported singly and one last message counts the other 3;
    // result.problems still holds all 13.
    std::size_t shown = std::min(result.problems.size(), kSettingsProblemsReported);
    for (std::size_t i = 0; i < shown; ++i) Report::Problem(name + " " + result.problems[i] + "; the line is skipped");
    if (std::size_t more = result.problems.size() - shown)
        Report::Problem(name + ": " + std::to_string(more) + " more lines cannot be used and are skipped");
    return result;
}

}  // namespace pelmora
