// The SRT view's figures of one report, per direction, since the capture.
#pragma once

#include <cstdint>
#include <optional>

namespace lagwell {

// One direction's datagrams as SRT sees them, relayed and dropped alike;
// datagrams too short for an SRT header count nowhere.
struct SrtDirectionFigures {
    std::int64_t data = 0;
    std::int64_t retransmitted = 0;  // data packets with the R flag
    std::int64_t handshake = 0;
    std::int64_t keepalive = 0;
    std::int64_t ack = 0;
    std::int64_t nak = 0;
    std::int64_t ackack = 0;
    std::int64_t shutdown = 0;
    std::int64_t dropreq = 0;
    std::int64_t other = 0;    // every other control type
    std::int64_t nakLost = 0;  // sequence numbers the NAKs listed, ranges counted whole

    // Lagwell's own drops of data packets, followed to their end. Each
    // distinct dropped sequence number ends in exactly one of recovered,
    // givenUp, pending or unfollowed.
    std::int64_t dropped = 0;
    // Dropped copies that add no loss: of a number dropped and still
    // followed, or of one the receiver had already acknowledged.
    std::int64_t droppedAgain = 0;
    std::int64_t droppedControl = 0;
    std::int64_t recovered = 0;   // a later copy was relayed
    std::int64_t givenUp = 0;     // the receiver acknowledged past it with no copy relayed
    std::int64_t pending = 0;     // neither yet
    std::int64_t unfollowed = 0;  // no room to follow it

    // Time from a drop to its relayed copy's arrival.
    std::optional<double> recoveryP50Ms;
    std::optional<double> recoveryP99Ms;
    std::optional<double> recoveryMaxMs;
    // The round-trip time of the latest ACK read in this direction that
    // carries one.
    std::optional<double> rttMs;

    bool operator==(const SrtDirectionFigures&) const = default;
};

struct SrtFigures {
    SrtDirectionFigures l2r;
    SrtDirectionFigures r2l;
};

}  // namespace lagwell
