// libFuzzer target for the saved-game payload reader. The input is split into a player name (its
// length is the first byte) and the payload bytes. Besides not crashing (the sanitizers watch
// memory and undefined behaviour), every reading must keep the reader's promises; a broken one
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "services/SavedPayload.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool PrintableUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pelmora::fuzz::WatchReports();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelmora;
    if (size == 0) return 0;
    std::size_t nameLen = std::min<std::size_t>(data[0], size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), nameLen);
    std::span<const std::uint8_t> payload(data + 1 + nameLen, size - 1 - nameLen);
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());

    PayloadReading r = ReadPayload(payload, name);
    Check(r.parsed >= 0 && r.parsed <= 4);
    switch (r.outcome) {
        case PayloadOutcome::Empty: Check(payload.empty()); break;
        case PayloadOutcome::Foreign: Check(!payload.empty() && r.parsed == 0); break;
        case PayloadOutcome::Complete: Check(r.parsed == 4); break;
        case PayloadOutcome::Malformed: Check(r.parsed < 4); break;
    }
    if (r.outcome != PayloadOutcome::Empty && r.outcome != PayloadOutcome::Foreign) {
        // The player's own: the text starts with the name as a whole field.
        Check(text.substr(0, name.size()) == name);
        Check(text.size() == name.size() || text[name.size()] == ',');
    }

    // Applying a reading changes only what the reading says.
    const PlayerStats before{11, 22, 33, 44};
    for (bool ad : {false, true}) {
        PlayerStats s = before;
        bool used = ApplyReading(r, s, ad);
        Check(used == (ad && r.outcome == PayloadOutcome::Complete));
        if (r.outcome == PayloadOutcome::Foreign) Check(s == before);
        if (r.outcome == PayloadOutcome::Complete) Check(s.GamePoint >= (ad ? 300 : 100));
        if (r.outcome == PayloadOutcome::Malformed && r.parsed == 0) Check(s == before);
    }

    // What this reader makes of its own writing: the same name, the same numbers.
    if (r.outcome == PayloadOutcome::Complete) {
        PlayerStats s{r.values[0], r.values[1], r.values[2], r.values[3]};
        PayloadReading back = ReadPayload(BuildPayload(name, s), name);
        Check(back.outcome == PayloadOutcome::Complete && back.values == r.values);
    }
    {
        PlayerStats s{static_cast<int>(size), -static_cast<int>(nameLen), 0, 340};
        std::string own = BuildPayload(name, s);
        PayloadReading back = ReadPayload(own, name);
        Check(back.outcome == PayloadOutcome::Complete);
        Check(back.values[0] == s.GameTotal && back.values[1] == s.GameWin && back.values[3] == 340);
        // A longer name never takes this save.
        Check(ReadPayload(own, name + ",").outcome == PayloadOutcome::Foreign);
    }

    // Numbers read back as they print.
    if (std::optional<int> v = ParseInt32(text)) Check(ParseInt32(std::to_string(*v)) == v);

    // The log form is printable UTF-8 of bounded length.
    std::string shown = PayloadForLog(text, 64);
    Check(PrintableUtf8(shown));
    Check(shown.size() <= 64 + 4 + 3);
    pelmora::fuzz::ForgetReports();
    return 0;
}
