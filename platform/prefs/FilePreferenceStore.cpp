/*
 * Keeps integer and text preferences in memory and saves them as a whole to one checksummed file.
 * The constructor loads the file or starts empty; setters and deletions change values_ and raise
 * dirty_; Flush encodes the values and swaps them in through a temp file. Two members protect a
 * file that could not be taken in: unreadReason_ is non-empty while it cannot be read, and
 * badFileInPlace_ is true while a damaged one still sits at the path. Flush must settle both
 * before it writes. The destructor flushes what is left.
 */
#include "platform/prefs/FilePreferenceStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Report.h"

// File layout (all numbers in ASCII decimal, lengths in bytes):
//
//   PELMORA-PREFS 1\n
//   <record count>\n
//   i <key length>:<key> <int value>\n
//   s <key length>:<key> <text length>:<text>\n
//   ...
//   END <crc32 of every byte before "END", 8 lowercase hex digits>\n
//
// Keys and texts are raw bytes behind their length, so nothing in them needs escaping.

namespace pelmora {
namespace {

constexpr std::string_view kMagic = "PELMORA-PREFS ";
constexpr int kVersion = 1;
constexpr std::string_view kTrailerTag = "END ";
// The trailer has a fixed size of 13 bytes, which lets Decode find it from the end of the file
// without parsing the records.
constexpr size_t kTrailerSize = 4 + 8 + 1;  // "END " + hex + "\n"
// Preferences are a handful of small values; anything this big is not ours.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

// zlib takes the length as a uInt, so longer input is fed in blocks of at most 1 GiB, with the
// running value carried from block to block. Empty input gives 0.
uint32_t Crc32(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, data, chunk);
        data += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

// Pads with zeros to the fixed width the trailer needs: 0x1a becomes "0000001a". The ninth byte of
// the buffer holds snprintf's terminator.
std::string Hex8(uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value));
    return std::string(buf, 8);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Reads the body of a file, one token at a time; every step fails rather than guess.
class Reader {
public:
    // Keeps a view, so the text must outlive the reader. A failed step may leave the position
    // partway through a token; callers give up on the first false.
    explicit Reader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    bool Expect(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool Char(char& c) {
        if (pos_ >= text_.size()) return false;
        c = text_[pos_++];
        return true;
    }

    // An unsigned decimal number without sign or leading zeros.
    bool Count(size_t& out) {
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        // Refusing leading zeros leaves one spelling per number, the one Encode writes: "0" and
        // "10" pass, "007" and an empty run of digits do not.
        if (pos_ == start || (pos_ - start > 1 && text_[start] == '0')) return false;
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, out);
        // from_chars reports a number too large for size_t through ec, so an overflowing length or
        // count fails here instead of wrapping.
        return ec == std::errc() && end == text_.data() + pos_;
    }

    // A signed 32-bit decimal number.
    bool Int(int& out) {
        size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ == digits || (pos_ - digits > 1 && text_[digits] == '0')) return false;
        // The sign is part of the range handed over, so "-2147483648" is accepted while
        // "2147483648" is out of range and fails.
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, out);
        return ec == std::errc() && end == text_.data() + pos_;
    }

    // "<length>:<bytes>"
    bool Sized(std::string& out) {
        size_t length = 0;
        if (!Count(length) || !Expect(':')) return false;
        // Compares with what is left instead of adding to pos_, so a huge length cannot overflow.
        // With 5 bytes left, a length of 6 fails and 5 takes them all.
        if (length > text_.size() - pos_) return false;
        out.assign(text_.substr(pos_, length));
        pos_ += length;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// Loops because write may take only part of the bytes. On false, errno still holds the cause for
// the caller's message.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Syncs a directory so that a rename or a new entry in it survives a crash.
bool SyncDirectory(const std::filesystem::path& dir, int& err) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a directory
    // Saved before close, which may change errno.
    err = ok ? 0 : errno;
    ::close(fd);
    return ok;
}

