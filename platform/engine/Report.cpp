/*
 * Tells the user about a problem once per distinct line, through stderr, the log and the
 * listeners, and formats outside input for such lines. The set of lines already said decides
 * whether Problem goes on; it shares one mutex with the settings and listeners. Quote needs none
 * of that state and works on its arguments alone.
 */
#include "platform/engine/Report.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "platform/engine/Log.h"

namespace pelmora::Report {
namespace {

struct State {
    std::mutex mutex;
    std::string program = "pelmora";
    bool toStderr = true;
    std::set<std::string, std::less<>> said;
    int nextId = 1;
    std::map<int, Listener> listeners;
};
State& S() {
    static State s;
    return s;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length: 0xC3 starts a two-byte sequence, while a stray
    // continuation byte such as 0xA9 gives 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    if (n == 2 && b < 0xC2) return 0;  // overlong
    return n;
}

}  // namespace

void Problem(std::string_view line) {
    State& s = S();
    std::map<int, Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        // The line is recorded before anyone is told, so a listener that reports the same line
        // again returns here instead of recursing.
        if (!s.said.emplace(line).second) return;
        if (s.toStderr) {
            std::fprintf(stderr, "%s: %.*s\n", s.program.c_str(), static_cast<int>(line.size()), line.data());
            std::fflush(stderr);
        }
        listeners = s.listeners;
    }
    // The lock is released by now, so log and report listeners may call back into this namespace
    // without deadlock.
    Log::Warning(line);
    for (auto& [id, fn] : listeners) fn(line);
}

void SetProgram(std::string_view name) {
    std::lock_guard lock(S().mutex);
    S().program = name;
}

void SetStderr(bool on) {
    std::lock_guard lock(S().mutex);
    S().toStderr = on;
}

int AddListener(Listener listener) {
    std::lock_guard lock(S().mutex);
    int id = S().nextId++;
    S().listeners[id] = std::move(listener);
    return id;
}

void RemoveListener(int id) {
    std::lock_guard lock(S().mutex);
    S().listeners.erase(id);
}

std::size_t Count() {
    std::lock_guard lock(S().mutex);
    return S().said.size();
}

void Reset() {
    std::lock_guard lock(S().mutex);
    // Only the said lines go; listeners, program name and the stderr switch stay.
    S().said.clear();
}

std::string Quote(std::string_view input, std::size_t max) {
    std::string out = "'";
    std::size_t i = 0;
    while (i < input.size()) {
        std::size_t n = Utf8Length(input, i);
        auto b = static_cast<unsigned char>(input[i]);
        // max counts input bytes, not escaped output. With max 4, "abcé" stops after "abc", since
        // é needs two bytes, and the result ends in "... (2 more bytes)".
        if (i + (n ? n : 1) > max) break;
        // Quotes and backslashes are escaped too, so a ' inside the input shows as \x27 and can't
        // pass for the closing quote.
        if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F)) || b == '\'' || b == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
            i += 1;
        } else {
            out.append(input.substr(i, n));
            i += n;
        }
    }
    out += "'";
    if (i < input.size()) out += "... (" + std::to_string(input.size() - i) + " more bytes)";
    return out;
}

}  // namespace pelmora::Report
