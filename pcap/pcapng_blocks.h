// The pcapng blocks a capture of the relayed conversation is made of, as
// Wireshark reads them: a Section Header, an Interface Description for each
// direction and side (raw IP, microsecond times), and an Enhanced Packet
// for each datagram, whose data is an IPv4 and a UDP header made from the
// conversation's endpoints followed by the first bytes of the datagram, and
// whose comment tells what Lagwell did with it.
//
// Blocks and their numbers are written little-endian (the Section Header's
// byte-order magic tells readers so); the IPv4 and UDP headers in network
// order. Each block is appended to a byte string; nothing here touches a
// file or keeps state, so any thread may call it.
//
//   block:   | type (4) | total length (4) | body, padded to 4 | total length (4) |
//   option:  | code (2) | length (2) | value, padded to 4 |   ... | 0 (2) | 0 (2) |
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lagwell {

// Raw IP: each packet starts with its IPv4 header (LINKTYPE_RAW).
constexpr std::uint16_t kLinkTypeRaw = 101;
// What the synthetic headers before each datagram take.
constexpr std::size_t kIpv4HeaderBytes = 20;
constexpr std::size_t kUdpHeaderBytes = 8;
constexpr std::size_t kIpv4UdpHeaderBytes = kIpv4HeaderBytes + kUdpHeaderBytes;
// The largest datagram an IPv4 header can tell of.
constexpr std::size_t kMaxUdpPayload = 65535 - kIpv4UdpHeaderBytes;

// A datagram's addresses and ports as it travelled (sin_addr and sin_port
// in network order, as the sockets give them).
struct UdpEnds {
    sockaddr_in source{};
    sockaddr_in destination{};
};

struct PcapngPacket {
    std::uint32_t interfaceId = 0;  // its Interface Description's place in the section, from 0
    std::int64_t timeUs = 0;        // microseconds since 1970 (UTC)
    UdpEnds ends;
    std::span<const std::uint8_t> kept;  // the first bytes of the datagram, those the capture keeps
    std::size_t datagramLength = 0;      // the whole datagram's bytes (at least kept's, at most kMaxUdpPayload)
    std::string_view comment;            // none when empty
};

// A Section Header of unknown length, naming the application that wrote it
// (shb_userappl).
void AppendSectionHeader(std::string& out, std::string_view application);

// An Interface Description of raw IP with microsecond times (if_tsresol 6)
// keeping at most snapLength bytes of each packet, headers included.
void AppendInterfaceDescription(std::string& out, std::string_view name, std::string_view description,
                                std::uint32_t snapLength);

// An Enhanced Packet Block: the headers and kept bytes captured, the
// headers and the whole datagram as its original length. A comment longer
// than an option can hold (65535 bytes) is cut.
void AppendEnhancedPacket(std::string& out, const PcapngPacket& packet);

// The IPv4 header checksum: the ones' complement of the ones' complement
// sum of the header's 16-bit words, its checksum field taken as 0.
std::uint16_t Ipv4HeaderChecksum(std::span<const std::uint8_t, kIpv4HeaderBytes> header);

}  // namespace lagwell
