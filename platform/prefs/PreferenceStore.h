#pragma once
// The key-value preference store: integers and texts under text keys.
// Reads of a missing key give 0 / the empty text; a key holds one value of one type.
#include <string>

namespace pelmora {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual int GetInt(const std::string& key, int fallback = 0) const = 0;
    virtual std::string GetString(const std::string& key, const std::string& fallback = "") const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    // Makes every write so far durable. False when the disk refused it (the file store logs it
    // and tells the player once per reason); the values stay in memory and the next flush
    // tries again.
    virtual bool Flush() = 0;
    // Why the last flush failed, in one line; empty when it succeeded (or nothing was flushed).
    virtual std::string FlushError() const { return {}; }
};

// The store the game uses; the app (or a test) installs it before any screen starts.
// With none installed, Prefs() hands out one process-wide in-memory store (a
// MemoryPreferenceStore, nothing saved) and logs a warning the first time.
PreferenceStore& Prefs();
// Installs `store` (not owned; it must outlive its use). nullptr goes back to the in-memory default.
void SetPrefs(PreferenceStore* store);

}  // namespace pelmora
