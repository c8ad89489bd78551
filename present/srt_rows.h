// The SRT view's rows: every figure of one direction (relay/srt_figures.h)
// with the name a view shows it under, in the order lagwell-cli's JSON
// report writes them, and the text of its cell. The window's SRT view
// reads its table from here, so any other view that lists the figures
// shows the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "relay/srt_figures.h"

namespace lagwell {

// Exactly one of count and ms is set: a count, or a time that is none until
// SRT has shown one. exact, for a time: the figure that tells whether it is
// exact to the microsecond (else it is to 0.1 ms); none: to 0.1 ms.
struct SrtRow {
    const char* name;
    std::int64_t SrtDirectionFigures::*count;
    std::optional<double> SrtDirectionFigures::*ms;
    bool SrtDirectionFigures::*exact;
};

inline constexpr std::array<SrtRow, 39> kSrtRows{{
    {"Data packets", &SrtDirectionFigures::data, nullptr, nullptr},
    {"Retransmitted", &SrtDirectionFigures::retransmitted, nullptr, nullptr},
    {"Filter packets", &SrtDirectionFigures::filter, nullptr, nullptr},
    {"Filter packets dropped", &SrtDirectionFigures::filterDropped, nullptr, nullptr},
    {"Handshake", &SrtDirectionFigures::handshake, nullptr, nullptr},
    {"Keepalive", &SrtDirectionFigures::keepalive, nullptr, nullptr},
    {"ACK", &SrtDirectionFigures::ack, nullptr, nullptr},
    {"NAK", &SrtDirectionFigures::nak, nullptr, nullptr},
    {"ACKACK", &SrtDirectionFigures::ackack, nullptr, nullptr},
    {"Shutdown", &SrtDirectionFigures::shutdown, nullptr, nullptr},
    {"Drop request", &SrtDirectionFigures::dropreq, nullptr, nullptr},
    {"Other control", &SrtDirectionFigures::other, nullptr, nullptr},
    {"Lost in NAKs", &SrtDirectionFigures::nakLost, nullptr, nullptr},
    {"NAK entries malformed", &SrtDirectionFigures::nakMalformed, nullptr, nullptr},
    {"Lost in NAKs delivered", &SrtDirectionFigures::nakLostDelivered, nullptr, nullptr},
    {"Dropped by Lagwell", &SrtDirectionFigures::dropped, nullptr, nullptr},
    {"Dropped again", &SrtDirectionFigures::droppedAgain, nullptr, nullptr},
    {"Dropped control", &SrtDirectionFigures::droppedControl, nullptr, nullptr},
    {"Dropped ACK", &SrtDirectionFigures::droppedAck, nullptr, nullptr},
    {"Dropped NAK", &SrtDirectionFigures::droppedNak, nullptr, nullptr},
    {"Dropped ACKACK", &SrtDirectionFigures::droppedAckack, nullptr, nullptr},
    {"Dropped keepalive", &SrtDirectionFigures::droppedKeepalive, nullptr, nullptr},
    {"Dropped handshake", &SrtDirectionFigures::droppedHandshake, nullptr, nullptr},
    {"Dropped shutdown", &SrtDirectionFigures::droppedShutdown, nullptr, nullptr},
    {"Dropped other control", &SrtDirectionFigures::droppedOther, nullptr, nullptr},
    {"Recovered", &SrtDirectionFigures::recovered, nullptr, nullptr},
    {"Recovered late", &SrtDirectionFigures::recoveredLate, nullptr, nullptr},
    {"Rebuilt", &SrtDirectionFigures::rebuilt, nullptr, nullptr},
    {"Given up", &SrtDirectionFigures::givenUp, nullptr, nullptr},
    {"Pending", &SrtDirectionFigures::pending, nullptr, nullptr},
    {"Not followed", &SrtDirectionFigures::unfollowed, nullptr, nullptr},
    {"Recovery p50 (ms)", nullptr, &SrtDirectionFigures::recoveryP50Ms, &SrtDirectionFigures::recoveryExact},
    {"Recovery p99 (ms)", nullptr, &SrtDirectionFigures::recoveryP99Ms, &SrtDirectionFigures::recoveryExact},
    {"Recovery max (ms)", nullptr, &SrtDirectionFigures::recoveryMaxMs, &SrtDirectionFigures::recoveryExact},
    {"Late recovery p50 (ms)", nullptr, &SrtDirectionFigures::recoveryLateP50Ms,
     &SrtDirectionFigures::recoveryLateExact},
    {"Late recovery p99 (ms)", nullptr, &SrtDirectionFigures::recoveryLateP99Ms,
     &SrtDirectionFigures::recoveryLateExact},
    {"Late recovery max (ms)", nullptr, &SrtDirectionFigures::recoveryLateMaxMs,
     &SrtDirectionFigures::recoveryLateExact},
    {"Latency (ms)", nullptr, &SrtDirectionFigures::latencyMs, nullptr},
    {"RTT (ms)", nullptr, &SrtDirectionFigures::rttMs, nullptr},
}};

// The row's figure of one direction as its cell shows it: a count in plain
// digits, a time as SrtTimeText shows it.
std::string SrtCellText(const SrtRow& row, const SrtDirectionFigures& figures);

// A time in ms to the precision it has: "80.637" when exact to the
// microsecond, else to a tenth ("80.6"); "-" for a time not yet known.
std::string SrtTimeText(const std::optional<double>& ms, bool exact);

}  // namespace lagwell
