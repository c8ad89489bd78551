// The traffic counters: lock-free atomics that the workers add to and the
// control thread reads and zeroes, one for each field of kTrafficFields.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "relay/figures.h"

namespace lagwell {

class AtomicDirectionCounters {
public:
    // Any thread.
    void Add(std::int64_t DirectionFigures::*member, std::int64_t amount) {
        m_values[FieldIndex(member)].fetch_add(amount, std::memory_order_relaxed);
    }
    // Each counter is read on its own: a worker adding meanwhile may show in
    // one figure of this load and in the others only at the next.
    DirectionFigures Load() const;
    void Zero();

private:
    std::array<std::atomic<std::int64_t>, kTrafficFields.size()> m_values{};
};

class TrafficCounters {
public:
    AtomicDirectionCounters l2r;
    AtomicDirectionCounters r2l;

    TrafficFigures Load() const { return {l2r.Load(), r2l.Load()}; }
    void Zero() {
        l2r.Zero();
        r2l.Zero();
    }
};

}  // namespace lagwell
