// libFuzzer target for the preferences file's reader (FilePreferenceStore::Decode). Random bytes
// almost never carry a right CRC-32, so the first byte of the input chooses what the rest is:
//   0  the whole file, as it stands;
//   1  the records: the file is the header, these bytes and a trailer whose checksum is right,
//      so the record reader itself is reached;
//   2  a set of entries, which Encode writes and Decode must read back.
// Promises: a file Decode takes starts with the header and ends with the checksum trailer; what it
// read, encoded again, is taken again with the same entries and is as long as the file but for a
// byte per zero written "-0" (nothing after the last record was taken); a cut or a changed
// checksum of a file it took is refused; a refusal says a short one-line reason.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/prefs/FilePreferenceStore.h"

namespace {

using pelmora::FilePreferenceStore;
using Entries = pelmora::MemoryPreferenceStore::Entries;

constexpr std::string_view kHeader = "PELMORA-PREFS 1\n";

std::string Hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
    return std::string(buf, 8);
}

// The header, the body and the trailer with the CRC-32 of every byte before it.
std::string Sealed(std::string_view body) {
    std::string file(kHeader);
    file += body;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size()));
    file += "END " + Hex8(static_cast<std::uint32_t>(crc)) + "\n";
    return file;
}

bool HasTrailer(std::string_view file) {
    if (file.size() < 13 || file.substr(file.size() - 13, 4) != "END " || file.back() != '\n') return false;
    for (char c : file.substr(file.size() - 9, 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void CheckRefusal(bool ok, const std::string& reason) {
    PELMORA_FUZZ_CHECK(!ok);
    PELMORA_FUZZ_CHECK(!reason.empty() && reason.size() <= 200 && pelmora::fuzz::OneLine(reason));
}

// Decodes `file` and checks what the reader promises of the result; `cut` picks where a copy of
// a file it took is cut short.
void CheckDecode(const std::string& file, std::size_t cut) {
    Entries entries;
    std::string reason;
    const bool ok = FilePreferenceStore::Decode(file, entries, reason);
    if (!ok) {
        CheckRefusal(ok, reason);
        return;
    }
    PELMORA_FUZZ_CHECK(file.rfind("PELMORA-PREFS ", 0) == 0);
    PELMORA_FUZZ_CHECK(HasTrailer(file));

    // Encode writes what was read in key order, each int in its shortest form; the file taken
    // can only differ by its order and by a "-0" for a 0, so it is no shorter and longer by at
    // most a byte for each 0 (nothing is taken after the last record).
    const std::string again = FilePreferenceStore::Encode(entries);
    std::size_t zeros = 0;
    for (const auto& [key, value] : entries) zeros += value == pelmora::MemoryPreferenceStore::Value(0) ? 1 : 0;
    PELMORA_FUZZ_CHECK(file.size() >= again.size() && file.size() - again.size() <= zeros);
    Entries back;
    std::string reason2;
    PELMORA_FUZZ_CHECK(FilePreferenceStore::Decode(again, back, reason2) && back == entries);

    // A damaged copy is noticed: cut short anywhere, or with a checksum digit changed.
    Entries damaged;
    std::string why;
    const std::string shorter = file.substr(0, cut % file.size());
    CheckRefusal(FilePreferenceStore::Decode(shorter, damaged, why), why);
    std::string flipped = file;
    char& digit = flipped[flipped.size() - 2];
    digit = digit == '0' ? '1' : '0';
    why.clear();
    CheckRefusal(FilePreferenceStore::Decode(flipped, damaged, why), why);
}

// Entries from bytes: per entry a byte (type in bit 0, key length in the rest), the key, then an
// int of 4 bytes or a text length byte and the text.
Entries EntriesFrom(std::string_view in) {
    Entries out;
    std::size_t i = 0;
    auto take = [&](std::size_t n) {
        std::string_view s = in.substr(std::min(i, in.size()), n);
        i += n;
        return std::string(s);
    };
    while (i < in.size()) {
        auto head = static_cast<unsigned char>(in[i++]);
        std::string key = take(head >> 1);
        if (head & 1) {
            std::string b = take(4);
            b.resize(4, '\0');
            std::uint32_t u = 0;
            for (char c : b) u = (u << 8) | static_cast<unsigned char>(c);
            out[key] = static_cast<int>(u);
        } else {
            std::size_t n = i < in.size() ? static_cast<unsigned char>(in[i]) : 0;
            ++i;
            out[key] = take(n);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = size > 1 ? data[1] * 131u + size : size;
    switch (data[0] % 3) {
        case 0: CheckDecode(std::string(rest), cut); break;
        case 1: CheckDecode(Sealed(rest), cut); break;
        case 2: {
            const Entries entries = EntriesFrom(rest);
            const std::string file = FilePreferenceStore::Encode(entries);
            PELMORA_FUZZ_CHECK(file.rfind(kHeader, 0) == 0 && HasTrailer(file));
            // The trailer's checksum covers everything before it.
            PELMORA_FUZZ_CHECK(Sealed(std::string_view(file).substr(kHeader.size(), file.size() - 13 - kHeader.size())) ==
                               file);
            Entries back;
            std::string reason;
            PELMORA_FUZZ_CHECK(FilePreferenceStore::Decode(file, back, reason) && back == entries);
            CheckDecode(file, cut);
            break;
        }
    }
    pelmora::fuzz::ForgetReports();
    return 0;
}
