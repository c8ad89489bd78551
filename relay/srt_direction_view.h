// The SRT view of one direction: what its worker reads, counted by kind,
// and Lagwell's own drops of data packets, each followed from its first
// drop until a copy of the same sequence number leaves Lagwell towards the
// receiver (recovered, or recovered late when it left after the packet's
// deadline: relay/srt_deadline_clock.h) or the receiver acknowledges past
// it without one (rebuilt from the packet filter's packets, or given up).
// Filter packets are counted apart, never as data or as a copy.
//
// What the peers send is not trusted to keep SRT's rules: an ACK of numbers
// never sent, or far behind them, moves nothing; data numbers that jump far
// (kSrtFarJump) start the following afresh, the drops followed until then
// counted as not followed.
//
// Threads. The view belongs to the worker that reads and sends this
// direction's datagrams: Feed, ApplyAcks and Departed run on that thread
// only, with no lock. Feed tells its worker which relayed datagram is a copy
// the view waits for; the worker marks it, and having sent it calls
// Departed. Besides, the view shares
// only atomics: its own direction's counters (it adds, the control thread
// loads), the acknowledged position and the latency of its own data (the
// other direction's view may store them), and those of the other
// direction's data, which it stores from the ACKs and handshakes it reads.
// Both AtomicSrtDirection outlive the view.
//
// Memory is fixed once constructed; nothing here allocates after.
#pragma once

#include <cstdint>
#include <optional>

#include "relay/srt_counters.h"
#include "relay/srt_deadline_clock.h"
#include "relay/srt_followed_drops.h"
#include "relay/srt_header.h"

namespace lagwell {

class SrtDirectionView {
public:
    // own: this direction's counters; opposite: the other direction's, of
    // which this view writes only `acked` and `latencyMs`.
    // Made while neither worker runs: it clears its own latency and
    // shutdown, the previous run's.
    SrtDirectionView(AtomicSrtDirection& own, AtomicSrtDirection& opposite);

    // One datagram of this direction, read at arrivalUs (the seam's
    // microsecond clock), whether Lagwell dropped it, and when it leaves if
    // kept (dueUs). True when it is kept and is a copy of a followed drop
    // whose departure the view waits for: its worker marks its packet. A
    // datagram that is not SRT changes nothing.
    bool Feed(const SrtHeader& header, bool dropped, std::int64_t arrivalUs, std::int64_t dueUs);
    // Takes the receiver's ACKs since the last call, at nowUs; for a worker
    // that wakes with nothing to read.
    void ApplyAcks(std::int64_t nowUs);
    // This direction's datagram `data` (length bytes), which Feed told its
    // worker to mark, left Lagwell at sentUs. Anything but an SRT data packet
    // is passed over.
    void Departed(const std::uint8_t* data, int length, std::int64_t sentUs);

private:
    bool OnData(const SrtHeader& header, bool dropped, std::int64_t arrivalUs);
    void OnFilter(bool dropped);
    void OnControl(const SrtHeader& header, bool dropped, std::int64_t dueUs);
    void OnHandshake(const SrtHeader& header, bool dropped, std::int64_t dueUs);
    void FollowNumber(std::uint32_t seq);
    bool IsAckOfWhatWasSent(std::uint32_t position) const;
    std::optional<int> Latency() const;
    static void Add(std::atomic<std::int64_t>& counter, std::int64_t amount = 1);

    AtomicSrtDirection& m_own;
    AtomicSrtDirection& m_opposite;
    FollowedDrops m_followed;
    SrtDeadlineClock m_clock;
    // The position applied from m_own.acked; it only goes forward.
    std::optional<std::uint32_t> m_acked;
    // The furthest data number read: no ACK can pass it.
    std::optional<std::uint32_t> m_lastSeq;
    // A filter packet was relayed: the receiver may rebuild what it lacks.
    bool m_filterRelayed = false;
};

}  // namespace lagwell
