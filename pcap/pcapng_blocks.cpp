/*
 * Builds each pcapng block directly at the end of the caller's string. The Append functions drive
 * a Block in a fixed order: the constructor writes the type and a placeholder length, then come
 * the fixed fields, then the options, and End fills in the length and repeats it. For a packet,
 * IPv4 and UDP headers are made up first from the datagram's ends and length, and go in front of
 * its kept bytes.
 */
#include "pcap/pcapng_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lagwell {

namespace {

// The bytes read the same in either order, so a reader can recognise this block before the magic
// has told it the byte order.
constexpr std::uint32_t kSectionHeaderType = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescriptionType = 0x00000001;
constexpr std::uint32_t kEnhancedPacketType = 0x00000006;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
// The header is written before any packet, when the section's length cannot be known yet.
constexpr std::uint64_t kUnknownSectionLength = 0xFFFFFFFFFFFFFFFF;

constexpr std::uint16_t kOptEndOfOpt = 0;
constexpr std::uint16_t kOptComment = 1;
constexpr std::uint16_t kShbUserAppl = 4;
constexpr std::uint16_t kIfName = 2;
constexpr std::uint16_t kIfDescription = 3;
constexpr std::uint16_t kIfTsresol = 9;
constexpr std::uint8_t kMicroseconds = 6;  // if_tsresol: 10^-6 s
constexpr std::size_t kMaxOptionValue = 0xFFFF;

constexpr std::uint8_t kIpv4Ihl5 = 0x45;  // version 4, a 5-word header
constexpr std::uint16_t kDontFragment = 0x4000;
constexpr std::uint8_t kTtl = 64;
constexpr std::uint8_t kProtocolUdp = 17;

void PutLe16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

void PutLe32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// One block appended to out in place: its type and a length field patched
// when it ends, its fields and options in between, each padded to 4 bytes
// from the block's start.
class Block {
public:
    // Keeps an offset, not a pointer, because the string may move as it grows. Nothing else may
    // append to it until End.
    Block(std::string& out, std::uint32_t type) : m_out(out), m_start(out.size()) {
        PutLe32(m_out, type);
        PutLe32(m_out, 0);  // total length, patched in End
    }
    void Le16(std::uint16_t value) { PutLe16(m_out, value); }
    void Le32(std::uint32_t value) { PutLe32(m_out, value); }
    void Bytes(const void* data, std::size_t size) {
        m_out.append(static_cast<const char*>(data), size);
        Pad();
    }
    // The cut keeps the 16-bit length from wrapping: 65536 bytes would be written as 0. The length
    // leaves out the padding, so a 9-byte name is stored with length 9 and followed by 3 zero
    // bytes.
    void Option(std::uint16_t code, std::string_view value) {
        value = value.substr(0, kMaxOptionValue);
        Le16(code);
        Le16(static_cast<std::uint16_t>(value.size()));
        Bytes(value.data(), value.size());
    }
    void EndOfOptions() {
        Le16(kOptEndOfOpt);
        Le16(0);
    }
    void End() {
        // The 4 added is the closing length, not yet appended. A block with no body has 8 bytes so
        // far and a total of 12. The same total at both ends lets a reader step through the file
        // backwards.
        const auto total = static_cast<std::uint32_t>(m_out.size() - m_start + 4);
        for (int i = 0; i < 4; ++i) m_out[m_start + 4 + i] = static_cast<char>((total >> (8 * i)) & 0xFF);
        Le32(total);
    }

private:
    // The outer remainder turns 4 into 0 when the block is already aligned: at 9 bytes 3 are
    // added, at 8 none.
    void Pad() { m_out.append((4 - (m_out.size() - m_start) % 4) % 4, '\0'); }

