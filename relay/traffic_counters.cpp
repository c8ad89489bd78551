#include "relay/traffic_counters.h"

namespace lagwell {

DirectionFigures AtomicDirectionCounters::Load() const {
    DirectionFigures figures;
    for (std::size_t i = 0; i < kTrafficFields.size(); ++i) {
        figures.*kTrafficFields[i].member = m_values[i].load(std::memory_order_relaxed);
    }
    return figures;
}

void AtomicDirectionCounters::Zero() {
    for (auto& value : m_values) value.store(0, std::memory_order_relaxed);
}

DirectionFigures Difference(const DirectionFigures& later, const DirectionFigures& earlier) {
    DirectionFigures figures;
    for (const TrafficField& field : kTrafficFields) {
        figures.*field.member = later.*field.member - earlier.*field.member;
    }
    return figures;
}

}  // namespace lagwell
