// The traffic figures of one report: what the window shows as seven lines
// and the command line writes as JSON.
#pragma once

#include <cstdint>
#include <optional>

#include "relay/impairments.h"
#include "relay/srt_figures.h"

namespace lagwell {

// One direction of the conversation. Local to remote: read by the
// client-side worker, written by the remote-side worker; remote to local the
// other way round.
struct DirectionFigures {
    std::int64_t rdBytes = 0;
    std::int64_t wrBytes = 0;
    std::int64_t rdPacks = 0;
    std::int64_t wrPacks = 0;
    std::int64_t queueDrops = 0;      // read, then dropped by the bottleneck's queue
    std::int64_t queueDropBytes = 0;  // their bytes
};

struct TrafficFigures {
    DirectionFigures l2r;
    DirectionFigures r2l;
};

struct TrafficStrangers {
    std::int64_t l2r = 0;
    std::int64_t r2l = 0;
};

struct QueueSizes {
    int localToRemote = 0;
    int remoteToLocal = 0;
    int free = 0;
};

struct Figures {
    Impairments impairments;  // in force
    QueueSizes fifo;
    TrafficFigures last;   // since the previous report (or reset)
    TrafficFigures total;  // since the capture (or reset)
    // What SRT did, since the capture (or reset); none when the conversation
    // is not SRT (its client's first datagram was no SRT handshake).
    std::optional<SrtFigures> srt;
    // Datagrams from other senders, read since the capture (or reset) and
    // never relayed, on each side: the local socket's (read as L->R) and the
    // remote socket's (R->L).
    TrafficStrangers strangers{};
};

}  // namespace lagwell
