/*
 * Copies the workers' atomics into plain figures for the control thread and sets them back to a
 * new run's start. Load and Zero pass l2r and then r2l through the same helpers, one atomic at a
 * time and without a lock, so workers can go on counting meanwhile. AddHeld is the add for counts
 * that must stop at the largest value where fetch_add would wrap.
 */
#include "relay/srt_counters.h"

#include <cstdint>

namespace lagwell {

namespace {

// The enum's value is the index, unchecked, so a type must stay below kSrtControlTypes.
std::int64_t ControlCount(const AtomicSrtDirection& counters, SrtControlType type) {
    return counters.control[static_cast<std::size_t>(type)].load();
}

std::int64_t DroppedCount(const AtomicSrtDirection& counters, SrtControlType type) {
    return counters.controlDropped[static_cast<std::size_t>(type)].load();
}

// The figures need not agree with each other: a packet counted after data is loaded but before
// dropped is loaded shows as a drop without its data packet.
SrtDirectionFigures LoadDirection(const AtomicSrtDirection& counters) {
    SrtDirectionFigures figures;
    figures.data = counters.data.load();
    figures.retransmitted = counters.retransmitted.load();
    figures.filter = counters.filter.load();
    figures.filterDropped = counters.filterDropped.load();
    figures.handshake = ControlCount(counters, SrtControlType::kHandshake);
    figures.keepalive = ControlCount(counters, SrtControlType::kKeepalive);
    figures.ack = ControlCount(counters, SrtControlType::kAck);
    figures.nak = ControlCount(counters, SrtControlType::kNak);
    figures.ackack = ControlCount(counters, SrtControlType::kAckAck);
    figures.shutdown = ControlCount(counters, SrtControlType::kShutdown);
    figures.dropreq = ControlCount(counters, SrtControlType::kDropRequest);
    figures.other = ControlCount(counters, SrtControlType::kOther);
    figures.nakLost = counters.nakLost.load();
    figures.nakMalformed = counters.nakMalformed.load();
    figures.nakLostDelivered = counters.nakLostDelivered.load();
    figures.dropped = counters.dropped.load();
    figures.droppedAgain = counters.droppedAgain.load();
    figures.droppedControl = counters.droppedControl.load();
    figures.droppedAck = DroppedCount(counters, SrtControlType::kAck);
    figures.droppedNak = DroppedCount(counters, SrtControlType::kNak);
    figures.droppedAckack = DroppedCount(counters, SrtControlType::kAckAck);
    figures.droppedKeepalive = DroppedCount(counters, SrtControlType::kKeepalive);
    figures.droppedHandshake = DroppedCount(counters, SrtControlType::kHandshake);
    figures.droppedShutdown = DroppedCount(counters, SrtControlType::kShutdown);
    // Dropped drop requests have no figure of their own here: 2 of them and 3 of kOther give 5.
    figures.droppedOther =
        DroppedCount(counters, SrtControlType::kDropRequest) + DroppedCount(counters, SrtControlType::kOther);
    figures.recovered = counters.recovered.load();
    figures.recoveredLate = counters.recoveredLate.load();
    figures.rebuilt = counters.rebuilt.load();
    figures.givenUp = counters.givenUp.load();
    figures.pending = counters.pending.load();
    figures.unfollowed = counters.unfollowed.load();
    // One summary feeds all four figures, so they are not mixed from separate calls.
    const RecoverySummary recovery = counters.recovery.Summary();
    figures.recoveryP50Ms = recovery.p50Ms;
    figures.recoveryP99Ms = recovery.p99Ms;
    figures.recoveryMaxMs = recovery.maxMs;
    figures.recoveryExact = recovery.exact;
    const RecoverySummary late = counters.recoveryLate.Summary();
    figures.recoveryLateP50Ms = late.p50Ms;
    figures.recoveryLateP99Ms = late.p99Ms;
    figures.recoveryLateMaxMs = late.maxMs;
    figures.recoveryLateExact = late.exact;
    // Read once, so the value tested is the value kept; -1 leaves the figure unset, while 0 is a
    // real latency.
    const int latencyMs = counters.latencyMs.load();
    if (latencyMs >= 0) figures.latencyMs = latencyMs;
    const std::int64_t rttUs = counters.rttUs.load();
    if (rttUs >= 0) figures.rttMs = static_cast<double>(rttUs) / 1000.0;
    return figures;
}

// Leaves latencyMs and shutdownRead alone: zeroed during a run, they would lose what a handshake
// or shutdown told, which may not be sent again.
void ZeroDirection(AtomicSrtDirection& counters) {
    counters.data.store(0);
    counters.retransmitted.store(0);
    counters.filter.store(0);
    counters.filterDropped.store(0);
    for (auto& count : counters.control) count.store(0);
    counters.nakLost.store(0);
    counters.nakMalformed.store(0);
    counters.nakLostDelivered.store(0);
    counters.dropped.store(0);
    counters.droppedAgain.store(0);
    counters.droppedControl.store(0);
    for (auto& count : counters.controlDropped) count.store(0);
    counters.recovered.store(0);
    counters.recoveredLate.store(0);
    counters.rebuilt.store(0);
    counters.givenUp.store(0);
    // During a run this lasts only until the view next stores its number of open drops.
    counters.pending.store(0);
    counters.unfollowed.store(0);
    // Not 0, which LoadDirection would show as a measured round trip of 0 ms.
    counters.rttUs.store(-1);
    counters.recovery.Zero();
    counters.recoveryLate.Zero();
    // The view skips a negative position, so one left from an earlier run releases no drops.
    counters.acked.store(-1);
}

}  // namespace

void AddHeld(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    std::int64_t now = counter.load(std::memory_order_relaxed);
    std::int64_t sum = 0;
    // A failed exchange puts the counter's current value in now, so the sum is worked out again
    // and no other thread's add is lost.
    do {
        // On overflow the builtin leaves the wrapped sum, replaced here: INT64_MAX - 2 plus 5
        // gives INT64_MAX.
        if (__builtin_add_overflow(now, amount, &sum)) sum = INT64_MAX;
    } while (!counter.compare_exchange_weak(now, sum, std::memory_order_relaxed));
}

SrtFigures SrtCounters::Load() const {
    SrtFigures figures;
    figures.l2r = LoadDirection(l2r);
    figures.r2l = LoadDirection(r2l);
    return figures;
}

void SrtCounters::Zero() {
    ZeroDirection(l2r);
    ZeroDirection(r2l);
}

}  // namespace lagwell
