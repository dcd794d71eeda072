#pragma once
// The settings file: the values that depend on where the app is published (the version page's
// host, the store package, test devices, the game services' identifiers). One "key = value" per
// line, "#" starts a comment; a key that is not set keeps its default. docs/settings.md lists the
// keys and their defaults.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// $XDG_CONFIG_HOME/pelmora/settings.ini, or ~/.config/pelmora/settings.ini.
std::filesystem::path DefaultSettingsFile();

// A settings file is a few lines; anything larger is not one (and /dev/zero must not be read to
// its end).
inline constexpr std::size_t kSettingsFileCap = 1024 * 1024;
// Lines that cannot be used are reported one by one up to this many, then in one line.
inline constexpr std::size_t kSettingsProblemsReported = 10;

struct SettingsLoad {
    bool found = false;                 // the file was read and applied
    bool missing = false;               // there is no such file (not an error for the default file)
    std::string error;                  // why the file was not read: "is a directory", strerror, the cap
    std::vector<std::string> problems;  // lines that were not used, each with its line number
};

// The "room_server" setting: the room server for online play as "host" or "host:port" (port 7350
// when none is given); empty (the default) means the one on this machine, 127.0.0.1:7350.
std::string& RoomServerSetting();
inline constexpr const char* kLocalRoomServer = "127.0.0.1:7350";

// Reads the file into the settings objects of the title screen and the services controller.
// Nothing is applied unless the whole file could be read. A bad line is skipped and reported
// (Report), its text quoted and cut.
SettingsLoad LoadAppSettings(const std::filesystem::path& file);
// The same from text (for tests and for a settings file already read); reports nothing.
SettingsLoad ApplyAppSettings(const std::string& text);

}  // namespace pelmora
