/*
 * Writes a player's statistics as one comma-separated line and turns such a line back into
 * statistics in two steps. ReadPayload decides whose text it is and which numbers parse, and
 * touches no statistics; ApplyReading then clamps those numbers and stores them. ParseInt32 is the
 * strict number test that both ways of reading share. PayloadForLog stands apart from this and
 * only makes a text printable.
 */
#include "services/SavedPayload.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "flow/Points.h"

namespace pelmora {

namespace {
constexpr int kNewPlayerPoints = 100;
constexpr int kAdRewardPoints = 300;

// The fields of a payload, in order; an empty text is one empty field.
std::vector<std::string_view> Fields(std::string_view text) {
    // The pieces are views into the caller's text and are valid only as long as it is.
    // Neighbouring commas give an empty field, and a trailing comma gives an empty last one.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// Length in bytes of the UTF-8 sequence starting at s[i], or 0 when it is not valid UTF-8.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // The top bits of the first byte give the length; a continuation byte (0x80..0xBF) or 0xF8 and
    // above cannot start a sequence and gives 0.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, so it is refused as
    // overlong.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;  // overlong, out of range, surrogate
    return len;
}
}  // namespace

std::string BuildPayload(std::string_view playerId, const PlayerStats& s) {
    std::string out(playerId);
    for (int v : {s.GameTotal, s.GameWin, s.GameLose, s.GamePoint}) {
        out += ',';
        out += std::to_string(v);
    }
    return out;
}

std::optional<int> ParseInt32(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    // Ten digits are at most 9999999999, so the 64-bit sum below cannot overflow. "2147483648"
    // passes here and is refused by the range check.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // The sign is applied before the range check, so -2147483648 is accepted although its digits
    // alone would be too large.
    if (negative) value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

PayloadReading ReadPayload(std::span<const std::uint8_t> bytes, std::string_view playerId) {
    return ReadPayload(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), playerId);
}

PayloadReading ReadPayload(std::string_view text, std::string_view playerId) {
    PayloadReading r;
    // No text keeps the default outcome, Empty, whichever player is asked for.
    if (text.empty()) return r;

    // A well-formed payload: the owner is everything before the last four fields, which are numbers.
    std::vector<std::string_view> fields = Fields(text);
    if (fields.size() >= 5) {
        std::array<std::optional<int>, 4> tail;
        for (std::size_t k = 0; k < 4; ++k) tail[k] = ParseInt32(fields[fields.size() - 4 + k]);
        // All four must parse before the tail may decide the owner. "player1,1,2,3,4,x" fails here
        // on the x and is read from the front instead, which still yields 1, 2, 3, 4.
        if (std::all_of(tail.begin(), tail.end(), [](const auto& v) { return v.has_value(); })) {
            // Each tail field counts one byte more for the comma before it. In "a,b,12,7,5,340"
            // the tail takes 3 + 2 + 2 + 4 = 11 of the 14 bytes, which leaves "a,b" as the owner.
            std::size_t tailBytes = 0;
            for (std::size_t k = fields.size() - 4; k < fields.size(); ++k) tailBytes += fields[k].size() + 1;
            std::string_view owner = text.substr(0, text.size() - tailBytes);
            if (owner != playerId) {
                r.outcome = PayloadOutcome::Foreign;
                return r;
            }
            for (std::size_t k = 0; k < 4; ++k) r.values[k] = *tail[k];
            r.parsed = 4;
            r.outcome = PayloadOutcome::Complete;
            return r;
        }
    }

    // Not well-formed. It is the player's only when it begins with the player's own id as a whole
    // field; the fields after it are read in order until one is missing or not a number.
    std::string_view rest;
    // The id has to end at the end of the text or at a comma; without that test "player12,3" would
    // pass as a save of "player1".
    if (text == playerId) {
        rest = {};
    } else if (text.size() > playerId.size() && text.substr(0, playerId.size()) == playerId &&
               text[playerId.size()] == ',') {
        rest = text.substr(playerId.size() + 1);
    } else {
        r.outcome = PayloadOutcome::Foreign;
        return r;
    }
    std::vector<std::string_view> numbers;
    if (text != playerId) numbers = Fields(rest);
    for (std::size_t k = 0; k < 4; ++k) {
        // A field that is absent and one that is not a number end the reading alike; the values
        // before it stay valid and are counted in parsed.
        std::optional<int> v = k < numbers.size() ? ParseInt32(numbers[k]) : std::nullopt;
        if (!v) {
            r.outcome = PayloadOutcome::Malformed;
            return r;
        }
        r.values[k] = *v;
        r.parsed = static_cast<int>(k) + 1;
    }
    // Four numbers and more fields after them: the reader takes the four and leaves the rest.
    r.outcome = PayloadOutcome::Complete;
    return r;
}

bool ApplyReading(const PayloadReading& reading, PlayerStats& stats, bool adReward,
                  const std::function<void(std::string_view)>& warn) {
    switch (reading.outcome) {
        case PayloadOutcome::Empty:
            // A new player's start values replace whatever the statistics held. An ad reward is
            // not spent here, since the result is false.
            stats = {0, 0, 0, kNewPlayerPoints};
            return false;
        case PayloadOutcome::Foreign:
            return false;
        case PayloadOutcome::Malformed:
        case PayloadOutcome::Complete: {
            struct Field {
                const char* name;
                int* value;
                int max;
            };
            // The entries point into stats and stand in the order of reading.values, so index k
            // means the same field in both.
            const Field fields[] = {{"GameTotal", &stats.GameTotal, points::kMaxCount},
                                    {"GameWin", &stats.GameWin, points::kMaxCount},
                                    {"GameLose", &stats.GameLose, points::kMaxCount},
                                    {"GamePoint", &stats.GamePoint, points::kMax}};
            for (int k = 0; k < reading.parsed && k < 4; ++k) {
                const Field& f = fields[k];
                const int stored = reading.values[static_cast<std::size_t>(k)];
                *f.value = points::Clamp(stored, 0, f.max);
                if (*f.value != stored && warn)
                    warn("ScoreData " + std::string(f.name) + " " + std::to_string(stored) + " is outside 0.." +
                         std::to_string(f.max) + ", read as " + std::to_string(*f.value));
            }
            // Leaves before the minimum is applied: "player1,12,7" stores the total and the wins,
            // keeps the old losses and points, and spends no reward.
            if (reading.outcome == PayloadOutcome::Malformed) return false;
            // The reward is a floor and not an addition: 250 points become 300, while 340 stay
            // 340. It counts as used in both cases.
            stats.GamePoint = std::max(stats.GamePoint, adReward ? kAdRewardPoints : kNewPlayerPoints);
            return adReward;
        }
    }
    return false;
}

std::string PayloadForLog(std::string_view text, std::size_t maxBytes) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        // Tested before a character is added, so a sequence is never split; the last one may carry
        // the text up to three bytes past maxBytes, before the dots.
        if (out.size() >= maxBytes) {
            out += "...";
            break;
        }
        std::size_t len = Utf8Length(text, i);
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Only one byte is skipped, so a broken sequence shows one "?" per bad byte and reading
        // picks up again at the next valid character.
        if (len == 0 || (len == 1 && (c < 0x20 || c == 0x7F))) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

}  // namespace pelmora
