#pragma once
// The ranges of game points and of the counters kept with them, and the arithmetic on points that
// cannot overflow.
//
// Points and counts come back from the preference store, the cloud save and the peer, so none of
// them is trusted to lie in its range. They are clamped when read (docs/stored-data.md lists every
// stored value with its range), and every sum, difference and product on them is done in 64 bits
// and saturated, so even a value nobody clamped cannot make the arithmetic wrap.
//
// Header only: the saved-game reader uses it on its own (fuzz/run.sh builds that file alone).
#include <algorithm>
#include <cstdint>

namespace pelmora::points {

// Game points: no real game comes near it, and twice the top still fits an int.
inline constexpr int kMax = 1'000'000'000;
// Games won, lost and guarded.
inline constexpr int kMaxCount = 1'000'000'000;
// Go calls of one side in one game: at most one per turn change, and a hand holds ten cards.
inline constexpr int kMaxGo = 10;
// A settlement leaves the loser at least this many points.
inline constexpr int kLoserFloor = 10;

constexpr int Clamp(std::int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi)); }
constexpr int ClampPoints(std::int64_t v) { return Clamp(v, 0, kMax); }
constexpr int ClampCount(std::int64_t v) { return Clamp(v, 0, kMaxCount); }
constexpr int ClampGo(std::int64_t v) { return Clamp(v, 0, kMaxGo); }

// An amount of a score with its Go count, Shakes and penalties: 0 to kMax, whatever the factors
// (each is an int, so one product fits 64 bits before it is saturated).
constexpr int Plus(std::int64_t a, std::int64_t b) { return ClampPoints(a + b); }
constexpr int Times(std::int64_t a, std::int64_t b) { return ClampPoints(a * b); }

// One more (or one less) of a count, within 0..kMaxCount.
constexpr void CountUp(int& count) { count = ClampCount(std::int64_t{count} + 1); }
constexpr void CountDown(int& count) { count = ClampCount(std::int64_t{count} - 1); }

// Moves up to `amount` points from `loser` to `winner` and returns what moved. Never more than the
// winner holds, never so much that the loser falls below kLoserFloor, never more than the winner
// has room for below kMax (what the loser gives the winner receives). Both sides are first brought
// into 0..kMax; a loser at or below the floor ends at the floor.
constexpr int Transfer(int& winner, int& loser, std::int64_t amount) {
    const std::int64_t w = ClampPoints(winner);
    const std::int64_t l = ClampPoints(loser);
    const std::int64_t d = std::max<std::int64_t>(0, std::min({amount, w, l - kLoserFloor, kMax - w}));
    winner = static_cast<int>(w + d);
    loser = static_cast<int>(std::max<std::int64_t>(l - d, kLoserFloor));
    return static_cast<int>(d);
}

}  // namespace pelmora::points
