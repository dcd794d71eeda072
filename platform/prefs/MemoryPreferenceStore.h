#pragma once
// A preference store that lives only in memory: nothing survives the process.
// Prefs() falls back to one of these when the app installed no store; tests use it directly.
#include <map>
#include <string>
#include <variant>

#include "platform/prefs/PreferenceStore.h"

namespace pelmora {

class MemoryPreferenceStore : public PreferenceStore {
public:
    // A key holds either an integer or a text; setting it again replaces value and type.
    using Value = std::variant<int, std::string>;
    using Entries = std::map<std::string, Value>;

    int GetInt(const std::string& key, int fallback = 0) const override;
    std::string GetString(const std::string& key, const std::string& fallback = "") const override;
    void SetInt(const std::string& key, int value) override;
    void SetString(const std::string& key, const std::string& value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    // Nothing to write: always succeeds.
    bool Flush() override;

    // Every key with its value, in key order.
    const Entries& All() const { return entries_; }
    // Sets a key and tells whether its value or type changed (false when it already held exactly that).
    bool Set(const std::string& key, Value value);
    // Removes a key and tells whether it was there.
    bool Erase(const std::string& key);
    void Clear() { entries_.clear(); }

private:
    Entries entries_;
};

}  // namespace pelmora
