#include "relay/srt_direction_view.h"

#include "relay/srt_handshake.h"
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
    : m_own(own), m_opposite(opposite) {
    m_own.latencyMs.store(-1, std::memory_order_relaxed);
    m_own.shutdownRead.store(false, std::memory_order_relaxed);
}

void SrtDirectionView::Add(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    counter.fetch_add(amount, std::memory_order_relaxed);
}

bool SrtDirectionView::Feed(const SrtHeader& header, bool dropped, std::int64_t arrivalUs, std::int64_t dueUs) {
    ApplyAcks(arrivalUs);
    bool copy = false;
    if (header.kind == SrtKind::kData) {
        copy = OnData(header, dropped, arrivalUs);
    } else if (header.kind == SrtKind::kFilter) {
        OnFilter(dropped);
    } else if (header.kind == SrtKind::kControl) {
        OnControl(header, dropped, dueUs);
    }
    m_own.pending.store(m_followed.Open(), std::memory_order_relaxed);
    return copy;
}

// Every copy the receiver had before it sent an ACK left Lagwell, and was
// told by this thread (Departed), before the other worker read that ACK. A
// drop the ACK passes with no copy gone was rebuilt when it was passed in
// time with the filter at work, else given up.
void SrtDirectionView::ApplyAcks(std::int64_t nowUs) {
    const std::int64_t acked = m_own.acked.load(std::memory_order_acquire);
    if (acked >= 0) {
        const auto position = static_cast<std::uint32_t>(acked);
        if (IsAckOfWhatWasSent(position) && MovesForward(m_acked, position)) {
            const PassedDrops passed = m_followed.ReleaseBefore(m_acked, position, nowUs);
            m_acked = position;
            if (m_filterRelayed) {
                Add(m_own.rebuilt, passed.inTime);
                Add(m_own.givenUp, passed.late);
            } else {
                Add(m_own.givenUp, passed.inTime + passed.late);
            }
        }
    }
    m_own.pending.store(m_followed.Open(), std::memory_order_relaxed);
}

// A departure is of a copy marked while its drop was waiting for one; any
// other (a second copy, its drop released by a jump meanwhile) is passed
// over. A drop the receiver's ACK passed while its copy was on its way (the
// receiver gave up on it, or rebuilt it) ends with the copy's departure.
void SrtDirectionView::Departed(const std::uint8_t* data, int length, std::int64_t sentUs) {
    const SrtHeader header = ReadSrtHeader(data, length);
    if (header.kind != SrtKind::kData) return;
    FollowedDrop* const drop = m_followed.Find(header.seq);
    if (drop == nullptr || drop->state != DropState::kCopyQueued) return;
    m_followed.MarkRecovered(*drop);
    const bool late = sentUs > drop->deadlineUs;
    Add(late ? m_own.recoveredLate : m_own.recovered);
    (late ? m_own.recoveryLate : m_own.recovery).Add(sentUs - drop->dropUs);
    if (m_acked && SeqLess(header.seq, *m_acked)) m_followed.Release(header.seq);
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

std::optional<int> SrtDirectionView::Latency() const {
    const int latencyMs = m_own.latencyMs.load(std::memory_order_relaxed);
    return latencyMs >= 0 ? std::optional<int>(latencyMs) : std::nullopt;
}

// Each data packet is counted once: a drop is distinct only when it is of
// a first sending (no R flag) that is neither followed already nor behind
// the acknowledged position (the receiver has it, or gave up on it). Any
// other drop, of a copy whose first sending left Lagwell or of one followed
// (open or recovered), loses nothing new. The first copy kept of an open
// drop is the one whose departure is waited for.
bool SrtDirectionView::OnData(const SrtHeader& header, bool dropped, std::int64_t arrivalUs) {
    Add(m_own.data);
    if (header.retransmitted) Add(m_own.retransmitted);
    FollowNumber(header.seq);
    const std::int64_t timestamp = m_clock.Running(header.timestamp);
    FollowedDrop* const followed = m_followed.Find(header.seq);
    if (!dropped) {
        if (followed == nullptr || followed->state != DropState::kOpen) return false;
        followed->state = DropState::kCopyQueued;
        return true;
    }
    if (followed != nullptr || header.retransmitted || (m_acked && SeqLess(header.seq, *m_acked))) {
        Add(m_own.droppedAgain);
        return false;
    }
    Add(m_own.dropped);
    const FollowedDrop drop{.dropUs = arrivalUs, .deadlineUs = m_clock.Deadline(timestamp, Latency())};
    if (!m_followed.Follow(header.seq, drop)) Add(m_own.unfollowed);
    return false;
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
void SrtDirectionView::OnControl(const SrtHeader& header, bool dropped, std::int64_t dueUs) {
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
    } else if (header.type == SrtControlType::kHandshake) {
        OnHandshake(header, dropped, dueUs);
    } else if (header.type == SrtControlType::kShutdown) {
        m_own.shutdownRead.store(true, std::memory_order_relaxed);
    }
}

// The answer's delays are those in force: the latency of what its sender
// sends (this direction's data) and of what it receives (the other's). A
// dropped answer tells them all the same; only one relayed sets the
// receiver's time 0, as only that one reached it.
void SrtDirectionView::OnHandshake(const SrtHeader& header, bool dropped, std::int64_t dueUs) {
    const std::optional<SrtHandshakeDelays> delays = ReadHandshakeDelays(header);
    if (!delays) return;
    if (delays->response) {
        if (delays->senderMs) m_own.latencyMs.store(*delays->senderMs, std::memory_order_relaxed);
        if (delays->receiverMs) m_opposite.latencyMs.store(*delays->receiverMs, std::memory_order_relaxed);
    }
    if (!dropped) m_clock.HandshakeDeparted(header.timestamp, dueUs);
}

}  // namespace lagwell
