// SRT datagrams crafted byte by byte for the SRT view's tests: the header
// fields in network byte order, the control information as 32-bit words.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "relay/srt_header.h"

namespace lagwell::srttest {

using Datagram = std::vector<std::uint8_t>;

inline void PutWord(Datagram& datagram, std::uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) datagram.push_back(static_cast<std::uint8_t>(word >> shift));
}

// word1 holds PP, O, KK, R and the message number; R is bit 26.
inline Datagram DataWith(std::uint32_t seq, std::uint32_t word1, int payload = 8) {
    Datagram datagram;
    PutWord(datagram, seq & 0x7FFFFFFFu);
    PutWord(datagram, word1);
    PutWord(datagram, 123456);  // timestamp
    PutWord(datagram, 0xABCD);  // destination socket id
    datagram.resize(datagram.size() + static_cast<std::size_t>(payload), 0xEE);
    return datagram;
}

inline Datagram Data(std::uint32_t seq, bool retransmitted = false) {
    return DataWith(seq, (retransmitted ? 1u << 26 : 0u) | 0xC0000001u);  // a solo packet, message 1
}

// A packet of SRT's packet filter: message number 0.
inline Datagram Filter(std::uint32_t seq) { return DataWith(seq, 0xC0000000u); }

inline Datagram Control(std::uint32_t type, std::initializer_list<std::uint32_t> cif = {}) {
    Datagram datagram;
    PutWord(datagram, 0x80000000u | type << 16);
    PutWord(datagram, 1);  // type-specific: the ACK number of an ACK
    PutWord(datagram, 123456);
    PutWord(datagram, 0xABCD);
    for (std::uint32_t word : cif) PutWord(datagram, word);
    return datagram;
}

constexpr std::uint32_t kAckType = 2;
constexpr std::uint32_t kNakType = 3;
constexpr std::uint32_t kRangeStart = 0x80000000u;

// Full: seven words (position, RTT, RTT variance, buffer, three rates).
inline Datagram FullAck(std::uint32_t nextExpected, std::uint32_t rttUs) {
    return Control(kAckType, {nextExpected, rttUs, 1000, 8192, 100, 1000, 50000});
}
inline Datagram SmallAck(std::uint32_t nextExpected, std::uint32_t rttUs) {
    return Control(kAckType, {nextExpected, rttUs, 1000, 8192});
}
inline Datagram LightAck(std::uint32_t nextExpected) { return Control(kAckType, {nextExpected}); }

inline Datagram Handshake(std::uint32_t version) {
    // Version, encryption|extension, initial seq, MTU, flow window, type,
    // socket id, SYN cookie, peer address.
    return Control(0, {version, 2, 1000, 1500, 8192, 1, 0x1234, 0, 0x0100007F, 0, 0, 0});
}

// The same datagram with another timestamp (microseconds since its
// sender's start).
inline Datagram WithTimestamp(Datagram datagram, std::uint32_t timestamp) {
    for (int i = 0; i < 4; ++i)
        datagram[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
    return datagram;
}

constexpr std::uint32_t kHsReq = 1;
constexpr std::uint32_t kHsRsp = 2;
constexpr std::uint32_t kKmReq = 3;
constexpr std::uint32_t kTsbpdSend = 1;
constexpr std::uint32_t kTsbpdReceive = 2;

// A version 5 conclusion handshake with extensions: each {type, contents}.
inline Datagram Conclusion(std::initializer_list<std::pair<std::uint32_t, std::vector<std::uint32_t>>> extensions) {
    Datagram datagram = Control(0, {5, 0x00000005, 1000, 1500, 8192, 0xFFFFFFFFu, 0x1234, 0x5678, 0x0100007F, 0, 0, 0});
    for (const auto& [type, contents] : extensions) {
        PutWord(datagram, type << 16 | static_cast<std::uint32_t>(contents.size()));
        for (std::uint32_t word : contents) PutWord(datagram, word);
    }
    return datagram;
}

// Its HSREQ or HSRSP extension: SRT version, flags, the receiver's and
// the sender's TSBPD delay.
inline std::vector<std::uint32_t> Delays(std::uint32_t flags, std::uint32_t receiverMs, std::uint32_t senderMs) {
    return {0x010501, flags, receiverMs << 16 | senderMs};
}

inline SrtHeader Read(const Datagram& datagram) {
    return ReadSrtHeader(datagram.data(), static_cast<int>(datagram.size()));
}

}  // namespace lagwell::srttest
