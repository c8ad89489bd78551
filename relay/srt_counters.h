// The SRT view's shared side: per direction, the atomics its worker writes
// and the control thread loads and zeroes, and what the other direction's
// worker hands over: the acknowledged position and the agreed latency.
// Nothing else crosses threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "relay/srt_figures.h"
#include "relay/srt_header.h"
#include "relay/srt_recovery_histogram.h"

namespace lagwell {

struct AtomicSrtDirection {
    // Written by the worker that reads this direction (adds, and stores of
    // pending and rttUs); loaded and zeroed by the control thread.
    std::atomic<std::int64_t> data{0};
    std::atomic<std::int64_t> retransmitted{0};
    std::atomic<std::int64_t> filter{0};
    std::atomic<std::int64_t> filterDropped{0};
    std::array<std::atomic<std::int64_t>, kSrtControlTypes> control{};  // by SrtControlType
    std::atomic<std::int64_t> nakLost{0};                               // held at the largest count: AddHeld
    std::atomic<std::int64_t> nakMalformed{0};
    std::atomic<std::int64_t> nakLostDelivered{0};  // held at the largest count: AddHeld
    std::atomic<std::int64_t> dropped{0};
    std::atomic<std::int64_t> droppedAgain{0};
    std::atomic<std::int64_t> droppedControl{0};
    std::array<std::atomic<std::int64_t>, kSrtControlTypes> controlDropped{};  // by SrtControlType
    std::atomic<std::int64_t> recovered{0};
    std::atomic<std::int64_t> recoveredLate{0};
    std::atomic<std::int64_t> rebuilt{0};
    std::atomic<std::int64_t> givenUp{0};
    std::atomic<std::int64_t> pending{0};  // the drops followed now, stored after each datagram
    std::atomic<std::int64_t> unfollowed{0};
    std::atomic<std::int64_t> rttUs{-1};  // -1: no ACK with one yet
    RecoveryHistogram recovery;
    RecoveryHistogram recoveryLate;

    // The receiver's acknowledged position for this direction's data: the
    // sequence number it expects next, -1 while unknown. The ACKs travel the
    // other way, so the other direction's worker stores it and this
    // direction's worker loads it.
    std::atomic<std::int64_t> acked{-1};
    // The latency agreed for this direction's data, in ms; -1 while
    // unknown. Stored by the view that reads the handshake answer, which
    // travels either way; set afresh by each run's views, never zeroed.
    std::atomic<int> latencyMs{-1};
    // A shutdown was read in this direction: its sender ended the
    // conversation. Stored by this direction's view, set afresh by each
    // run's views, never zeroed.
    std::atomic<bool> shutdownRead{false};
};

// Adds amount (0 or more) to counter, held at the largest count instead of
// wrapping; a concurrent Zero lands before or after.
void AddHeld(std::atomic<std::int64_t>& counter, std::int64_t amount);

class SrtCounters {
public:
    AtomicSrtDirection l2r;
    AtomicSrtDirection r2l;

    // Control thread. Each figure is loaded on its own: a worker adding
    // meanwhile may show in one figure of this load and in the others only
    // at the next.
    SrtFigures Load() const;
    // Control thread; at the capture, before the workers start, it leaves
    // every figure as a new run's. Zeroing while the workers run is safe,
    // but drops followed from before may still end as recovered or given
    // up afterwards.
    void Zero();
};

}  // namespace lagwell
