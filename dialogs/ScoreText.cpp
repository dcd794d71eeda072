/*
 * Reads a multi-line score text back into numbers and flags, and computes the amount a Go line
 * stands for. ReadScoreText splits the text into lines and lets each one update a single
 * ScoreReading, so later lines override the running amount of earlier ones. LaterFactor then
 * compares that final amount with the one on the Go line.
 */
#include "dialogs/ScoreText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace pelmora {
namespace {

// The first whole number at or after `from` in the line; `ok` false when there is none.
int NumberAfter(std::string_view line, std::size_t from, bool& ok) {
    // A minus sign counts as the start of a number, so "- 5" fails instead of reading 5; a value
    // too large for int fails too.
    std::size_t i = line.find_first_of("0123456789-", from);
    ok = false;
    if (i == std::string_view::npos) return 0;
    int v = 0;
    auto r = std::from_chars(line.data() + i, line.data() + line.size(), v);
    ok = r.ec == std::errc();
    return ok ? v : 0;
}

// The factor of a " (xN)" mark in the line, 1 when there is none.
int TimesMark(std::string_view line) {
    std::size_t i = line.find("(x");
    if (i == std::string_view::npos) return 1;
    bool ok = false;
    int v = NumberAfter(line, i + 2, ok);
    return ok && v >= 1 ? v : 1;
}

// The pieces are views into the text, which must outlive them. A final newline adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t n = text.find('\n');
        out.push_back(text.substr(0, n));
        if (n == std::string_view::npos) break;
        text.remove_prefix(n + 1);
    }
    return out;
}

}  // namespace

// Whole-number ratio: goAmount 20 and amount 80 give 4. The early return avoids dividing by zero.
int ScoreReading::LaterFactor() const {
    if (goAmount <= 0) return std::max(1, shakeFactor);
    return std::max(1, amount / goAmount);
}

ScoreReading ReadScoreText(std::string_view text) {
    ScoreReading r;
    bool ok = false;
    bool sawGo = false;
    for (std::string_view line : Lines(text)) {
        if (std::size_t at = line.find("Score = "); at != std::string_view::npos) {
            r.score = NumberAfter(line, at + 8, ok);
            r.valid = ok;
            // Starting values for a text with no further lines; a Score line after the others
            // would overwrite their amounts.
            r.goAmount = r.amount = r.score;
        } else if (std::size_t g = line.find(" Go = "); g != std::string_view::npos && !sawGo) {
            // Only the first Go line counts.
            sawGo = true;
            r.go = NumberAfter(line, 0, ok);
            r.goAmount = NumberAfter(line, g + 6, ok);
            r.goFactor = TimesMark(line.substr(g));
            r.amount = r.goAmount;
        } else if (std::size_t s = line.find("Shake = "); s != std::string_view::npos) {
            r.shakeFactor = TimesMark(line);
            r.amount = NumberAfter(line, s + 8, ok);
        } else if (std::size_t p = line.find("GPoint = "); p != std::string_view::npos) {
            r.amount = NumberAfter(line, p + 9, ok);
            r.light = line.find("(Light)") != std::string_view::npos;
            r.fool = line.find("(Fool)") != std::string_view::npos;
            r.skin = line.find("(Skin)") != std::string_view::npos;
            r.opponentGo = line.find("(uGo)") != std::string_view::npos;
            r.threeBucks = line.find("3 Buck") != std::string_view::npos;
        }
    }
    return r;
}

// Each Go adds one point, and from the third on the sum doubles per Go: score 7 with 3 Go gives (7
// + 3) * 2 = 20, with 4 Go 44. The 64-bit sum and capped shift prevent overflow before the final
// limit.
int GoLineAmount(int score, int go) {
    std::int64_t a = score;
    if (go >= 1) a += go;
    if (go >= 3) a <<= std::min(go - 2, 20);
    return static_cast<int>(std::min<std::int64_t>(a, 1'000'000'000));
}

}  // namespace pelmora
