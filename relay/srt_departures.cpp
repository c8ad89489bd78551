/*
 * A fixed ring whose two counts run on and are reduced modulo the room only to find a slot.
 */
#include "relay/srt_departures.h"

#include <algorithm>

namespace lagwell {

SrtDepartures::SrtDepartures(int room)
    : m_room(static_cast<std::uint64_t>(std::max(room, 1))), m_records(std::make_unique<Record[]>(m_room)) {}

bool SrtDepartures::Push(std::uint32_t seq, std::int64_t departedUs) {
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // With room 4, 9 written and 5 read is full: another push would overwrite a record not yet
    // taken.
    if (written - m_read.load(std::memory_order_acquire) >= m_room) return false;
    m_records[written % m_room] = Record{seq, departedUs};
    m_written.store(written + 1, std::memory_order_release);
    return true;
}

void SrtDepartures::Clear() {
    m_written.store(0, std::memory_order_relaxed);
    m_read.store(0, std::memory_order_relaxed);
}

}  // namespace lagwell
