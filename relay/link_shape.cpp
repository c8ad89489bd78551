#include "relay/link_shape.h"

#include <algorithm>

namespace lagwell {

LinkShape::LinkShape(std::uint64_t seed, std::uint64_t direction)
    : m_direction(direction), m_seed(seed), m_jitter(seed, direction) {}

void LinkShape::Follow(const LinkValues& values) {
    m_values = values;
    const auto seed = static_cast<std::uint64_t>(values.seed);
    if (seed == m_seed) return;
    m_seed = seed;
    m_jitter = JitterSource(seed, m_direction);
}

bool LinkShape::Drops(Passage& passage) {
    const ShapeVerdict verdict = Decide(passage.arrivalUs, passage.length, m_values);
    passage.dueUs = verdict.dueUs;
    return verdict.queueDropped;
}

void LinkShape::CountDrop(AtomicDirectionCounters& counters, int length) const {
    counters.Add(&DirectionFigures::queueDrops, 1);
    counters.Add(&DirectionFigures::queueDropBytes, length);
}

ShapeVerdict LinkShape::Decide(std::int64_t arrivalUs, int sizeBytes, const LinkValues& values) {
    const std::int64_t naturalUs = arrivalUs + static_cast<std::int64_t>(values.delayMs) * 1000 +
                                   m_jitter.NextHoldUs(values.jitterMs, values.jitterDist);
    const std::int64_t startUs = m_anyDue ? std::max(naturalUs, m_lastDueUs) : naturalUs;
    std::int64_t dueUs = startUs;
    if (values.rateKbit > 0) {
        if (startUs - naturalUs > static_cast<std::int64_t>(values.queueMs) * 1000) return {true, 0};
        // The own time in us is size*8 bits over rateKbit*1000 bits/s, times
        // 10^6; size*8*1000 is at most about 5*10^8, far inside 64 bits.
        const std::int64_t scaledBits = static_cast<std::int64_t>(std::max(sizeBytes, 0)) * 8 * 1000;
        dueUs += (scaledBits + values.rateKbit - 1) / values.rateKbit;
    }
    m_anyDue = true;
    m_lastDueUs = dueUs;
    return {false, dueUs};
}

}  // namespace lagwell