// Creates every missing directory on the way to `dir`, syncing each parent so the new
// directory itself is durable.
bool MakeDirectories(const std::filesystem::path& dir, std::string& error) {
    std::filesystem::path built;
    // Grows the path one part at a time: "a/b/c" is checked as "a", "a/b" and "a/b/c", so a parent
    // exists before its child is made.
    for (const auto& part : dir) {
        built /= part;
        struct stat st {};
        // stat follows symbolic links, so a link to a directory is accepted as a directory.
        if (::stat(built.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = "cannot create directory " + built.string() + ": " + ErrnoText(ENOTDIR);
                return false;
            }
            continue;
        }
        if (errno != ENOENT) {
            error = "cannot reach directory " + built.string() + ": " + ErrnoText(errno);
            return false;
        }
        // EEXIST is no failure: another process may have made the directory since the stat. Mode
        // 0700 keeps others out of new directories.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create directory " + built.string() + ": " + ErrnoText(errno);
            return false;
        }
        std::filesystem::path parent = built.parent_path();
        int err = 0;
        // A single relative name has an empty parent path, which stands for the current directory.
        if (!SyncDirectory(parent.empty() ? std::filesystem::path(".") : parent, err)) {
            error = "cannot sync directory " + parent.string() + ": " + ErrnoText(err);
            return false;
        }
    }
    return true;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path out = file;
    // Appends to the name itself and leaves the extension alone: "prefs.dat" with ".tmp" becomes
    // "prefs.dat.tmp" in the same directory.
    out += suffix;
    return out;
}

// Renames without ever replacing what is at `to`: 0, or the errno (EEXIST when `to` is taken).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    // EINVAL or ENOSYS means the flag is not supported here. Other errors, EEXIST among them, are
    // real answers and go to the caller.
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system that cannot refuse to replace: look first, then rename.
    struct stat st {};
    // lstat looks at the name itself, so even a dangling symbolic link counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Decides what may happen to the path later: Unreadable blocks writing until a later read gives
// another answer, while NotOurs is handled like a file that fails to decode and is moved aside.
enum class FileState {
    Missing,     // nothing there to lose (reason set when the way to it is blocked)
    Read,        // bytes holds the whole file
    Unreadable,  // something is there that cannot be read: it must not be written over
    NotOurs,     // something is there that is certainly no preferences file, safe to move aside
};

FileState ReadPrefsFile(const std::filesystem::path& file, std::string& bytes, std::string& reason) {
    bytes.clear();
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The kind of file is checked afterwards on the
    // descriptor, so the check and the reads concern the same file.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT) return FileState::Missing;  // first run: nothing saved yet
        reason = "cannot open: " + ErrnoText(err);
        // A file on the way ("data" is a file): there can be no preferences file behind it.
        return err == ENOTDIR ? FileState::Missing : FileState::Unreadable;
    }
    FileState state = FileState::Read;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reason = "cannot stat: " + ErrnoText(errno);
        state = FileState::Unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        reason = "a directory is in the file's place";
        state = FileState::NotOurs;
    } else if (!S_ISREG(st.st_mode)) {
        // A device or a pipe: never read from, moved or replaced.
        reason = "not a regular file";
        state = FileState::Unreadable;
    } else if (st.st_size > kMaxFileSize) {
        // Found from the size alone, before memory is reserved. A file of exactly 64 MiB still
        // passes.
        reason = "the file is too large (" + std::to_string(st.st_size) + " bytes)";
        state = FileState::NotOurs;
    } else {
        bytes.reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                reason = "cannot read: " + ErrnoText(errno);
                state = FileState::Unreadable;
                break;
            }
            if (n == 0) break;
            bytes.append(buf, static_cast<size_t>(n));
            // Checked again while reading because the file may grow after the fstat. Memory use
            // stays within the limit plus one buffer.
            if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
                reason = "the file is too large";
                state = FileState::NotOurs;
                break;
            }
        }
    }
    ::close(fd);
    // A partly read file must not reach the decoder, so the bytes are dropped on failure.
    if (state != FileState::Read) bytes.clear();
    return state;
}

}  // namespace

// Writes the layout described at the top. One integer "volume" of 7 gives the lines "PELMORA-PREFS
// 1", "1" and "i 6:volume 7", then the trailer; a text "name" of "Al" would be "s 4:name 2:Al".
std::string FilePreferenceStore::Encode(const MemoryPreferenceStore::Entries& entries) {
    std::string out;
    out += kMagic;
    out += std::to_string(kVersion);
    out += '\n';
    out += std::to_string(entries.size());
    out += '\n';
    for (const auto& [key, value] : entries) {
        out += std::holds_alternative<int>(value) ? 'i' : 's';
        out += ' ';
        out += std::to_string(key.size());
        out += ':';
        out += key;
        out += ' ';
        if (const int* number = std::get_if<int>(&value)) {
            out += std::to_string(*number);
        } else {
            const std::string& text = std::get<std::string>(value);
            out += std::to_string(text.size());
            out += ':';
            out += text;
        }
        out += '\n';
    }
    // Taken before the trailer is added, so it covers the header, the count and the records, as
    // Decode expects.
    uint32_t crc = Crc32(out);
    out += kTrailerTag;
    out += Hex8(crc);
    out += '\n';
    return out;
}

