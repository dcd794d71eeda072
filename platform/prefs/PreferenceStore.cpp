#include "platform/prefs/PreferenceStore.h"

#include <atomic>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"

namespace pelmora {
namespace {
std::atomic<PreferenceStore*> g_installed{nullptr};

// The fallback lives for the whole process, so references handed out by Prefs() stay valid.
PreferenceStore& Fallback() {
    static MemoryPreferenceStore store;
    static std::once_flag warned;
    std::call_once(warned, [] {
        Log::Warning("Preferences: no store installed, using an in-memory store; nothing will be saved");
    });
    return store;
}
}  // namespace

PreferenceStore& Prefs() {
    PreferenceStore* store = g_installed.load(std::memory_order_acquire);
    return store ? *store : Fallback();
}

void SetPrefs(PreferenceStore* store) { g_installed.store(store, std::memory_order_release); }

}  // namespace pelmora
