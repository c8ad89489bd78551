// The pcapng blocks byte by byte: the Section Header and an Interface
// Description exactly, the Enhanced Packet's lengths, padding, comment and
// synthetic IPv4 and UDP headers over a table of sizes, and the IPv4
// checksum on known headers.
#include "pcap/pcapng_blocks.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcap/pcapng_reader.h"

namespace lagwell {

namespace {

using pcaptest::Be16;
using pcaptest::Blocks;
using pcaptest::Le32;

std::string Bytes(std::initializer_list<int> bytes) {
    std::string text;
    for (int byte : bytes) text += static_cast<char>(byte);
    return text;
}

sockaddr_in End(const char* address, std::uint16_t port) {
    sockaddr_in end{};
    end.sin_family = AF_INET;
    end.sin_port = htons(port);
    inet_pton(AF_INET, address, &end.sin_addr);
    return end;
}

TEST(PcapngBlocks, SectionHeaderIsLittleEndianOfUnknownLengthNamingItsApplication) {
    std::string out;
    AppendSectionHeader(out, "lagwell");
    EXPECT_EQ(out, Bytes({0x0A, 0x0D, 0x0D, 0x0A, 44,   0,    0,    0,    0x4D, 0x3C, 0x2B, 0x1A, 1, 0,   0,
                          0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 4,    0,    7,    0, 'l', 'a',
                          'g',  'w',  'e',  'l',  'l',  0,    0,    0,    0,    0,    44,   0,    0, 0}));
}

TEST(PcapngBlocks, InterfaceDescriptionIsRawIpInMicroseconds) {
    std::string out;
    AppendInterfaceDescription(out, "from-client", "d", 92);
    EXPECT_EQ(out, Bytes({1, 0,   0,   0,   56,  0,   0,   0,   101, 0,   0,   0,   92, 0, 0,  0, 2, 0,   11,
                          0, 'f', 'r', 'o', 'm', '-', 'c', 'l', 'i', 'e', 'n', 't', 0,  3, 0,  1, 0, 'd', 0,
                          0, 0,   9,   0,   1,   0,   6,   0,   0,   0,   0,   0,   0,  0, 56, 0, 0, 0}));
}

TEST(PcapngBlocks, EnhancedPacketKeepsTheFirstBytesAndTellsTheWholeLength) {
    const std::vector<std::uint8_t> payload(2000, 0xEE);
    const struct {
        std::size_t kept;
        std::size_t datagram;
        std::size_t commentLength;
        std::uint32_t blockLength;  // framing, padding and options included
        std::uint32_t captured;
        std::uint32_t original;
    } cases[] = {
        {0, 0, 0, 60, 28, 28},                      // an empty datagram, no comment: no options at all
        {5, 5, 9, 88, 33, 33},                      // 33 bytes padded to 36; the comment's 9 to 12
        {4, 1316, 1, 76, 32, 1344},                 // a datagram cut to its first bytes
        {8, 4, 4, 76, 32, 32},                      // more kept than the datagram has: only the datagram
        {64, 70000, 0, 124, 92, 65535},             // longer than IPv4 can tell: the largest it can
        {0, 0, 70000, 60 + 4 + 65536 + 4, 28, 28},  // a comment longer than an option: cut to 65535
    };
    for (const auto& c : cases) {
        const std::string comment(c.commentLength, 'c');
        PcapngPacket packet;
        packet.interfaceId = 3;
        packet.timeUs = 0x123456789A;
        packet.ends = {End("192.0.2.1", 5000), End("198.51.100.7", 9000)};
        packet.kept = std::span(payload).first(c.kept);
        packet.datagramLength = c.datagram;
        packet.comment = comment;
        std::string out;
        AppendEnhancedPacket(out, packet);
        SCOPED_TRACE(testing::Message() << "kept " << c.kept << " of " << c.datagram << ", comment "
                                        << c.commentLength);

        const auto blocks = Blocks(out);
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(out.size(), c.blockLength);
        const pcaptest::Packet read = pcaptest::PacketOf(blocks[0]);
        EXPECT_EQ(read.interfaceId, 3u);
        EXPECT_EQ(read.timeUs, 0x123456789Au);
        EXPECT_EQ(Le32(blocks[0].body, 4), 0x12u);  // the high word first
        EXPECT_EQ(read.captured, c.captured);
        EXPECT_EQ(read.original, c.original);
        EXPECT_EQ(Be16(read.data, 2), c.original);        // IPv4 total length
        EXPECT_EQ(Be16(read.data, 24), c.original - 20);  // UDP length
        EXPECT_EQ(read.data.substr(28), std::string(c.captured - 28, '\xEE'));
        EXPECT_EQ(read.comment, comment.substr(0, 65535));
    }
}

TEST(PcapngBlocks, HeadersCarryTheConversationsEndsAndAValidChecksum) {
    PcapngPacket packet;
    packet.ends = {End("192.0.2.1", 5000), End("198.51.100.7", 9000)};
    packet.datagramLength = 100;
    std::string out;
    AppendEnhancedPacket(out, packet);
    const std::string headers = pcaptest::PacketOf(Blocks(out).at(0)).data;
    // Version 4, 5 words, length 128, no fragment (DF), TTL 64, UDP; the
    // checksum (bytes 10 and 11) apart; then the ports, length 108, no UDP
    // checksum.
    EXPECT_EQ(headers.substr(0, 10), Bytes({0x45, 0, 0, 128, 0, 0, 0x40, 0, 64, 17}));
    EXPECT_EQ(headers.substr(12), Bytes({192, 0, 2, 1, 198, 51, 100, 7, 0x13, 0x88, 0x23, 0x28, 0, 108, 0, 0}));
    // A header whose checksum is right sums, its checksum included, to
    // 0xFFFF in ones' complement.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2) sum += Be16(headers, i);
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(sum, 0xFFFFu);
}

TEST(PcapngBlocks, Ipv4HeaderChecksumOfKnownHeaders) {
    const struct {
        std::array<std::uint8_t, 20> header;
        std::uint16_t checksum;
    } cases[] = {
        // A textbook header, its own checksum in place (it is left out).
        {{0x45, 0, 0, 0x73, 0, 0, 0x40, 0, 0x40, 0x11, 0xB8, 0x61, 0xC0, 0xA8, 0, 1, 0xC0, 0xA8, 0, 0xC7}, 0xB861},
        {{}, 0xFFFF},
        // Nine words of 0xFFFF: the carries fold more than once.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x0000},
    };
    for (const auto& c : cases) EXPECT_EQ(Ipv4HeaderChecksum(c.header), c.checksum);
}

}  // namespace

}  // namespace lagwell
