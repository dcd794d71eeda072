#pragma once
// The preference store the game keeps on disk: one file, loaded when the store is made,
// written out by Flush().
//
// The file is replaced atomically: Flush writes "<file>.tmp" in the same directory, syncs it,
// renames it over the file and syncs the directory, so a crash at any moment leaves either the
// previous flushed state or the new one. Every record is length-prefixed and the whole file
// carries a CRC-32, so any text (newlines, quotes, NUL bytes, Korean) and any int come back
// exactly, and a damaged file is noticed. A file that cannot be read or does not check out is
// logged, moved aside to "<file>.corrupt" (nothing is lost) and read as empty; the next Flush
// writes a good file.
//
// Single-threaded: the game uses it from its main thread only.
#include <filesystem>
#include <string>

#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/PreferenceStore.h"

namespace pelmora {

class FilePreferenceStore : public PreferenceStore {
public:
    // Loads `file` if it exists. A missing file is a fresh, empty store; its directory is
    // created by the first Flush.
    explicit FilePreferenceStore(std::filesystem::path file);
    // Writes out changes not yet flushed, as the app ends.
    ~FilePreferenceStore() override;

    FilePreferenceStore(const FilePreferenceStore&) = delete;
    FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

    int GetInt(const std::string& key, int fallback = 0) const override;
    std::string GetString(const std::string& key, const std::string& fallback = "") const override;
    void SetInt(const std::string& key, int value) override;
    void SetString(const std::string& key, const std::string& value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    // Skips the write when nothing changed since the last successful flush.
    bool Flush() override;

    const std::filesystem::path& File() const { return file_; }

    // The file's bytes for a set of values, and the reverse. Decode gives false and a reason
    // for anything that is not a whole, intact preferences file.
    static std::string Encode(const MemoryPreferenceStore::Entries& entries);
    static bool Decode(const std::string& bytes, MemoryPreferenceStore::Entries& entries, std::string& reason);

private:
    void Load();
    bool MoveAside();
    bool WriteFile(const std::string& bytes);

    std::filesystem::path file_;
    MemoryPreferenceStore values_;
    bool dirty_ = false;
    // A bad file is still in place because moving it aside failed; it must go before a flush
    // may replace it.
    bool badFileInPlace_ = false;
};

}  // namespace pelmora
