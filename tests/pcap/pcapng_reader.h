// A reader of the pcapng files the capture tests make: the blocks in order,
// each with its type and body, and for a packet its fields and comment. It
// checks the framing every block must have (lengths a multiple of 4, the
// two copies of the total length equal, the file ending on a block's end)
// and fails the test where it does not hold.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lagwell::pcaptest {

inline std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}
inline std::uint16_t Le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                      static_cast<std::uint8_t>(bytes.at(at + 1)) << 8);
}
inline std::uint16_t Be16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) << 8 |
                                      static_cast<std::uint8_t>(bytes.at(at + 1)));
}

struct Block {
    std::uint32_t type = 0;
    std::string body;  // between the two total lengths
};

struct Packet {
    std::uint32_t interfaceId = 0;
    std::uint64_t timeUs = 0;
    std::uint32_t captured = 0;
    std::uint32_t original = 0;
    std::string data;     // the captured bytes, IPv4 header first
    std::string comment;  // its opt_comment, empty when none
};

inline std::string FileBytes(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

inline std::vector<Block> Blocks(const std::string& bytes) {
    std::vector<Block> blocks;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint32_t total = Le32(bytes, at + 4);
        EXPECT_EQ(total % 4, 0u) << "block at " << at;
        EXPECT_GE(total, 12u) << "block at " << at;
        if (total < 12 || at + total > bytes.size()) {
            ADD_FAILURE() << "block at " << at << " runs past the end";
            break;
        }
        EXPECT_EQ(Le32(bytes, at + total - 4), total) << "block at " << at;
        blocks.push_back({Le32(bytes, at), bytes.substr(at + 8, total - 12)});
        at += total;
    }
    return blocks;
}

// The options from body's offset on, as code and value, up to opt_endofopt.
inline std::vector<std::pair<std::uint16_t, std::string>> Options(const std::string& body, std::size_t at) {
    std::vector<std::pair<std::uint16_t, std::string>> options;
    while (at + 4 <= body.size()) {
        const std::uint16_t code = Le16(body, at);
        const std::uint16_t length = Le16(body, at + 2);
        if (code == 0) break;
        options.emplace_back(code, body.substr(at + 4, length));
        const std::size_t padded = (length + 3u) & ~3u;
        EXPECT_EQ(body.substr(at + 4 + length, padded - length), std::string(padded - length, '\0'));
        at += 4 + padded;
    }
    return options;
}

inline Packet PacketOf(const Block& block) {
    EXPECT_EQ(block.type, 6u);
    Packet packet;
    const std::string& b = block.body;
    packet.interfaceId = Le32(b, 0);
    packet.timeUs = static_cast<std::uint64_t>(Le32(b, 4)) << 32 | Le32(b, 8);
    packet.captured = Le32(b, 12);
    packet.original = Le32(b, 16);
    packet.data = b.substr(20, packet.captured);
    for (const auto& [code, value] : Options(b, 20 + ((packet.captured + 3u) & ~3u))) {
        if (code == 1) packet.comment = value;
    }
    return packet;
}

inline std::vector<Packet> Packets(const std::string& path) {
    std::vector<Packet> packets;
    for (const Block& block : Blocks(FileBytes(path))) {
        if (block.type == 6) packets.push_back(PacketOf(block));
    }
    return packets;
}

}  // namespace lagwell::pcaptest
