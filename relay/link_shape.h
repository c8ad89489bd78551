// The link shape: the due-time rule of one direction. For each datagram the
// drop map kept it decides when the datagram leaves, or that the bottleneck's
// queue drops it.
//
// The rule, all times in microseconds on the clock of the arrivals:
//   natural = arrival + delayMs*1000 + extra, extra drawn from the
//             direction's jitter source in the jitter's distribution (only
//             when jitterMs > 0);
//   start   = the later of natural and the previous datagram's due time;
//   due     = start + the datagram's own time at the rate, size*8*1000 /
//             rateKbit rounded up, when there is a bottleneck (rateKbit > 0);
//             else start.
// So a datagram never leaves before its natural time, never overtakes the
// one ahead of it, and with a bottleneck leaves no sooner than the one ahead
// plus its own time at the rate. The bottleneck's queue holds queueMs: a
// datagram that would wait there longer (start - natural > queueMs*1000) is
// dropped on arrival and leaves the previous due time as it was. Without a
// bottleneck nothing is dropped here: keeping the order alone never drops.
// The wait behind earlier datagrams counts as queueing whatever its cause,
// so with a bottleneck a cut in the delay, or a jitter wider than the gaps
// between datagrams, also fills the queue.
//
// As a stage it follows the direction's values: a change of the delay,
// jitter, rate or queue applies from the next datagram; a change of the seed
// restarts the jitter's draws from the new seed at once (setting the seed in
// force changes nothing).
//
// Pure: no system calls, the time is passed in. One per direction, owned by
// the thread that reads that direction's datagrams.
#pragma once

#include <cstdint>

#include "relay/impairments.h"
#include "relay/jitter.h"
#include "relay/stage.h"

namespace lagwell {

struct ShapeVerdict {
    bool queueDropped = false;
    std::int64_t dueUs = 0;  // when not dropped: the time the datagram leaves
};

class LinkShape : public Stage {
public:
    // seed and direction go to the direction's jitter source.
    LinkShape(std::uint64_t seed, std::uint64_t direction);

    // arrivalUs: when the datagram was read, never before the previous
    // one's; sizeBytes: its UDP payload, 0..65535; values: in force when it
    // arrived, limited (delay, jitter, rate and queue are read).
    ShapeVerdict Decide(std::int64_t arrivalUs, int sizeBytes, const LinkValues& values);

    bool DecidesLoss() const override { return false; }
    void Follow(const LinkValues& values) override;
    // Decide with the values followed; the due time goes to the passage.
    bool Drops(Passage& passage) override;
    void CountDrop(AtomicDirectionCounters& counters, int length) const override;
    CaptureFate DropFate() const override { return CaptureFate::kDroppedQueue; }

private:
    const std::uint64_t m_direction;
    std::uint64_t m_seed;
    LinkValues m_values;
    JitterSource m_jitter;
    bool m_anyDue = false;         // false until the first datagram is kept
    std::int64_t m_lastDueUs = 0;  // the due time of the last one kept
};

}  // namespace lagwell
