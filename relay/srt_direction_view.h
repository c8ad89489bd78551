// The SRT view of one direction: what its worker reads, counted by kind,
// and Lagwell's own drops of data packets followed until a copy of the same
// sequence number is relayed (recovered) or the receiver acknowledges past
// it without one (rebuilt from the packet filter's packets, or given up).
// Filter packets are counted apart, never as data or as a copy.
//
// What the peers send is not trusted to keep SRT's rules: an ACK of numbers
// never sent, or far behind them, moves nothing; data numbers that jump far
// (kSrtFarJump) start the following afresh, the drops followed until then
// counted as not followed.
//
// Threads. The view belongs to the worker that reads this direction's
// datagrams: Feed and ApplyAcks run on that thread only, with no lock. It
// shares nothing but atomics: its own direction's counters (it adds, the
// control thread loads), the acknowledged position of its own data (the
// other direction's view stores it as it reads ACKs; this view applies it
// on each Feed and on ApplyAcks), and that of the other direction's data,
// which it stores from the ACKs it reads. Both AtomicSrtDirection outlive
// the view.
//
// Memory is fixed once constructed; Feed allocates nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "relay/srt_counters.h"
#include "relay/srt_followed_drops.h"
#include "relay/srt_header.h"

namespace lagwell {

class SrtDirectionView {
public:
    // own: this direction's counters; opposite: the other direction's, of
    // which this view writes only `acked`.
    SrtDirectionView(AtomicSrtDirection& own, AtomicSrtDirection& opposite);

    // One datagram of this direction, read at arrivalUs (any clock that
    // only goes forward, in microseconds), and whether Lagwell dropped it.
    // A datagram that is not SRT changes nothing.
    void Feed(const SrtHeader& header, bool dropped, std::int64_t arrivalUs);
    // Gives up the drops the receiver acknowledged past since the last
    // call; for a worker that wakes with nothing to read.
    void ApplyAcks();

private:
    void OnData(const SrtHeader& header, bool dropped, std::int64_t arrivalUs);
    void OnFilter(bool dropped);
    void OnControl(const SrtHeader& header, bool dropped);
    void FollowNumber(std::uint32_t seq);
    bool IsAckOfWhatWasSent(std::uint32_t position) const;
    static void Add(std::atomic<std::int64_t>& counter, std::int64_t amount = 1);

    AtomicSrtDirection& m_own;
    AtomicSrtDirection& m_opposite;
    FollowedDrops m_followed;
    // The position applied from m_own.acked; it only goes forward.
    std::optional<std::uint32_t> m_acked;
    // The furthest data number read: no ACK can pass it.
    std::optional<std::uint32_t> m_lastSeq;
    // A filter packet was relayed: the receiver may rebuild what it lacks.
    bool m_filterRelayed = false;
};

}  // namespace lagwell
