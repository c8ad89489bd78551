#include "relay/srt_header.h"

namespace lagwell {

namespace {

constexpr std::uint32_t kControlBit = 0x80000000u;
constexpr std::uint32_t kRetransmittedBit = 1u << 26;  // word 1: PP(2) O(1) KK(2) R(1) message number(26)
constexpr std::uint32_t kMessageNumberMask = (1u << 26) - 1;
constexpr std::uint32_t kControlTypeMask = 0x7FFF;  // word 0: 1(1) type(15) subtype(16)

SrtControlType ControlType(std::uint32_t type) {
    switch (type) {
        case 0:
            return SrtControlType::kHandshake;
        case 1:
            return SrtControlType::kKeepalive;
        case 2:
            return SrtControlType::kAck;
        case 3:
            return SrtControlType::kNak;
        case 5:
            return SrtControlType::kShutdown;
        case 6:
            return SrtControlType::kAckAck;
        case 7:
            return SrtControlType::kDropRequest;
        default:
            return SrtControlType::kOther;
    }
}

}  // namespace

SrtHeader ReadSrtHeader(const std::uint8_t* data, int length) {
    SrtHeader header;
    if (data == nullptr || length < kSrtHeaderSize) return header;
    const std::uint32_t word0 = SrtWordAt(data);
    header.timestamp = SrtWordAt(data + 8);
    if ((word0 & kControlBit) == 0) {
        const std::uint32_t word1 = SrtWordAt(data + 4);
        header.kind = (word1 & kMessageNumberMask) == 0 ? SrtKind::kFilter : SrtKind::kData;
        header.seq = word0 & kSrtSeqMask;
        header.retransmitted = (word1 & kRetransmittedBit) != 0;
        return header;
    }
    header.kind = SrtKind::kControl;
    header.type = ControlType((word0 >> 16) & kControlTypeMask);
    header.cif = data + kSrtHeaderSize;
    header.cifLength = length - kSrtHeaderSize;
    if (header.type == SrtControlType::kAck) {
        if (header.cifLength >= 4) header.ackSeq = SrtWordAt(header.cif) & kSrtSeqMask;
        if (header.cifLength >= 16) header.rttUs = SrtWordAt(header.cif + 4);
    }
    return header;
}

bool IsSrtHandshake(const std::uint8_t* data, int length) {
    // Also guarantees that the version word below can be read. A null pointer comes back as
    // kNotSrt and is refused there.
    if (length < kSrtHeaderSize + kSrtHandshakeCifSize) return false;
    const SrtHeader header = ReadSrtHeader(data, length);
    if (header.kind != SrtKind::kControl || header.type != SrtControlType::kHandshake) return false;
    const std::uint32_t version = SrtWordAt(header.cif);
    return version == 4 || version == 5;
}

NakList ReadNakList(const SrtHeader& header) {
    NakList list;
    list.malformed = ForEachNakEntry(
        header, [&list](std::uint32_t first, std::uint32_t last) { list.lost += SeqRangeCount(first, last); });
    return list;
}

}  // namespace lagwell
