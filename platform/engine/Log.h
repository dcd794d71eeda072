#pragma once
// Logging with three levels. Output goes to stderr (or a file) only when switched on;
// listeners (tests, the services panel) see every line whether output is on or not.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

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

// Whether anything takes log lines now (the output is on, or a listener is there).
bool Heard();

// A line of several parts (texts and numbers), put together only when someone hears it:
//     Log::Info("Score1 ", Score1);
namespace detail {
inline void Append(std::string& s, std::string_view part) { s += part; }
inline void Append(std::string& s, const char* part) { s += part; }
inline void Append(std::string& s, const std::string& part) { s += part; }
template <class N, class = std::enable_if_t<std::is_arithmetic_v<N>>>
void Append(std::string& s, N n) {
    s += std::to_string(n);
}
}  // namespace detail
template <class A, class B, class... More>
void Info(const A& a, const B& b, const More&... more) {
    if (!Heard()) return;
    std::string line;
    detail::Append(line, a);
    detail::Append(line, b);
    (detail::Append(line, more), ...);
    Info(std::string_view(line));
}

}  // namespace pelmora::Log
