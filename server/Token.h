#pragma once
// Session tokens: 128 bits from the system's random source, written as 32 lowercase hex digits.
// A token is the only way back into a held seat, so it is compared in constant time and never
// written to a log.
#include <string>
#include <string_view>

namespace pelmora::server {

// A fresh token. Throws std::system_error when the system's random source cannot be read.
std::string NewToken();

// Whether `a` equals `b`; the time taken depends only on the lengths, never on where they differ.
bool TokensEqual(std::string_view a, std::string_view b);

}  // namespace pelmora::server
