#pragma once
// Texts of test cases as a failing case and the test list show them: quoted, on one line, with
// control characters and bytes that are no UTF-8 escaped, and Korean left readable. (GoogleTest's
// own printer puts a second "As Text" line under any non-ASCII text, which breaks the list that
// CTest reads the test names from.)
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::casetext {

// The length of the UTF-8 sequence of two or more bytes starting at `at`, 0 when there is none.
inline std::size_t Utf8Sequence(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
    const auto b1 = static_cast<unsigned char>(s[at + 1]);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90))
        return 0;  // overlong, surrogate or beyond U+10FFFF
    return n;
}

// A text longer than `max` bytes shows its start and its length.
inline std::string Quote(std::string_view s, std::size_t max = 80) {
    std::string out = "\"";
    std::size_t i = 0;
    for (; i < s.size() && i < max;) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        if (std::size_t n = u >= 0x80 ? Utf8Sequence(s, i) : 0) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (u < 0x20 || u >= 0x7F) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    out += hex;
                } else {
                    out += c;
                }
        }
        ++i;
    }
    out += "\"";
    if (i < s.size()) out += "... (" + std::to_string(s.size()) + " bytes)";
    return out;
}

inline std::string Quote(const std::string& s, std::size_t max = 80) { return Quote(std::string_view(s), max); }
inline std::string Quote(const char* s, std::size_t max = 80) { return Quote(std::string_view(s), max); }

inline std::string Quote(const std::optional<std::string>& s) { return s ? Quote(*s) : "none"; }

inline std::string Quote(const std::vector<std::string>& list) {
    std::string out = "{";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + Quote(list[i]);
    return out + "}";
}

}  // namespace pelmora::casetext
