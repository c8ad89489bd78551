/*
 * Unwraps 32-bit timestamps into a running count, then adds the first handshake's time 0 and the
 * latency to give a deadline.
 */
#include "relay/srt_deadline_clock.h"

#include "relay/srt_followed_drops.h"

namespace lagwell {

std::int64_t SrtDeadlineClock::Running(std::uint32_t timestamp) {
    if (!m_furthest) {
        m_furthest = timestamp;
        m_furthestRunning = timestamp;
        return m_furthestRunning;
    }
    // The signed difference carries over a wrap: 0xFFFFFFF0 to 0x10 is +32. An older packet gives
    // a negative one and leaves the furthest alone.
    const std::int64_t running = m_furthestRunning + static_cast<std::int32_t>(timestamp - *m_furthest);
    if (running > m_furthestRunning) {
        m_furthest = timestamp;
        m_furthestRunning = running;
    }
    return running;
}

void SrtDeadlineClock::HandshakeDeparted(std::uint32_t timestamp, std::int64_t departedUs) {
    if (m_zeroUs) return;
    m_zeroUs = departedUs - Running(timestamp);
}

std::int64_t SrtDeadlineClock::Deadline(std::int64_t runningTimestamp, std::optional<int> latencyMs) const {
    if (!m_zeroUs || !latencyMs) return kNoDeadline;
    return *m_zeroUs + runningTimestamp + std::int64_t{*latencyMs} * 1000;
}

}  // namespace lagwell
