#pragma once
// The files the simulator reads and writes as a user names them on its command line: an input
// file is read with a size cap (a device or a FIFO that never ends costs at most the cap), and an
// output file remembers why its first write failed, so a full disk is told with its reason.
#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace pelmora {

// Scripts and the like are a few kilobytes; anything above this is not one.
constexpr std::size_t kMaxInputFileBytes = std::size_t{1} << 20;  // 1 MiB

// Reads at most `cap` bytes of `path` into `bytes` (reading one more to tell that the file is
// longer). False, with `why` in a few words ("is a directory", "is larger than 1 MiB", "cannot
// be read: <reason>"), when the file is not usable.
bool ReadInputFile(const std::string& path, std::string& bytes, std::string& why,
                   std::size_t cap = kMaxInputFileBytes);

// Whether `path` can hold the simulator's data: a directory, or nothing yet (made when the first
// file is written there). False with `why` ("is not a directory", "cannot be used: <reason>").
bool UsableDirectory(const std::string& path, std::string& why);

// A file written through a stream; every failed write (and the last flush, the sync and the
// close) is noticed and its reason kept.
class OutputFile {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or truncates `path`. False with the reason (strerror) in `why`.
    bool Open(const std::string& path, std::string& why);
    bool IsOpen() const { return fd_ >= 0; }
    std::ostream& Stream() { return stream_; }
    // Writes out what is buffered; false when a write so far failed.
    bool Flush();
    // Flushes, syncs a regular file and closes it; false when anything written was lost.
    bool Close();
    // Why the first write failed; empty while none did.
    const std::string& Error() const { return error_; }

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(OutputFile& owner);
        bool Drain();

    protected:
        int_type overflow(int_type c) override;
        int sync() override;

    private:
        OutputFile& owner_;
        char bytes_[64 * 1024];
    };

    void Fail(int err);

    int fd_ = -1;
    bool regular_ = false;
    std::string error_;
    Buffer buffer_;
    std::ostream stream_;
};

}  // namespace pelmora
