#pragma once
// The preference store the game keeps on disk: one file, loaded when the store is made,
// written out by Flush().
//
// The file is replaced atomically: Flush writes "<file>.tmp" in the same directory, syncs it,
// renames it over the file and syncs the directory, so a crash at any moment leaves either the
// previous flushed state or the new one; a flush that fails leaves the file as it was. Every
// record is length-prefixed and the whole file carries a CRC-32, so any text (newlines, quotes,
// NUL bytes, Korean) and any int come back exactly, and a damaged file is noticed.
//
// What the player is told (Report::Problem, one line each) and what happens to the file:
//  - a file that was read and does not check out (or a directory in its place) is moved aside
//    to "<file>.corrupt" (".corrupt.1", ... when that name is taken; an older aside file is
//    never replaced) and the store starts empty; the next Flush writes a good file;
//  - a file that cannot be read (no permission, an I/O error, a device or a pipe in its place)
//    is left alone and the store starts empty. Every Flush reads it again first: while it still
//    cannot be read nothing is written over it; once it can, its values are taken in under the
//    ones set in this run (keys deleted in this run stay deleted) and the flush goes ahead;
//  - a flush that fails says why (the file and the system's reason); FlushError() keeps it
//    until a flush succeeds.
//
// Single-threaded: the game uses it from its main thread only.
#include <filesystem>
#include <set>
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
    std::string FlushError() const override { return flushError_; }

    const std::filesystem::path& File() const { return file_; }

    // The file's bytes for a set of values, and the reverse. Decode gives false and a reason
    // for anything that is not a whole, intact preferences file.
    static std::string Encode(const MemoryPreferenceStore::Entries& entries);
    static bool Decode(const std::string& bytes, MemoryPreferenceStore::Entries& entries, std::string& reason);

private:
    void Load();
    // Takes in the values of a file that could not be read when the store was made, once it
    // can be; false while it still cannot be read.
    bool CatchUpWithUnreadFile();
    // A damaged file: logged, moved aside and reported, ending with what happens next.
    void KeepDamagedAside(const std::string& reason, const std::string& outcome);
    // Renames the bad file to the first free aside name (`aside`, empty when it was gone);
    // false with `error` when it cannot.
    bool MoveAside(std::string& aside, std::string& error);
    bool WriteFile(const std::string& bytes);
    bool FlushFailed(const std::string& why);

    std::filesystem::path file_;
    MemoryPreferenceStore values_;
    bool dirty_ = false;
    // A bad file is still in place because moving it aside failed; it must go before a flush
    // may replace it.
    bool badFileInPlace_ = false;
    // Why the file in place could not be read; empty once it was read (or there was none).
    std::string unreadReason_;
    // Keys deleted while the file was unread: its values must not bring them back.
    std::set<std::string> deletedUnread_;
    std::string flushError_;
};

}  // namespace pelmora
