// One datagram of the packet capture as a worker hands it over: where and
// when it was seen, and what Lagwell did with it, which becomes its
// packet's comment in the file (CaptureComment). (This capture is the
// pcapng file for Wireshark; "capturing the client" at START is another
// matter.)
#pragma once

#include <cstdint>
#include <string>

#include "pcap/pcapng_blocks.h"

namespace lagwell {

// The file's interfaces, one per direction and side, in the order of their
// Interface Descriptions: a datagram as Lagwell read it (from) and as it
// wrote it (to). The client side's worker records kFromClient and
// kToClient, the remote side's kFromRemote and kToRemote.
enum class CaptureInterface : std::uint8_t { kFromClient, kToRemote, kFromRemote, kToClient };
constexpr int kCaptureInterfaces = 4;

// What became of a datagram, the first part of its comment; kNone has none
// (a datagram read and kept, whose relaying its sent copy tells of).
enum class CaptureFate : std::uint8_t {
    kNone,
    kRelayed,  // sent, delayUs after it was read
    kDroppedDropMap,
    kDroppedChosenSlots,
    kDroppedQueue,
    kDroppedLoss,
    kDroppedOutage,
};

// What else was done to it, any of them with any fate.
enum CaptureMark : std::uint8_t {
    kMarkDuplicate = 1,
    kMarkReordered = 2,
    kMarkCorrupted = 4,
};

struct CaptureRecord {
    std::int64_t timeUs = 0;  // when it was read or sent, on the seam's NowUs clock
    CaptureInterface interface = CaptureInterface::kFromClient;
    CaptureFate fate = CaptureFate::kNone;
    std::uint8_t marks = 0;    // CaptureMark bits
    std::int64_t delayUs = 0;  // kRelayed: from its read to its send
    UdpEnds ends;              // as it travelled: the client's or remote's end, and Lagwell's
    std::size_t length = 0;    // the whole datagram's bytes
};

// The comment on a record's packet: its fate ("relayed after 50.012 ms",
// "dropped: drop map", ...) then its marks, joined by ", " ("relayed after
// 0.250 ms, duplicate, corrupted"); empty for kNone without marks.
std::string CaptureComment(const CaptureRecord& record);

}  // namespace lagwell
