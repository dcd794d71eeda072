/*
 * Writes each log line to stderr or a file when output is on, and hands it to the registered
 * listeners either way. One State, guarded by its mutex, holds the switch, the file and the
 * listeners. The atomic g_heard mirrors whether output or a listener would take a line, so Write
 * can leave early without locking.
 */
#include "platform/engine/Log.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

namespace pelmora::Log {
namespace {
struct State {
    bool enabled = false;
    FILE* file = nullptr;
    int nextId = 1;
    std::map<int, Listener> listeners;
    std::mutex mutex;  // the game is single-threaded; service worker threads may log too
};
State& S() {
    static State s;
    return s;
}
std::atomic<bool> g_heard{false};
// Call with the mutex held after a change to enabled or listeners; a stale flag would make Write
// drop lines.
void UpdateHeard(const State& s) { g_heard.store(s.enabled || !s.listeners.empty(), std::memory_order_relaxed); }
void Write(Level level, std::string_view text) {
    if (!g_heard.load(std::memory_order_relaxed)) return;
    State& s = S();
    std::map<int, Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        if (s.enabled) {
            FILE* out = s.file ? s.file : stderr;
            const char* tag = level == Level::Log ? "" : level == Level::Warning ? "[warning] " : "[error] ";
            std::fprintf(out, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
            std::fflush(out);
        }
        if (s.listeners.empty()) return;
        // Listeners run from a copy after the lock is released, because a callback that logs or
        // removes itself would otherwise deadlock on this non-recursive mutex.
        listeners = s.listeners;
    }
    for (auto& [id, fn] : listeners) fn(level, text);
}
}  // namespace

void SetEnabled(bool on) {
    std::lock_guard lock(S().mutex);
    S().enabled = on;
    UpdateHeard(S());
}
bool Heard() { return g_heard.load(std::memory_order_relaxed); }
bool Enabled() {
    std::lock_guard lock(S().mutex);
    return S().enabled;
}
void SetFile(const std::string& path) {
    std::lock_guard lock(S().mutex);
    if (S().file) std::fclose(S().file);
    // When fopen fails, file is null and Write falls back to stderr.
    S().file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}
int AddListener(Listener listener) {
    std::lock_guard lock(S().mutex);
    int id = S().nextId++;
    S().listeners[id] = std::move(listener);
    UpdateHeard(S());
    return id;
}
void RemoveListener(int id) {
    std::lock_guard lock(S().mutex);
    S().listeners.erase(id);
    UpdateHeard(S());
}
void Info(std::string_view text) { Write(Level::Log, text); }
void Warning(std::string_view text) { Write(Level::Warning, text); }
void Error(std::string_view text) { Write(Level::Error, text); }

}  // namespace pelmora::Log
