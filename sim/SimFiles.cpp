/*
 * Reads whole files into memory up to a cap, and writes files through a stream whose errors are
 * kept. Text written to the stream gathers in Buffer, and Drain empties it to the descriptor when
 * it is full, flushed or closed. The first failure goes to OutputFile's error_, and after it
 * nothing more is written until Open starts afresh. Reasons for a failure come back as short
 * phrases without the path.
 */
#include "sim/SimFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pelmora {

namespace {

// Uses the largest unit that divides evenly: 2097152 gives 2 MiB, 3072 gives 3 KiB, and 1536 stays
// 1536 bytes.
std::string SizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

bool ReadInputFile(const std::string& path, std::string& bytes, std::string& why, std::size_t cap) {
    bytes.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // A directory opens for reading without an error, so it is turned away here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        why = "is a directory";
        return false;
    }
    // One byte more than the cap tells a file that is too long from one that is just long enough.
    bytes.resize(cap + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept aside because close may change errno.
            int err = errno;
            ::close(fd);
            bytes.clear();
            why = std::string("cannot be read: ") + std::strerror(err);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > cap) {
        bytes.clear();
        why = "is larger than " + SizeText(cap);
        return false;
    }
    bytes.resize(got);
    return true;
}

bool UsableDirectory(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A path that does not exist counts as usable; nothing is created here.
        if (errno == ENOENT) return true;
        why = std::string("cannot be used: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "is not a directory";
        return false;
    }
    return true;
}

OutputFile::Buffer::Buffer(OutputFile& owner) : owner_(owner) { setp(bytes_, bytes_ + sizeof bytes_); }

bool OutputFile::Buffer::Drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    bool ok = owner_.error_.empty() && (left == 0 || owner_.fd_ >= 0);
    while (ok && left > 0) {
        ssize_t n = ::write(owner_.fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            owner_.Fail(errno);
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // What could not be written is dropped: the stream is failed from here on.
    setp(bytes_, bytes_ + sizeof bytes_);
    return ok;
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
    // The character is stored after the draining, when the buffer has room for it; eof asks for
    // the draining alone.
    if (!Drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int OutputFile::Buffer::sync() { return Drain() ? 0 : -1; }

OutputFile::OutputFile() : buffer_(*this), stream_(&buffer_) {}

OutputFile::~OutputFile() { Close(); }

void OutputFile::Fail(int err) {
    // The first error is kept, as later ones may only follow from it.
    if (error_.empty()) error_ = std::strerror(err);
}

bool OutputFile::Open(const std::string& path, std::string& why) {
    Close();
    error_.clear();
    // A failed state left on the stream by an earlier file would refuse writes to the new one.
    stream_.clear();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    return true;
}

bool OutputFile::Flush() {
    stream_.flush();
    return error_.empty() && stream_.good();
}

bool OutputFile::Close() {
    // A second Close only repeats the verdict of the first.
    if (fd_ < 0) return error_.empty();
    Flush();
    // A disk that fills up may only say so when the written pages go out.
    if (regular_ && error_.empty() && ::fsync(fd_) != 0 && errno != EINVAL) Fail(errno);
    // On Linux an interrupted close has still released the descriptor, so it is neither tried
    // again nor counted as an error.
    if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
    fd_ = -1;
    return error_.empty();
}

}  // namespace pelmora
