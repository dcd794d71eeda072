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
constexpr size_t kTrailerSize = 4 + 8 + 1;  // "END " + hex + "\n"
// Preferences are a handful of small values; anything this big is not ours.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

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

std::string Hex8(uint32_t value) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value));
    return std::string(buf, 8);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Reads the body of a file, one token at a time; every step fails rather than guess.
class Reader {
public:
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
        if (pos_ == start || (pos_ - start > 1 && text_[start] == '0')) return false;
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, out);
        return ec == std::errc() && end == text_.data() + pos_;
    }

    // A signed 32-bit decimal number.
    bool Int(int& out) {
        size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (pos_ == digits || (pos_ - digits > 1 && text_[digits] == '0')) return false;
        auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + pos_, out);
        return ec == std::errc() && end == text_.data() + pos_;
    }

    // "<length>:<bytes>"
    bool Sized(std::string& out) {
        size_t length = 0;
        if (!Count(length) || !Expect(':')) return false;
        if (length > text_.size() - pos_) return false;
        out.assign(text_.substr(pos_, length));
        pos_ += length;
        return true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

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
    err = ok ? 0 : errno;
    ::close(fd);
    return ok;
}

// Creates every missing directory on the way to `dir`, syncing each parent so the new
// directory itself is durable.
bool MakeDirectories(const std::filesystem::path& dir, std::string& error) {
    std::filesystem::path built;
    for (const auto& part : dir) {
        built /= part;
        struct stat st {};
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
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create directory " + built.string() + ": " + ErrnoText(errno);
            return false;
        }
        std::filesystem::path parent = built.parent_path();
        int err = 0;
        if (!SyncDirectory(parent.empty() ? std::filesystem::path(".") : parent, err)) {
            error = "cannot sync directory " + parent.string() + ": " + ErrnoText(err);
            return false;
        }
    }
    return true;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const std::string& suffix) {
    std::filesystem::path out = file;
    out += suffix;
    return out;
}

}  // namespace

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
    uint32_t crc = Crc32(out);
    out += kTrailerTag;
    out += Hex8(crc);
    out += '\n';
    return out;
}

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
        Reader header(all.substr(kMagic.size(), headerEnd == std::string_view::npos ? std::string_view::npos
                                                                                      : headerEnd + 1 - kMagic.size()));
        size_t version = 0;
        if (headerEnd == std::string_view::npos || !header.Count(version) || !header.Expect('\n') || !header.AtEnd()) {
            reason = "damaged header";
            return false;
        }
        if (version != kVersion) {
            reason = "unsupported format version " + std::to_string(version);
            return false;
        }
    }
    if (all.size() < headerEnd + 1 + kTrailerSize || all.substr(all.size() - kTrailerSize, kTrailerTag.size()) != kTrailerTag ||
        all.back() != '\n') {
        reason = "the file is truncated";
        return false;
    }
    std::string_view body = all.substr(0, all.size() - kTrailerSize);
    std::string_view stored = all.substr(all.size() - kTrailerSize + kTrailerTag.size(), 8);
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
        if (!entries.emplace(std::move(key), std::move(value)).second) {
            reason = "duplicate key in record " + std::to_string(i + 1);
            return false;
        }
    }
    if (!in.AtEnd()) {
        reason = "unexpected data after the last record";
        return false;
    }
    return true;
}

FilePreferenceStore::FilePreferenceStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

FilePreferenceStore::~FilePreferenceStore() {
    if (!dirty_) return;
    try {
        Flush();
    } catch (...) {
        Log::Error("Preferences file " + file_.string() + ": unsaved changes lost as the store closed");
    }
}

