#include "relay/srt_direction_view.h"

#include "relay/srt_seq.h"

namespace lagwell {

namespace {

// True when next moves a position forward: the first one known, or one
// after it.
bool MovesForward(const std::optional<std::uint32_t>& position, std::uint32_t next) {
    return !position || SeqLess(*position, next);
}

}  // namespace

SrtDirectionView::SrtDirectionView(AtomicSrtDirection& own, AtomicSrtDirection& opposite)
    : m_own(own), m_opposite(opposite) {}

void SrtDirectionView::Add(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    counter.fetch_add(amount, std::memory_order_relaxed);
}

void SrtDirectionView::Feed(const SrtHeader& header, bool dropped, std::int64_t arrivalUs) {
    ApplyAcks();
    if (header.kind == SrtKind::kData) {
        OnData(header, dropped, arrivalUs);
    } else if (header.kind == SrtKind::kFilter) {
        OnFilter(dropped);
    } else if (header.kind == SrtKind::kControl) {
        OnControl(header, dropped);
    }
    m_own.pending.store(m_followed.Open(), std::memory_order_relaxed);
}

// The ACKs' position is loaded with acquire: what the other worker stored
// before it (its departures, further on) is seen with it.
void SrtDirectionView::ApplyAcks() {
    const std::int64_t acked = m_own.acked.load(std::memory_order_acquire);
    if (acked < 0) return;
    const auto position = static_cast<std::uint32_t>(acked);
    if (!IsAckOfWhatWasSent(position) || !MovesForward(m_acked, position)) return;
    const std::int64_t passed = m_followed.ReleaseBefore(m_acked, position);
    m_acked = position;
    if (passed == 0) return;
    Add(m_filterRelayed ? m_own.rebuilt : m_own.givenUp, passed);
    m_own.pending.store(m_followed.Open(), std::memory_order_relaxed);
}

// An ACK's position is the number the receiver expects next: at most one
// past the last number read, and never far behind it.
bool SrtDirectionView::IsAckOfWhatWasSent(std::uint32_t position) const {
    if (!m_lastSeq) return false;
    const std::int32_t behind = SeqOffset(position, SeqNext(*m_lastSeq));
    return behind >= 0 && behind < kSrtFarJump;
}

void SrtDirectionView::FollowNumber(std::uint32_t seq) {
    if (m_lastSeq && (SeqOffset(*m_lastSeq, seq) >= kSrtFarJump || SeqOffset(seq, *m_lastSeq) >= kSrtFarJump)) {
        Add(m_own.unfollowed, m_followed.ReleaseAll());
        m_acked.reset();
        m_lastSeq.reset();
    }
    if (MovesForward(m_lastSeq, seq)) m_lastSeq = seq;
}

// Each data packet is counted once: a drop is distinct only when it is of
// a first sending (no R flag) that is neither followed already nor behind
// the acknowledged position (the receiver has it, or gave up on it). Any
// other drop, of a copy whose first sending left Lagwell or of one followed
// (open or recovered), loses nothing new.
void SrtDirectionView::OnData(const SrtHeader& header, bool dropped, std::int64_t arrivalUs) {
    Add(m_own.data);
    if (header.retransmitted) Add(m_own.retransmitted);
    FollowNumber(header.seq);
    FollowedDrop* const followed = m_followed.Find(header.seq);
    if (!dropped) {
        if (followed != nullptr && !followed->recovered) {
            m_followed.MarkRecovered(*followed);
            Add(m_own.recovered);
            m_own.recovery.Add(arrivalUs - followed->dropUs);
        }
        return;
    }
    if (followed != nullptr || header.retransmitted || (m_acked && SeqLess(header.seq, *m_acked))) {
        Add(m_own.droppedAgain);
        return;
    }
    Add(m_own.dropped);
    if (!m_followed.Follow(header.seq, FollowedDrop{.dropUs = arrivalUs})) Add(m_own.unfollowed);
}

void SrtDirectionView::OnFilter(bool dropped) {
    Add(m_own.filter);
    if (dropped) {
        Add(m_own.filterDropped);
    } else {
        m_filterRelayed = true;
    }
}

// Every ACK's position goes to the other view, which keeps only those that
// move it forward; a dropped ACK still tells where the receiver is.
void SrtDirectionView::OnControl(const SrtHeader& header, bool dropped) {
    const auto type = static_cast<std::size_t>(header.type);
    Add(m_own.control[type]);
    if (dropped) {
        Add(m_own.droppedControl);
        Add(m_own.controlDropped[type]);
    }
    if (header.type == SrtControlType::kNak) {
        const NakList list = ReadNakList(header);
        AddHeld(m_own.nakLost, list.lost);
        if (!dropped) AddHeld(m_own.nakLostDelivered, list.lost);
        Add(m_own.nakMalformed, list.malformed);
    } else if (header.type == SrtControlType::kAck) {
        if (header.ackSeq) m_opposite.acked.store(*header.ackSeq, std::memory_order_release);
        if (header.rttUs) m_own.rttUs.store(*header.rttUs, std::memory_order_relaxed);
    }
}

}  // namespace lagwell
