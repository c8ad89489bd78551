// The random source of one stage of one direction: the draws of the jitter
// source (relay/jitter.h) from the direction's seed, started at a point of
// their own for each direction and stage number, so that adding a stage, or
// a stage drawing more, never changes another stage's draws. A change of
// the seed restarts the draws from the new seed; the same seed again
// changes nothing.
//
// Not thread-safe: owned by its stage.
#pragma once

#include <cstdint>

#include "relay/impairments.h"
#include "relay/jitter.h"

namespace lagwell {

class StageSource {
public:
    // stage: 1 and up, one number for each stage that draws; the jitter's
    // own draws are those of number 0.
    StageSource(Direction direction, int stage, int seed);

    void FollowSeed(int seed);
    // Uniform over 0..n-1 (n >= 1), without modulo bias.
    std::uint64_t Below(std::uint64_t n);
    // True with a share of thousandths of a percent, 0..100000; 0 never and
    // draws nothing.
    bool Chance(int share);

private:
    const std::uint64_t m_number;
    int m_seed;
    JitterSource m_draws;
};

// The whole of a share in thousandths of a percent.
inline constexpr int kWholeShare = 100000;

}  // namespace lagwell
