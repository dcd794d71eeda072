/*
 * Turns level numbers and text from outside into readable strings.
 */
#include "online/OnlineTypes.h"

namespace pelmora {

std::string LevelName(int level) {
    switch (level) {
        case 0: return "Beginner";
        case 1: return "Regular";
        case 2: return "Pro";
        case 3: return "Sharper";
        default: return std::to_string(level);
    }
}

std::string LogText(std::string_view text, std::size_t max) {
    std::string out;
    std::size_t n = text.size();
    bool cut = n > max;
    if (cut) {
        // max counts bytes, and the dots come on top. With max 4, "abcéd" has its é in bytes 3 and
        // 4, so n steps back to 3 and the result is "abc...".
        n = max;
        // Back to the start of a character.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    out.reserve(n + 3);
    for (std::size_t i = 0; i < n; ++i) {
        auto u = static_cast<unsigned char>(text[i]);
        out += u < 0x20 || u == 0x7F ? '?' : text[i];
    }
    if (cut) out += "...";
    return out;
}

}  // namespace pelmora
