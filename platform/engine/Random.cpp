#include "platform/engine/Random.h"

namespace pelmora {
namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(std::uint64_t seed) {
    for (auto& s : s_) s = SplitMix(seed);
}

std::uint64_t Random::Next() {
    std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Rejection keeps every value equally likely. The limit is above UINT64_MAX - span, so a draw
    // at or below that is taken without working the limit out.
    std::uint64_t r = Next();
    if (r > UINT64_MAX - span) {
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
        while (r >= limit) r = Next();
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(r % span));
}

double Random::Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

}  // namespace pelmora
