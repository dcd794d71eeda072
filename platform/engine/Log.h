#pragma once
// Logging with three levels. Output goes to stderr (or a file) only when switched on;
// listeners (tests, the services panel) see every line whether output is on or not.
#include <functional>
#include <string>
#include <string_view>

namespace pelmora::Log {

enum class Level { Log, Warning, Error };

void SetEnabled(bool on);
bool Enabled();
// Send output to a file instead of stderr; an empty path goes back to stderr.
void SetFile(const std::string& path);

using Listener = std::function<void(Level, std::string_view)>;
int AddListener(Listener listener);  // returns an id for RemoveListener
void RemoveListener(int id);

void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);

}  // namespace pelmora::Log
