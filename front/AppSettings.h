#pragma once
// The settings file: the values that depend on where the app is published (the version page's
// host, the store package, test devices, the game services' identifiers). One "key = value" per
// line, "#" starts a comment; a key that is not set keeps its default. docs/settings.md lists the
// keys and their defaults.
#include <filesystem>
#include <string>
#include <vector>

namespace pelmora {

// $XDG_CONFIG_HOME/pelmora/settings.ini, or ~/.config/pelmora/settings.ini.
std::filesystem::path DefaultSettingsFile();

struct SettingsLoad {
    bool found = false;                 // the file exists and was read
    std::vector<std::string> problems;  // lines that were not used, each with its line number
};

// Reads the file into the settings objects of the title screen and the services controller.
// A missing file leaves every default; a bad line is reported and skipped.
SettingsLoad LoadAppSettings(const std::filesystem::path& file);
// The same from text (for tests and for a settings file already read).
SettingsLoad ApplyAppSettings(const std::string& text);

}  // namespace pelmora
