// The SRT view's figures of one report, per direction, since the capture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace lagwell {

// One direction's datagrams as SRT sees them, relayed and dropped alike;
// datagrams too short for an SRT header count nowhere.
struct SrtDirectionFigures {
    std::int64_t data = 0;
    std::int64_t retransmitted = 0;  // data packets with the R flag
    std::int64_t filter = 0;         // packets of SRT's packet filter (FEC), counted as no data
    std::int64_t filterDropped = 0;  // of them, dropped by Lagwell
    std::int64_t handshake = 0;
    std::int64_t keepalive = 0;
    std::int64_t ack = 0;
    std::int64_t nak = 0;
    std::int64_t ackack = 0;
    std::int64_t shutdown = 0;
    std::int64_t dropreq = 0;
    std::int64_t other = 0;         // every other control type
    std::int64_t nakLost = 0;       // sequence numbers the NAKs listed, ranges counted whole, held at the largest
    std::int64_t nakMalformed = 0;  // loss list entries skipped as malformed (relay/srt_header.h)
    // The sequence numbers listed by the NAKs Lagwell passed on, not those
    // it dropped: what the sender heard of. Held at the largest count.
    std::int64_t nakLostDelivered = 0;

    // Lagwell's own drops of data packets, followed to their end. Each
    // distinct dropped sequence number ends in exactly one of recovered,
    // recoveredLate, rebuilt, givenUp, pending or unfollowed.
    std::int64_t dropped = 0;
    // Dropped copies that add no loss: of a number followed (recovered or
    // not), of a first sending that left Lagwell (a drop with the R flag),
    // or of one the receiver had already acknowledged.
    std::int64_t droppedAgain = 0;
    std::int64_t droppedControl = 0;  // control packets Lagwell dropped, of every type
    // The same by type; dropreq and every other type are "other".
    std::int64_t droppedAck = 0;
    std::int64_t droppedNak = 0;
    std::int64_t droppedAckack = 0;
    std::int64_t droppedKeepalive = 0;
    std::int64_t droppedHandshake = 0;
    std::int64_t droppedShutdown = 0;
    std::int64_t droppedOther = 0;
    // A later copy left Lagwell towards the receiver: recovered when it
    // left within the agreed latency (it reached the receiver in time),
    // recoveredLate after it (the receiver will most likely have dropped the
    // packet as too late). Without a latency read, every one is recovered.
    std::int64_t recovered = 0;
    std::int64_t recoveredLate = 0;
    // The receiver acknowledged past it with no copy gone: rebuilt when it
    // did so before the deadline while a filter packet had been relayed in
    // the direction (the receiver had it from the filter), given up
    // otherwise.
    std::int64_t rebuilt = 0;
    std::int64_t givenUp = 0;
    std::int64_t pending = 0;  // neither yet
    // No room to follow it, or followed no more when the sequence numbers
    // jumped far (a new conversation, or a peer that broke the rules).
    std::int64_t unfollowed = 0;

    // Time from a drop to its copy's departure, of the recovered and apart
    // of the recovered late. The maximum is exact; p50 and p99 are exact to
    // the microsecond while ...Exact, else to 0.1 ms
    // (relay/srt_recovery_histogram.h).
    std::optional<double> recoveryP50Ms;
    std::optional<double> recoveryP99Ms;
    std::optional<double> recoveryMaxMs;
    bool recoveryExact = true;
    std::optional<double> recoveryLateP50Ms;
    std::optional<double> recoveryLateP99Ms;
    std::optional<double> recoveryLateMaxMs;
    bool recoveryLateExact = true;
    // The SRT latency the peers agreed for this direction's data in their
    // handshake; none when it could not be read (an older handshake).
    std::optional<double> latencyMs;
    // The round-trip time of the latest ACK read in this direction that
    // carries one.
    std::optional<double> rttMs;

    bool operator==(const SrtDirectionFigures&) const = default;
};

// Every count of SrtDirectionFigures once, with its name in the JSON
// reports (under `group` when it has one: "control_dropped"): the reports
// write them from this list and --plot reads them back from it. `always`:
// in every report since the SRT view began; a report written before the
// others existed does without them.
struct SrtCountField {
    std::int64_t SrtDirectionFigures::*member;
    const char* name;
    const char* group;
    bool always;
};

inline constexpr std::array<SrtCountField, 31> kSrtCountFields{{
    {&SrtDirectionFigures::data, "data", nullptr, true},
    {&SrtDirectionFigures::retransmitted, "retransmitted", nullptr, true},
    {&SrtDirectionFigures::filter, "filter", nullptr, false},
    {&SrtDirectionFigures::filterDropped, "filter_dropped", nullptr, false},
    {&SrtDirectionFigures::handshake, "handshake", nullptr, true},
    {&SrtDirectionFigures::keepalive, "keepalive", nullptr, true},
    {&SrtDirectionFigures::ack, "ack", nullptr, true},
    {&SrtDirectionFigures::nak, "nak", nullptr, true},
    {&SrtDirectionFigures::ackack, "ackack", nullptr, true},
    {&SrtDirectionFigures::shutdown, "shutdown", nullptr, true},
    {&SrtDirectionFigures::dropreq, "dropreq", nullptr, true},
    {&SrtDirectionFigures::other, "other", nullptr, true},
    {&SrtDirectionFigures::nakLost, "nak_lost", nullptr, true},
    {&SrtDirectionFigures::nakMalformed, "nak_malformed", nullptr, false},
    {&SrtDirectionFigures::nakLostDelivered, "nak_lost_delivered", nullptr, false},
    {&SrtDirectionFigures::dropped, "dropped", nullptr, true},
    {&SrtDirectionFigures::droppedAgain, "dropped_again", nullptr, true},
    {&SrtDirectionFigures::droppedControl, "dropped_control", nullptr, true},
    {&SrtDirectionFigures::droppedAck, "ack", "control_dropped", false},
    {&SrtDirectionFigures::droppedNak, "nak", "control_dropped", false},
    {&SrtDirectionFigures::droppedAckack, "ackack", "control_dropped", false},
    {&SrtDirectionFigures::droppedKeepalive, "keepalive", "control_dropped", false},
    {&SrtDirectionFigures::droppedHandshake, "handshake", "control_dropped", false},
    {&SrtDirectionFigures::droppedShutdown, "shutdown", "control_dropped", false},
    {&SrtDirectionFigures::droppedOther, "other", "control_dropped", false},
    {&SrtDirectionFigures::recovered, "recovered", nullptr, true},
    {&SrtDirectionFigures::recoveredLate, "recovered_late", nullptr, false},
    {&SrtDirectionFigures::rebuilt, "rebuilt", nullptr, false},
    {&SrtDirectionFigures::givenUp, "given_up", nullptr, true},
    {&SrtDirectionFigures::pending, "pending", nullptr, true},
    {&SrtDirectionFigures::unfollowed, "not_followed", nullptr, false},
}};

struct SrtFigures {
    SrtDirectionFigures l2r;
    SrtDirectionFigures r2l;
};

}  // namespace lagwell
