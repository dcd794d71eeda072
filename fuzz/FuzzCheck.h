#pragma once
// What every fuzz target shares: a check that names the promise it found broken before it
// aborts (libFuzzer then keeps the input), the strict switch, and a watch on the reports a
// reader makes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/Report.h"

namespace pelmora::fuzz {

[[noreturn]] inline void Broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

#define PELMORA_FUZZ_CHECK(cond) \
    ((cond) ? static_cast<void>(0) : ::pelmora::fuzz::Broken(#cond, __FILE__, __LINE__))

// PELMORA_FUZZ_STRICT=1 also checks the promises some readers are still known to break (listed
// in fuzz/README.md); without it a target runs clean on them.
inline bool Strict() {
    static const bool strict = [] {
        const char* v = std::getenv("PELMORA_FUZZ_STRICT");
        return v && *v && std::string_view(v) != "0";
    }();
    return strict;
}

// A message about outside input (an error text, a report line) quotes it cut short: its length
// does not grow with the input's.
constexpr std::size_t kMessageMax = 1024;

// No control character: a message is one line and writes no raw bytes to a terminal.
inline bool OneLine(std::string_view s) {
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

inline bool BoundedMessage(std::string_view s) { return s.size() <= kMessageMax && OneLine(s); }

// An error text about an input: a bounded single line, however long or strange the input.
inline bool FairMessage(std::string_view s, std::size_t /*inputSize*/) { return BoundedMessage(s); }

// Reports go nowhere but to a listener that checks each is a bounded single line; call once from
// LLVMFuzzerInitialize.
inline void WatchReports() {
    Report::SetStderr(false);
    Report::AddListener([](std::string_view line) { PELMORA_FUZZ_CHECK(BoundedMessage(line)); });
}

// After each input: the lines said so far are forgotten, so the next input's reports reach the
// listener again and a long run keeps no growing set of them.
inline void ForgetReports() { Report::Reset(); }

}  // namespace pelmora::fuzz
