// When a copy of a data packet must leave Lagwell to reach its receiver in
// time, as the receiver reckons it (SRT's timestamp-based delivery, TSBPD):
// the receiver takes the moment the handshake carrying the SRT extension
// reached it, less that packet's timestamp, as the sender's time 0, and
// delivers each data packet at time 0 + its timestamp + the latency; a
// packet still missing then is dropped as too late. The receiver is reached
// when the packet leaves Lagwell, so Lagwell's clock stands in for its.
// (The receiver's drift correction, a few ms at most, is left out.)
//
// Timestamps are 32-bit microseconds that wrap every 71 minutes; each is
// read against the furthest one seen, so the clock runs on across wraps.
// Owned by one direction's view; nothing here is shared.
#pragma once

#include <cstdint>
#include <optional>

namespace lagwell {

class SrtDeadlineClock {
public:
    // A packet's timestamp as a running count of microseconds; moves the
    // reckoning forward. Every data packet's timestamp should pass here.
    std::int64_t Running(std::uint32_t timestamp);
    // The handshake with the SRT extension left Lagwell at departedUs: the
    // first one fixes the sender's time 0.
    void HandshakeDeparted(std::uint32_t timestamp, std::int64_t departedUs);
    // The deadline of the packet of running timestamp at the latency given,
    // or kNoDeadline (relay/srt_followed_drops.h) while either is unknown.
    std::int64_t Deadline(std::int64_t runningTimestamp, std::optional<int> latencyMs) const;

private:
    std::optional<std::uint32_t> m_furthest;  // the furthest timestamp read, as sent
    std::int64_t m_furthestRunning = 0;       // and as a running count
    std::optional<std::int64_t> m_zeroUs;     // the sender's time 0 on Lagwell's clock
};

}  // namespace lagwell