    std::string& m_out;
    const std::size_t m_start;
};

//   IPv4: | version, IHL | TOS | total length (2) | identification (2) | flags, fragment offset (2) |
//         | TTL | protocol | header checksum (2) | source address (4) | destination address (4) |
//   UDP:  | source port (2) | destination port (2) | length (2) | checksum (2) |
std::array<std::uint8_t, kIpv4UdpHeaderBytes> Ipv4UdpHeaders(const UdpEnds& ends, std::size_t datagramLength) {
    // Starts as all zeros, and the fields not set below stay 0.
    std::array<std::uint8_t, kIpv4UdpHeaderBytes> h{};
    const auto be16 = [&h](std::size_t at, std::size_t value) {
        h[at] = static_cast<std::uint8_t>(value >> 8);
        h[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    };
    h[0] = kIpv4Ihl5;
    // Fits 16 bits only because AppendEnhancedPacket caps the datagram length: 28 + 65507 is
    // 65535.
    be16(2, kIpv4UdpHeaderBytes + datagramLength);
    be16(6, kDontFragment);  // identification 0: every datagram whole, none a fragment
    h[8] = kTtl;
    h[9] = kProtocolUdp;
    std::memcpy(&h[12], &ends.source.sin_addr.s_addr, 4);  // addresses and ports: already in network order
    std::memcpy(&h[16], &ends.destination.sin_addr.s_addr, 4);
    std::memcpy(&h[20], &ends.source.sin_port, 2);
    std::memcpy(&h[22], &ends.destination.sin_port, 2);
    be16(24, kUdpHeaderBytes + datagramLength);  // UDP checksum 0: none computed, which IPv4 allows
    // Must follow every other write to the IPv4 header, since it sums those bytes. The UDP header
    // is not part of it.
    be16(10, Ipv4HeaderChecksum(std::span(h).first<kIpv4HeaderBytes>()));
    return h;
}

}  // namespace

std::uint16_t Ipv4HeaderChecksum(std::span<const std::uint8_t, kIpv4HeaderBytes> header) {
    // Nine 16-bit words cannot overflow 32 bits, so the carries are folded in at the end. One fold
    // may not be enough: 0x2FFFE becomes 0x10000, then 1, whose complement is 0xFFFE.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kIpv4HeaderBytes; i += 2) {
        if (i == 10) continue;  // the checksum field itself
        sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
    }
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

void AppendSectionHeader(std::string& out, std::string_view application) {
    Block block(out, kSectionHeaderType);
    block.Le32(kByteOrderMagic);
    block.Le16(1);  // major version
    block.Le16(0);  // minor version
    // One 64-bit little-endian field, hence the low half first, unlike the packet time in
    // AppendEnhancedPacket.
    block.Le32(static_cast<std::uint32_t>(kUnknownSectionLength & 0xFFFFFFFF));
    block.Le32(static_cast<std::uint32_t>(kUnknownSectionLength >> 32));
    block.Option(kShbUserAppl, application);
    block.EndOfOptions();
    block.End();
}

void AppendInterfaceDescription(std::string& out, std::string_view name, std::string_view description,
                                std::uint32_t snapLength) {
    Block block(out, kInterfaceDescriptionType);
    block.Le16(kLinkTypeRaw);
    block.Le16(0);  // reserved
    block.Le32(snapLength);
    block.Option(kIfName, name);
    block.Option(kIfDescription, description);
    // The value is a single byte, so a view of the constant itself serves and byte order plays no
    // part.
    block.Option(kIfTsresol, std::string_view(reinterpret_cast<const char*>(&kMicroseconds), 1));
    block.EndOfOptions();
    block.End();
}

void AppendEnhancedPacket(std::string& out, const PcapngPacket& packet) {
    const std::size_t datagramLength = std::min(packet.datagramLength, kMaxUdpPayload);
    // Keeps the captured length from exceeding the original length when the datagram length was
    // capped or is smaller than the bytes given.
    const std::span<const std::uint8_t> kept = packet.kept.first(std::min(packet.kept.size(), datagramLength));
    const auto time = static_cast<std::uint64_t>(packet.timeUs);
    const auto headers = Ipv4UdpHeaders(packet.ends, datagramLength);
    Block block(out, kEnhancedPacketType);
    block.Le32(packet.interfaceId);
    // The time goes in as two 32-bit numbers, high half first: 4294967301 us is written as 1, then
    // 5.
    block.Le32(static_cast<std::uint32_t>(time >> 32));
    block.Le32(static_cast<std::uint32_t>(time & 0xFFFFFFFF));
    // Captured length, then original length, both with the made-up headers: 64 bytes kept of a
    // 1316-byte datagram give 92 and 1344.
    block.Le32(static_cast<std::uint32_t>(kIpv4UdpHeaderBytes + kept.size()));
    block.Le32(static_cast<std::uint32_t>(kIpv4UdpHeaderBytes + datagramLength));
    // The headers take 28 bytes, a multiple of 4, so no padding falls between them and the
    // datagram. A header size that is not would break the packet data here.
    block.Bytes(headers.data(), headers.size());
    block.Bytes(kept.data(), kept.size());
    // Without a comment the block has no options at all, not even the end marker.
    if (!packet.comment.empty()) {
        block.Option(kOptComment, packet.comment);
        block.EndOfOptions();
    }
    block.End();
}

}  // namespace lagwell
