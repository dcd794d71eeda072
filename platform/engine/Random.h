#pragma once
// The one seedable random source of the engine. Every shuffle and coin throw draws from it,
// so a seed fixes a whole run. The generator (xoshiro256**) and the unbiased range reduction are
// our own, so a seed gives the same sequence on every compiler.
#include <cstdint>

namespace pelmora {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) { Seed(seed); }
    void Seed(std::uint64_t seed);
    std::uint64_t Next();
    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    // Uniform in [0, 1).
    double Unit();

private:
    std::uint64_t s_[4];
};

}  // namespace pelmora