// Checks from the outside in: magic, version, trailer, checksum, then the records. On false,
// entries may hold the records decoded so far, so callers must use it only on true.
bool FilePreferenceStore::Decode(const std::string& bytes, MemoryPreferenceStore::Entries& entries,
                                 std::string& reason) {
    entries.clear();
    std::string_view all = bytes;
    if (all.empty()) {
        reason = "the file is empty";
        return false;
    }
    if (all.substr(0, kMagic.size()) != kMagic) {
        reason = "not a preferences file";
        return false;
    }
    const size_t headerEnd = all.find('\n');
    {
        // Cuts out what lies between the magic and the end of the first line, newline included.
        // For "PELMORA-PREFS 1\n" the newline is at 15 and the magic is 14 long, so the slice is
        // the 2 bytes "1\n".
        Reader header(all.substr(kMagic.size(), headerEnd == std::string_view::npos ? std::string_view::npos
                                                                                      : headerEnd + 1 - kMagic.size()));
        size_t version = 0;
        if (headerEnd == std::string_view::npos || !header.Count(version) || !header.Expect('\n') || !header.AtEnd()) {
            reason = "damaged header";
            return false;
        }
        // Tested before the trailer and checksum, so a file of another version is reported as such
        // and not as damaged, even if the rest of its layout differs.
        if (version != kVersion) {
            reason = "unsupported format version " + std::to_string(version);
            return false;
        }
    }
    // The size test must come first: it keeps the subtractions below from wrapping and the trailer
    // from overlapping the header. With a 16-byte header, at least 29 bytes are needed.
    if (all.size() < headerEnd + 1 + kTrailerSize || all.substr(all.size() - kTrailerSize, kTrailerTag.size()) != kTrailerTag ||
        all.back() != '\n') {
        reason = "the file is truncated";
        return false;
    }
    std::string_view body = all.substr(0, all.size() - kTrailerSize);
    std::string_view stored = all.substr(all.size() - kTrailerSize + kTrailerTag.size(), 8);
    // Compared as text, so a checksum written in upper-case digits does not match.
    if (stored != Hex8(Crc32(body))) {
        reason = "checksum mismatch";
        return false;
    }

    Reader in(body.substr(headerEnd + 1));  // past the header line checked above
    size_t count = 0;
    if (!in.Count(count) || !in.Expect('\n')) {
        reason = "damaged record count";
        return false;
    }
    // Nothing is reserved from count, so a count that is too large costs no memory and fails at
    // the first record that is not there.
    for (size_t i = 0; i < count; ++i) {
        char type = 0;
        std::string key;
        if (!in.Char(type) || !in.Expect(' ') || !in.Sized(key) || !in.Expect(' ')) {
            reason = "damaged record " + std::to_string(i + 1);
            return false;
        }
        MemoryPreferenceStore::Value value;
        if (type == 'i') {
            int number = 0;
            if (!in.Int(number)) {
                reason = "damaged integer in record " + std::to_string(i + 1);
                return false;
            }
            value = number;
        } else if (type == 's') {
            std::string text;
            if (!in.Sized(text)) {
                reason = "damaged text in record " + std::to_string(i + 1);
                return false;
            }
            value = std::move(text);
        } else {
            reason = "unknown record type in record " + std::to_string(i + 1);
            return false;
        }
        if (!in.Expect('\n')) {
            reason = "damaged end of record " + std::to_string(i + 1);
            return false;
        }
        // emplace does not replace an existing key, so a repeated one is refused instead of one
        // value silently winning.
        if (!entries.emplace(std::move(key), std::move(value)).second) {
            reason = "duplicate key in record " + std::to_string(i + 1);
            return false;
        }
    }
    // A count smaller than the number of records would otherwise drop the remaining ones
    // unnoticed.
    if (!in.AtEnd()) {
        reason = "unexpected data after the last record";
        return false;
    }
    return true;
}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

FilePreferenceStore::~FilePreferenceStore() {
    if (!dirty_) return;
    // An exception leaving a destructor would end the program. A Flush that returns false has
    // already logged and reported its cause.
    try {
        Flush();
    } catch (...) {
        Log::Error("Preferences file " + file_.string() + ": unsaved changes lost as the store closed");
    }
}

