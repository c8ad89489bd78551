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

enum class SrtKind : std::uint8_t { kNotSrt, kData, kControl };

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

    // Data packets.
    std::uint32_t seq = 0;
    bool retransmitted = false;  // the R flag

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

// Visits each entry of a NAK's loss list as visit(first, last): a single
// lost number as (n, n), a range as its two ends, last possibly wrapped past
// 2^31 - 1. A range start (top bit set) with no end word after it, or whose
// next word is itself a range start, is skipped; so is a last partial word.
// Visits nothing for any other packet.
template <typename Visit>
void ForEachNakEntry(const SrtHeader& header, Visit&& visit) {
    if (header.kind != SrtKind::kControl || header.type != SrtControlType::kNak) return;
    constexpr std::uint32_t kRangeStart = 0x80000000u;
    const int words = header.cifLength / 4;
    const auto word = [&header](int index) { return SrtWordAt(header.cif + 4 * index); };
    for (int i = 0; i < words; ++i) {
        const std::uint32_t first = word(i);
        if ((first & kRangeStart) == 0) {
            visit(first, first);
        } else if (i + 1 < words && (word(i + 1) & kRangeStart) == 0) {
            visit(first & kSrtSeqMask, word(i + 1));
            ++i;
        }
    }
}

// How many sequence numbers a NAK lists, ranges counted whole: one step per
// entry, whatever a range's length (up to 2^31).
std::int64_t NakLostCount(const SrtHeader& header);

}  // namespace lagwell
