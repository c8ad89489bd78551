/*
 * Copies records and the first bytes of their datagrams into slots allocated once, and hands them
 * over through two counters that only grow. Their difference is the number of records held, and
 * their low bits pick the slot.
 */
#include "pcap/capture_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lagwell {

// A capacity of 100 gives 128 slots and a mask of 127. m_mask must stay declared before the
// vectors, which are sized from it.
CaptureRing::CaptureRing(std::size_t capacity, std::size_t snapLength)
    : m_mask(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1),
      m_snapLength(snapLength),
      m_records(m_mask + 1),
      m_bytes((m_mask + 1) * snapLength),
      m_kept(m_mask + 1) {}

bool CaptureRing::Push(const CaptureRecord& record, const std::uint8_t* data, std::size_t length) {
    if (m_shut.load(std::memory_order_relaxed)) return false;
    const std::uint64_t pushed = m_pushed.load(std::memory_order_relaxed);
    // A stale m_poppedSeen can only make the ring look fuller than it is, so it is refreshed
    // before a record is refused. The acquire pairs with Pop's release: a slot is overwritten only
    // once the consumer has let go of it.
    if (pushed - m_poppedSeen > m_mask) {
        m_poppedSeen = m_popped.load(std::memory_order_acquire);
        if (pushed - m_poppedSeen > m_mask) {
            m_notKept.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    }
    const std::size_t slot = pushed & m_mask;
    const std::size_t kept = std::min(length, m_snapLength);
    m_records[slot] = record;
    // With a snapLength of 0 m_bytes is empty and must not be indexed.
    if (kept > 0) std::memcpy(&m_bytes[slot * m_snapLength], data, kept);
    m_kept[slot] = kept;
    // Stored last: a consumer that sees the new count also sees the whole slot.
    m_pushed.store(pushed + 1, std::memory_order_release);
    return true;
}

const CaptureRecord* CaptureRing::Front(std::span<const std::uint8_t>& kept) {
    const std::uint64_t popped = m_popped.load(std::memory_order_relaxed);
    if (popped == m_pushedSeen) {
        m_pushedSeen = m_pushed.load(std::memory_order_acquire);
        if (popped == m_pushedSeen) return nullptr;
    }
    const std::size_t slot = popped & m_mask;
    kept = std::span<const std::uint8_t>(m_bytes.data() + slot * m_snapLength, m_kept[slot]);
    return &m_records[slot];
}

void CaptureRing::Pop() { m_popped.store(m_popped.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

}  // namespace lagwell