void FilePreferenceStore::Load() {
    const std::string name = file_.string();
    std::string bytes, reason;
    switch (ReadPrefsFile(file_, bytes, reason)) {
        case FileState::Missing:
            // A first run leaves reason empty and passes silently. A file standing where a
            // directory should be sets it, and then the player is told.
            if (!reason.empty()) {
                Log::Error("Preferences file " + name + " cannot be read (" + reason + ")");
                Report::Problem("Preferences file " + name + " cannot be read (" + reason +
                                "); the game starts from fresh preferences");
            }
            return;
        // Keeping the reason makes Flush try the file again before writing. dirty_ is not raised,
        // so a run that changes nothing leaves the file alone.
        case FileState::Unreadable:
            // Not known to be damaged: it may hold the player's settings behind a passing fault.
            unreadReason_ = reason;
            Log::Error("Preferences file " + name + " cannot be read (" + reason + "); starting with empty preferences");
            Report::Problem("Preferences file " + name + " cannot be read (" + reason +
                            "); the game starts from fresh preferences and leaves the file as it is");
            return;
        case FileState::Read: {
            MemoryPreferenceStore::Entries entries;
            if (Decode(bytes, entries, reason)) {
                // Goes straight to values_ and not through the setters, so loading does not mark
                // the store as changed.
                for (auto& [key, value] : entries) values_.Set(key, std::move(value));
                return;
            }
            break;
        }
        case FileState::NotOurs: break;
    }
    // Reached by a file that was read but failed to decode and by one that is not ours; reason was
    // set by whichever step refused it.
    KeepDamagedAside(reason, "the game starts from fresh preferences");
}

void FilePreferenceStore::KeepDamagedAside(const std::string& reason, const std::string& outcome) {
    // Start empty, keep the bad file for whoever wants to look at it, and make sure the next
    // flush puts a good file in its place.
    const std::string name = file_.string();
    Log::Error("Preferences file " + name + " is unusable (" + reason + "); starting with empty preferences");
    // Raised although no value changed, so that the next flush writes a good file even if the game
    // sets nothing.
    dirty_ = true;
    // Assumed until MoveAside clears it; if the move fails, the flag stays and Flush tries again.
    badFileInPlace_ = true;
    std::string aside, error;
    if (MoveAside(aside, error)) {
        // An empty name means the file had already vanished, so there is nothing to tell the
        // player.
        if (!aside.empty())
            Report::Problem("Preferences file " + name + " is damaged (" + reason + "); it is kept as " + aside +
                            " and " + outcome);
    } else {
        Report::Problem("Preferences file " + name + " is damaged (" + reason + ") and cannot be kept aside (" +
                        error + "); " + outcome + " and will not write over it");
    }
}

// Tries ".corrupt", then ".corrupt.1" up to ".corrupt.999", and takes the first free name. Returns
// true once the bad file no longer blocks the path; aside stays empty if it was already gone.
bool FilePreferenceStore::MoveAside(std::string& aside, std::string& error) {
    const std::string name = file_.string();
    aside.clear();
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path candidate = WithSuffix(file_, n == 0 ? ".corrupt" : ".corrupt." + std::to_string(n));
        int err = RenameNoReplace(file_, candidate);
        if (err == EEXIST || err == ENOTEMPTY) continue;  // an older bad file: never replaced
        if (err == ENOENT) {                              // already gone
            badFileInPlace_ = false;
            return true;
        }
        if (err != 0) {
            error = "cannot rename it to " + candidate.string() + ": " + ErrnoText(err);
            Log::Error("Preferences file " + name + ": cannot keep the bad file aside (" + error +
                       "); it will not be replaced until it can be");
            return false;
        }
        badFileInPlace_ = false;
        aside = candidate.string();
        std::filesystem::path dir = file_.parent_path();
        int syncErr = 0;
        // The result is ignored: the file has its new name by now, and a failed sync does not undo
        // that.
        SyncDirectory(dir.empty() ? std::filesystem::path(".") : dir, syncErr);
        Log::Warning("Preferences file " + name + ": the bad file is kept as " + aside);
        return true;
    }
    error = "no free name beside it";
    Log::Error("Preferences file " + name + ": no free name to keep the bad file aside; it stays in place");
    return false;
}

// Tries once more to take in the file that Load could not read. False means it is still unreadable
// and must not be written over; true lets Flush go on.
bool FilePreferenceStore::CatchUpWithUnreadFile() {
    std::string bytes, reason;
    FileState state = ReadPrefsFile(file_, bytes, reason);
    if (state == FileState::Unreadable) {
        unreadReason_ = reason;
        return false;
    }
    unreadReason_.clear();
    std::set<std::string> deleted;
    // The deletions matter for this one merge, so they are taken out and the member is left empty.
    deleted.swap(deletedUnread_);
    if (state == FileState::Missing) return true;
    if (state == FileState::Read) {
        MemoryPreferenceStore::Entries entries;
        // If the file holds volume 3 and name "Al", and this run set volume to 7 and deleted name,
        // the result is volume 7 and no name.
        if (Decode(bytes, entries, reason)) {
            // What this run set or deleted wins over what the file held.
            for (auto& [key, value] : entries)
                if (!values_.HasKey(key) && !deleted.count(key)) values_.Set(key, std::move(value));
            Log::Warning("Preferences file " + file_.string() + " can be read now; its values are kept");
            return true;
        }
    }
    // Still returns true if the move fails, because badFileInPlace_ is then set and Flush checks
    // it next.
    KeepDamagedAside(reason, "the preferences of this run are saved in its place");
    return true;
}