void FilePreferenceStore::Load() {
    const std::string name = file_.string();
    std::string reason;
    std::string bytes;
    int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return;  // first run: nothing saved yet
        reason = "cannot open: " + ErrnoText(errno);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            reason = "cannot stat: " + ErrnoText(errno);
        } else if (!S_ISREG(st.st_mode)) {
            reason = S_ISDIR(st.st_mode) ? "a directory is in the file's place" : "not a regular file";
        } else if (st.st_size > kMaxFileSize) {
            reason = "the file is too large (" + std::to_string(st.st_size) + " bytes)";
        } else {
            bytes.reserve(static_cast<size_t>(st.st_size));
            char buf[65536];
            for (;;) {
                ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    reason = "cannot read: " + ErrnoText(errno);
                    break;
                }
                if (n == 0) break;
                bytes.append(buf, static_cast<size_t>(n));
                if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
                    reason = "the file is too large";
                    break;
                }
            }
        }
        ::close(fd);
    }

    if (reason.empty()) {
        MemoryPreferenceStore::Entries entries;
        if (Decode(bytes, entries, reason)) {
            for (auto& [key, value] : entries) values_.Set(key, std::move(value));
            return;
        }
    }

    // Unusable: start empty, keep the bad file for whoever wants to look at it, and make
    // sure the next flush puts a good file in its place.
    Log::Error("Preferences file " + name + " is unusable (" + reason + "); starting with empty preferences");
    dirty_ = true;
    badFileInPlace_ = true;
    MoveAside();
}

bool FilePreferenceStore::MoveAside() {
    const std::string name = file_.string();
    std::filesystem::path aside;
    for (int n = 0; n < 1000; ++n) {
        aside = WithSuffix(file_, n == 0 ? ".corrupt" : ".corrupt." + std::to_string(n));
        struct stat st {};
        if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT) break;
        aside.clear();
    }
    if (aside.empty()) {
        Log::Error("Preferences file " + name + ": no free name to keep the bad file aside; it stays in place");
        return false;
    }
    if (::rename(file_.c_str(), aside.c_str()) != 0) {
        int err = errno;
        if (err == ENOENT) {  // already gone
            badFileInPlace_ = false;
            return true;
        }
        Log::Error("Preferences file " + name + ": cannot keep the bad file aside as " + aside.string() + ": " +
                   ErrnoText(err) + "; it will not be replaced until it can be");
        return false;
    }
    badFileInPlace_ = false;
    std::filesystem::path dir = file_.parent_path();
    int err = 0;
    SyncDirectory(dir.empty() ? std::filesystem::path(".") : dir, err);
    Log::Warning("Preferences file " + name + ": the bad file is kept as " + aside.string());
    return true;
}

int FilePreferenceStore::GetInt(const std::string& key, int fallback) const { return values_.GetInt(key, fallback); }

std::string FilePreferenceStore::GetString(const std::string& key, const std::string& fallback) const {
    return values_.GetString(key, fallback);
}

void FilePreferenceStore::SetInt(const std::string& key, int value) {
    if (values_.Set(key, value)) dirty_ = true;
}

void FilePreferenceStore::SetString(const std::string& key, const std::string& value) {
    if (values_.Set(key, value)) dirty_ = true;
}

bool FilePreferenceStore::HasKey(const std::string& key) const { return values_.HasKey(key); }

void FilePreferenceStore::DeleteKey(const std::string& key) {
    if (values_.Erase(key)) dirty_ = true;
}

bool FilePreferenceStore::Flush() {
    if (!dirty_) return true;
    if (badFileInPlace_ && !MoveAside()) {
        Log::Error("Preferences file " + file_.string() + ": not written, the bad file could not be kept aside");
        return false;
    }
    if (!WriteFile(Encode(values_.All()))) return false;
    dirty_ = false;
    return true;
}

bool FilePreferenceStore::WriteFile(const std::string& bytes) {
    const std::string name = file_.string();
    auto fail = [&](const std::string& what) {
        Log::Error("Preferences file " + name + ": flush failed (" + what + "); values are kept in memory");
        return false;
    };

    std::filesystem::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    std::string error;
    if (!MakeDirectories(dir, error)) return fail(error);

    // The new state goes to a temp file next to the real one; only a complete, synced file is
    // renamed over it, so a crash at any point leaves the old file or the new one.
    const std::filesystem::path temp = WithSuffix(file_, ".tmp");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("cannot create " + temp.string() + ": " + ErrnoText(errno));
    if (!WriteAll(fd, bytes)) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot write " + temp.string() + ": " + ErrnoText(err));
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return fail("cannot sync " + temp.string() + ": " + ErrnoText(err));
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot close " + temp.string() + ": " + ErrnoText(err));
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return fail("cannot rename " + temp.string() + " over the file: " + ErrnoText(err));
    }
    int err = 0;
    if (!SyncDirectory(dir, err)) return fail("cannot sync directory " + dir.string() + ": " + ErrnoText(err));
    return true;
}

}  // namespace pelmora
