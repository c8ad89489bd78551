// The traffic figures of one report: what the window shows as seven lines
// and the command line writes as JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "relay/impairments.h"
#include "relay/srt_figures.h"

namespace lagwell {

// One direction of the conversation. Local to remote: read on the local
// socket and written on the remote one, both by the client-side worker;
// remote to local the other way round, by the remote-side worker.
struct DirectionFigures {
    std::int64_t rdBytes = 0;
    std::int64_t wrBytes = 0;
    std::int64_t rdPacks = 0;
    std::int64_t wrPacks = 0;
    std::int64_t queueDrops = 0;      // read, then dropped by the bottleneck's queue
    std::int64_t queueDropBytes = 0;  // their bytes
    std::int64_t mapDrops = 0;        // read, then dropped by the drop map (the bursts or the chosen slots)
    std::int64_t lossDrops = 0;       // read, then lost by the random or bursty loss
    std::int64_t outageDrops = 0;     // read during an outage, and dropped
    std::int64_t reordered = 0;       // sent sooner than their due time
    std::int64_t duplicated = 0;      // sent twice: the copies
    std::int64_t corrupted = 0;       // sent with one bit flipped
};

// Every field of DirectionFigures, once: the counters, the snapshot, the
// difference, the reports and the pictures are all made from this list, so a
// new figure is a member and a row here.
struct TrafficField {
    std::int64_t DirectionFigures::*member;
    const char* name;  // in the JSON reports: "rd_bytes"
    // In every JSON report Lagwell ever wrote; the others may be missing
    // from a report written before they existed.
    bool inEveryReport;
};

inline constexpr std::array<TrafficField, 12> kTrafficFields{{
    {&DirectionFigures::rdBytes, "rd_bytes", true},
    {&DirectionFigures::wrBytes, "wr_bytes", true},
    {&DirectionFigures::rdPacks, "rd_packs", true},
    {&DirectionFigures::wrPacks, "wr_packs", true},
    {&DirectionFigures::queueDrops, "queue_drops", false},
    {&DirectionFigures::queueDropBytes, "queue_drop_bytes", false},
    {&DirectionFigures::mapDrops, "map_drops", false},
    {&DirectionFigures::lossDrops, "loss_drops", false},
    {&DirectionFigures::outageDrops, "outage_drops", false},
    {&DirectionFigures::reordered, "reordered", false},
    {&DirectionFigures::duplicated, "duplicated", false},
    {&DirectionFigures::corrupted, "corrupted", false},
}};

// The index of a member's row in kTrafficFields.
constexpr std::size_t FieldIndex(std::int64_t DirectionFigures::*member) {
    for (std::size_t i = 0; i < kTrafficFields.size(); ++i) {
        if (kTrafficFields[i].member == member) return i;
    }
    return 0;  // every member has its row; never reached
}

// later - earlier, field by field.
DirectionFigures Difference(const DirectionFigures& later, const DirectionFigures& earlier);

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
    Impairments impairments;  // in force, both directions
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
