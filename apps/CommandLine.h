#pragma once
// What the two programs share of their command lines.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelmora::cli {

// A whole decimal number within [lo, hi], and nothing else.
inline bool ParseWhole(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

// A bad command line: the message, the usage, and exit code 2.
inline int Bad(const char* program, const std::string& message, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", program, message.c_str(), usage);
    return 2;
}

}  // namespace pelmora::cli
