#include "relay/stage_source.h"

namespace lagwell {

namespace {

// Direction 0 and 1 are the jitter's numbers, as they always were.
std::uint64_t SourceNumber(Direction direction, int stage) {
    return static_cast<std::uint64_t>(stage) * 2 + (direction == Direction::kL2r ? 0 : 1);
}

}  // namespace

StageSource::StageSource(Direction direction, int stage, int seed)
    : m_number(SourceNumber(direction, stage)), m_seed(seed), m_draws(static_cast<std::uint64_t>(seed), m_number) {}

void StageSource::FollowSeed(int seed) {
    if (seed == m_seed) return;
    m_seed = seed;
    m_draws = JitterSource(static_cast<std::uint64_t>(seed), m_number);
}

std::uint64_t StageSource::Below(std::uint64_t n) {
    const std::uint64_t rejectBelow = (0 - n) % n;
    std::uint64_t draw;
    do {
        draw = m_draws.Next();
    } while (draw < rejectBelow);
    return draw % n;
}

bool StageSource::Chance(int share) {
    if (share <= 0) return false;
    return Below(kWholeShare) < static_cast<std::uint64_t>(share);
}

}  // namespace lagwell
