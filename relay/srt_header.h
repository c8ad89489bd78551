// What Lagwell reads of an SRT datagram: the 16-byte header, and of a
// control packet its information field (CIF) when that is an ACK or a NAK.
// Data payloads are never looked at, and nothing is ever written.
//
// Every read stays inside the length given: a datagram shorter than the
// header is not SRT, an ACK too short for a field simply lacks it, and a
// NAK's loss list is read word by word up to the last whole word, so bad
// entries are skipped, never read past. Reading allocates nothing; the
// header keeps a pointer into the datagram, valid as long as the datagram.
#pragma once

#include <cstdint>
#include <optional>

#include "relay/srt_seq.h"

namespace lagwell {

constexpr int kSrtHeaderSize = 16;
// A handshake's CIF up to and including the peer address: version,
// encryption and extension fields, initial sequence number, MTU, flow
// window, handshake type, socket id, SYN cookie, 16 bytes of address.
constexpr int kSrtHandshakeCifSize = 48;

// kFilter: a packet of SRT's packet filter (FEC), sent as a data packet
// whose message number is 0, under the sequence number of the last data
// packet before it; it is no data packet and no copy of one.
enum class SrtKind : std::uint8_t { kNotSrt, kData, kFilter, kControl };

// The control types counted one by one; every other type (congestion
// warning, peer error, user-defined 0x7FFF, ...) is kOther.
enum class SrtControlType : std::uint8_t {
    kHandshake,
    kKeepalive,
    kAck,
    kNak,
    kShutdown,
    kAckAck,
    kDropRequest,
    kOther,
};
constexpr int kSrtControlTypes = 8;

struct SrtHeader {
    SrtKind kind = SrtKind::kNotSrt;

    // Data and filter packets.
    std::uint32_t seq = 0;
    bool retransmitted = false;  // the R flag

    // Every packet's: microseconds since its sender's socket started,
    // wrapping at 2^32. A copy keeps the timestamp of its first sending.
    std::uint32_t timestamp = 0;

    // Control packets.
    SrtControlType type = SrtControlType::kOther;
    // An ACK's first CIF word: the sequence number the receiver expects
    // next, so every number before it is acknowledged. Absent when the CIF
    // is shorter than one word.
    std::optional<std::uint32_t> ackSeq;
    // An ACK's round-trip time in microseconds: small (16-byte CIF) and
    // full ACKs carry it, light ones (4-byte CIF) do not.
    std::optional<std::uint32_t> rttUs;
    // The CIF, inside the datagram read; cifLength may be 0.
    const std::uint8_t* cif = nullptr;
    int cifLength = 0;
};

SrtHeader ReadSrtHeader(const std::uint8_t* data, int length);

// True when a conversation's first datagram opens an SRT one: a control
// packet of type handshake, long enough for a handshake CIF, whose version
// field is 4 (a caller's induction) or 5.
bool IsSrtHandshake(const std::uint8_t* data, int length);

// The big-endian 32-bit word at p (SRT's byte order).
inline std::uint32_t SrtWordAt(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Visits each well-formed entry of a NAK's loss list as visit(first, last):
// a single lost number as (n, n), a range as its two ends, last possibly
// wrapped past 2^31 - 1. Returns how many entries were malformed and
// skipped, as SRT refuses them: a range whose end does not come at or after
// its start (the short way round), a range start (top bit set) with no end
// word after it or whose next word is itself a range start, a last partial
// word. Visits nothing for any other packet.
template <typename Visit>
std::int64_t ForEachNakEntry(const SrtHeader& header, Visit&& visit) {
    if (header.kind != SrtKind::kControl || header.type != SrtControlType::kNak) return 0;
    constexpr std::uint32_t kRangeStart = 0x80000000u;
    const int words = header.cifLength / 4;
    std::int64_t malformed = header.cifLength % 4 != 0 ? 1 : 0;
    const auto word = [&header](int index) { return SrtWordAt(header.cif + 4 * index); };
    for (int i = 0; i < words; ++i) {
        const std::uint32_t first = word(i);
        if ((first & kRangeStart) == 0) {
            visit(first, first);
        } else if (i + 1 < words && (word(i + 1) & kRangeStart) == 0) {
            const std::uint32_t start = first & kSrtSeqMask;
            const std::uint32_t end = word(i + 1);
            if (SeqOffset(start, end) < 0) {
                ++malformed;
            } else {
                visit(start, end);
            }
            ++i;
        } else {
            ++malformed;
        }
    }
    return malformed;
}

// What a NAK's loss list holds: the sequence numbers it lists, ranges
// counted whole (a well-formed range holds at most 2^30), and the entries
// skipped as malformed, which add nothing.
struct NakList {
    std::int64_t lost = 0;
    std::int64_t malformed = 0;
};
NakList ReadNakList(const SrtHeader& header);

}  // namespace lagwell
