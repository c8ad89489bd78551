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
// SRT has shown one.
struct SrtRow {
    const char* name;
    std::int64_t SrtDirectionFigures::*count;
    std::optional<double> SrtDirectionFigures::*ms;
};

inline constexpr std::array<SrtRow, 34> kSrtRows{{
    {"Data packets", &SrtDirectionFigures::data, nullptr},
    {"Retransmitted", &SrtDirectionFigures::retransmitted, nullptr},
    {"Filter packets", &SrtDirectionFigures::filter, nullptr},
    {"Filter packets dropped", &SrtDirectionFigures::filterDropped, nullptr},
    {"Handshake", &SrtDirectionFigures::handshake, nullptr},
    {"Keepalive", &SrtDirectionFigures::keepalive, nullptr},
    {"ACK", &SrtDirectionFigures::ack, nullptr},
    {"NAK", &SrtDirectionFigures::nak, nullptr},
    {"ACKACK", &SrtDirectionFigures::ackack, nullptr},
    {"Shutdown", &SrtDirectionFigures::shutdown, nullptr},
    {"Drop request", &SrtDirectionFigures::dropreq, nullptr},
    {"Other control", &SrtDirectionFigures::other, nullptr},
    {"Lost in NAKs", &SrtDirectionFigures::nakLost, nullptr},
    {"NAK entries malformed", &SrtDirectionFigures::nakMalformed, nullptr},
    {"Lost in NAKs delivered", &SrtDirectionFigures::nakLostDelivered, nullptr},
    {"Dropped by Lagwell", &SrtDirectionFigures::dropped, nullptr},
    {"Dropped again", &SrtDirectionFigures::droppedAgain, nullptr},
    {"Dropped control", &SrtDirectionFigures::droppedControl, nullptr},
    {"Dropped ACK", &SrtDirectionFigures::droppedAck, nullptr},
    {"Dropped NAK", &SrtDirectionFigures::droppedNak, nullptr},
    {"Dropped ACKACK", &SrtDirectionFigures::droppedAckack, nullptr},
    {"Dropped keepalive", &SrtDirectionFigures::droppedKeepalive, nullptr},
    {"Dropped handshake", &SrtDirectionFigures::droppedHandshake, nullptr},
    {"Dropped shutdown", &SrtDirectionFigures::droppedShutdown, nullptr},
    {"Dropped other control", &SrtDirectionFigures::droppedOther, nullptr},
    {"Recovered", &SrtDirectionFigures::recovered, nullptr},
    {"Rebuilt", &SrtDirectionFigures::rebuilt, nullptr},
    {"Given up", &SrtDirectionFigures::givenUp, nullptr},
    {"Pending", &SrtDirectionFigures::pending, nullptr},
    {"Not followed", &SrtDirectionFigures::unfollowed, nullptr},
    {"Recovery p50 (ms)", nullptr, &SrtDirectionFigures::recoveryP50Ms},
    {"Recovery p99 (ms)", nullptr, &SrtDirectionFigures::recoveryP99Ms},
    {"Recovery max (ms)", nullptr, &SrtDirectionFigures::recoveryMaxMs},
    {"RTT (ms)", nullptr, &SrtDirectionFigures::rttMs},
}};

// The row's figure of one direction as its cell shows it: a count in plain
// digits, a time in ms to a tenth ("12.5"), "-" for a time not yet known.
std::string SrtCellText(const SrtRow& row, const SrtDirectionFigures& figures);

}  // namespace lagwell
