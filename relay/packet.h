// One datagram's record and the lists it travels through.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

namespace lagwell {

// A plain record: created zero-filled, reused without clearing. Its holder
// (a list of the pool, the capture or one worker) is its only reader and
// writer.
struct Packet {
    static constexpr int kBufferSize = 1536;
    static constexpr int kMaxDatagram = kBufferSize - 1;  // every receive is offered 1535 bytes

    std::uint8_t data[kBufferSize];
    std::int64_t dueUs;   // when it may leave, on the seam's NowUs clock
    std::int64_t readUs;  // when it was read, on the same clock (the capture's delay)
    std::int32_t length;  // bytes of the datagram in data
    // Set for every datagram queued in an SRT run by the worker that read
    // it: an SRT copy whose departure its direction's view waits for
    // (relay/srt_direction_view.h). Stale on the capture's packet, a
    // handshake, which no view takes for a copy.
    bool srtCopy;
    std::uint8_t captureMarks;  // what the capture tells of its sending (CaptureMark bits)
};

// Shared ownership of one packet, always moved so each packet has one owner.
using PacketHandle = std::shared_ptr<Packet>;
// First in, first out: appended at the back, taken from the front. Every
// hand-over between lists is a splice, so relaying allocates nothing.
using PacketList = std::list<PacketHandle>;

}  // namespace lagwell
