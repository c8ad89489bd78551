// The traffic counters: lock-free atomics that the workers add to and the
// control thread reads and zeroes.
#pragma once

#include <atomic>
#include <cstdint>

#include "relay/figures.h"

namespace lagwell {

struct AtomicDirectionCounters {
    std::atomic<std::int64_t> rdBytes{0};
    std::atomic<std::int64_t> wrBytes{0};
    std::atomic<std::int64_t> rdPacks{0};
    std::atomic<std::int64_t> wrPacks{0};
    std::atomic<std::int64_t> queueDrops{0};
    std::atomic<std::int64_t> queueDropBytes{0};
    std::atomic<std::int64_t> mapDrops{0};
};

class TrafficCounters {
public:
    AtomicDirectionCounters l2r;
    AtomicDirectionCounters r2l;

    TrafficFigures Load() const;
    void Zero();
};

}  // namespace lagwell
