/*
 * Holds preferences in an ordered map whose values are either an int or a text. The setters and
 * DeleteKey go through Set and Erase, whose results tell a caller whether the contents really
 * changed.
 */
#include "platform/prefs/MemoryPreferenceStore.h"

#include <utility>

namespace pelmora {

int MemoryPreferenceStore::GetInt(const std::string& key, int fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    // The other type counts as missing, with no conversion: after SetString("a", "5"), GetInt("a",
    // 7) gives 7.
    const int* value = std::get_if<int>(&it->second);
    return value ? *value : fallback;
}

std::string MemoryPreferenceStore::GetString(const std::string& key, const std::string& fallback) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return fallback;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value ? *value : fallback;
}

void MemoryPreferenceStore::SetInt(const std::string& key, int value) { Set(key, value); }

void MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) { Set(key, value); }

bool MemoryPreferenceStore::HasKey(const std::string& key) const { return entries_.find(key) != entries_.end(); }

void MemoryPreferenceStore::DeleteKey(const std::string& key) { Erase(key); }

bool MemoryPreferenceStore::Flush() { return true; }

bool MemoryPreferenceStore::Set(const std::string& key, Value value) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        entries_.emplace(key, std::move(value));
        return true;
    }
    // Variants of different types are unequal, so int 5 over text "5" is a change.
    if (it->second == value) return false;
    it->second = std::move(value);
    return true;
}

bool MemoryPreferenceStore::Erase(const std::string& key) { return entries_.erase(key) > 0; }

}  // namespace pelmora