int FilePreferenceStore::GetInt(const std::string& key, int fallback) const { return values_.GetInt(key, fallback); }

std::string FilePreferenceStore::GetString(const std::string& key, const std::string& fallback) const {
    return values_.GetString(key, fallback);
}

void FilePreferenceStore::SetInt(const std::string& key, int value) {
    if (values_.Set(key, value)) dirty_ = true;
    // A key set again no longer counts as deleted, so its mark goes even when the value was
    // already the same.
    deletedUnread_.erase(key);
}

void FilePreferenceStore::SetString(const std::string& key, const std::string& value) {
    if (values_.Set(key, value)) dirty_ = true;
    deletedUnread_.erase(key);
}

bool FilePreferenceStore::HasKey(const std::string& key) const { return values_.HasKey(key); }

void FilePreferenceStore::DeleteKey(const std::string& key) {
    if (values_.Erase(key)) dirty_ = true;
    // The unread file may hold the key: remember to leave it out once the file is taken in.
    if (!unreadReason_.empty() && deletedUnread_.insert(key).second) dirty_ = true;
}

// The order matters: the unread file is merged first, because that may reveal a damaged file,
// which must be out of the way before WriteFile renames over the path.
bool FilePreferenceStore::Flush() {
    if (!dirty_) return true;
    if (!unreadReason_.empty() && !CatchUpWithUnreadFile())
        return FlushFailed(file_.string() + " cannot be read (" + unreadReason_ + "), so it is not written over");
    if (badFileInPlace_) {
        std::string aside, error;
        if (!MoveAside(aside, error)) return FlushFailed("the damaged file cannot be kept aside: " + error);
    }
    // WriteFile has already recorded its failure. dirty_ stays set on that path, so the next Flush
    // tries again with the values still in memory.
    if (!WriteFile(Encode(values_.All()))) return false;
    dirty_ = false;
    flushError_.clear();
    return true;
}

// Returns false so that callers can report and leave in one statement. The message in flushError_
// stays until a flush that writes succeeds.
bool FilePreferenceStore::FlushFailed(const std::string& why) {
    const std::string name = file_.string();
    flushError_ = why;
    Log::Error("Preferences file " + name + ": flush failed (" + why + "); values are kept in memory");
    Report::Problem("Preferences file " + name + " could not be saved (" + why + "); the changes are kept in memory");
    return false;
}

bool FilePreferenceStore::WriteFile(const std::string& bytes) {
    auto fail = [&](const std::string& what) { return FlushFailed(what); };

    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    std::string error;
    if (!MakeDirectories(dir, error)) return fail(error);

    // The new state goes to a temp file next to the real one; only a complete, synced file is
    // renamed over it, so a crash at any point leaves the old file or the new one.
    const std::filesystem::path temp = WithSuffix(file_, ".tmp");
    // O_TRUNC clears a leftover from an interrupted run, and O_NOFOLLOW refuses a symbolic link at
    // the temp name. Mode 0600 makes a new file readable by its owner alone.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("cannot create " + temp.string() + ": " + ErrnoText(errno));
    if (!WriteAll(fd, bytes)) {
        // Saved first, because close and unlink may overwrite errno before the message is built.
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot write " + temp.string() + ": " + ErrnoText(err));
    }
    // Must come before the rename: otherwise a crash could leave the new name pointing at contents
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot sync " + temp.string() + ": " + ErrnoText(err));
    }
    // Some file systems report a delayed write error only at close, so the result counts here.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot close " + temp.string() + ": " + ErrnoText(err));
    }
    // Replaces the old file in one step; both names are in the same directory, so the rename does
    // not cross file systems.
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot rename " + temp.string() + " over the file: " + ErrnoText(err));
    }
    int err = 0;
    // The new file is already in place here, but the rename may not survive a crash. Failing keeps
    // dirty_ set, so the next flush writes it again.
    if (!SyncDirectory(dir, err)) return fail("cannot sync directory " + dir.string() + ": " + ErrnoText(err));
    return true;
}

}  // namespace pelmora
