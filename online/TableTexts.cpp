/*
 * Writes and reads the colon-separated texts that GameManager::GameStat exchanges. Writing puts a
 * colon after each number, so a marker can be appended as a fifth part and a deal order after
 * that. Reading splits off those five parts, converts the first four to numbers and passes the
 * remainder to the deal reader only when the marker is "+". Malformed input is reported through
 * empty optionals or a false flag, and the caller decides what to do.
 */
#include "online/TableTexts.h"

#include <cstdint>

#include "flow/Points.h"
#include "table/Catalogue.h"

namespace pelmora {

std::string StatsText(const PeerStats& s) {
    return std::to_string(s.points) + ":" + std::to_string(s.total) + ":" + std::to_string(s.wins) + ":" +
           std::to_string(s.losses) + ":";
}

std::string DealText(const std::vector<int>& table) {
    std::string text;
    for (int id : table) text += std::to_string(id) + ":";
    return text;
}

std::optional<std::vector<int>> ReadDealText(std::string_view text) {
    std::vector<int> ids;
    bool seen[kDealtCards] = {};
    std::size_t at = 0;
    while (ids.size() < static_cast<std::size_t>(kDealtCards)) {
        std::size_t colon = text.find(':', at);
        if (colon == std::string_view::npos) return std::nullopt;
        // At most two characters are accepted, so the value built below cannot exceed 99.
        std::string_view part = text.substr(at, colon - at);
        // Only the plain writing: a peer that writes 0 as 00 sends no deal order of ours.
        if (part.empty() || part.size() > 2 || (part.size() == 2 && part.front() == '0')) return std::nullopt;
        int v = 0;
        for (char ch : part) {
            if (ch < '0' || ch > '9') return std::nullopt;
            v = v * 10 + (ch - '0');
        }
        // The range test must come first, since v indexes seen. Fifty distinct ids below 50 mean
        // that each one occurs exactly once.
        if (v >= kDealtCards || seen[v]) return std::nullopt;
        seen[v] = true;
        ids.push_back(v);
        at = colon + 1;
    }
    if (at != text.size()) return std::nullopt;
    return ids;
}

namespace {
// A whole number with an optional sign; its size saturates far beyond every stored range.
std::optional<std::int64_t> ReadNumber(std::string_view part) {
    bool negative = !part.empty() && part.front() == '-';
    if (negative) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
    std::int64_t v = 0;
    for (char ch : part) {
        if (ch < '0' || ch > '9') return std::nullopt;
        // Digits past the ceiling are still checked but no longer added. The last step starts
        // below 2^40, so the result stays near 1.1e13 at most and cannot overflow.
        if (v < kCeiling) v = v * 10 + (ch - '0');
    }
    return negative ? -v : v;
}
}  // namespace

StatsReading ReadStatsText(std::string_view text) {
    StatsReading r;
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    // The first five parts; the rest is the deal order.
    while (parts.size() < 5) {
        std::size_t colon = text.find(':', at);
        if (colon == std::string_view::npos) {
            parts.push_back(text.substr(at));
            // One past the end means that no colon followed this part. The test before
            // ReadDealText relies on it, because substr would throw from there.
            at = text.size() + 1;
            break;
        }
        parts.push_back(text.substr(at, colon - at));
        at = colon + 1;
    }
    // Parts are one more than colons: "120:7:4:3:" has five, the last one empty.
    r.fields = 1;
    for (char ch : text) r.fields += ch == ':';
    std::optional<std::int64_t> n[4];
    r.numbers = parts.size() >= 4;
    for (std::size_t i = 0; i < 4 && r.numbers; ++i) {
        n[i] = ReadNumber(parts[i]);
        r.numbers = n[i].has_value();
    }
    // The statistics are filled from all four numbers or stay at zero.
    if (r.numbers) {
        r.stats.points = points::ClampPoints(*n[0]);
        r.stats.total = points::ClampCount(*n[1]);
        r.stats.wins = points::ClampCount(*n[2]);
        r.stats.losses = points::ClampCount(*n[3]);
    }
    if (parts.size() >= 5) r.marker = std::string(parts[4]);
    if (r.marker == "+" && at <= text.size()) r.deal = ReadDealText(text.substr(at));
    return r;
}

}  // namespace pelmora
