// One datagram's record and the lists it travels through.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

// A plain record: created zero-filled, reused without clearing. Its holder
// (a list under m_mutexLists, the capture step or one worker) is its only
// reader and writer.
struct CSrtPacket {
    static constexpr int kBufferSize = 1536;
    static constexpr int kMaxDatagram = kBufferSize - 1;  // every receive is offered 1535 bytes

    std::uint8_t m_data[kBufferSize];
    std::uint32_t m_dwTick;  // receive tick while queued; due tick once the sender has taken it
    std::int32_t m_nLength;  // bytes of the datagram in m_data
};

// Shared ownership of one packet, always moved so each packet has one owner.
using CSrtPacketPtr = std::shared_ptr<CSrtPacket>;
// A first-in first-out list of packet handles (appended at the back, taken
// from the front).
using CPacketList = std::list<CSrtPacketPtr>;
