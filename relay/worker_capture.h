// A worker's side of the packet capture (pcap/packet_capture.h): what it
// hands over of each datagram it reads, once its fate is decided, and of
// each it sends on the other side's socket. Off (every call does nothing)
// without a capture.
//
// Not thread-safe: one per worker, used by its thread alone; the capture's
// Record for the worker's side is made for that.
#pragma once

#include <cstdint>

#include "pcap/packet_capture.h"
#include "relay/packet.h"
#include "relay/stage.h"
#include "sys/system.h"

namespace lagwell {

class WorkerCapture {
public:
    // capture: null when off, else it outlives the worker. readEnds: the
    // ends of a datagram this side reads (source: its peer, destination:
    // Lagwell's socket); otherReadEnds: those of the other side, whose
    // socket this worker sends on, the other way.
    WorkerCapture(System& system, PacketCapture* capture, CaptureSide side, const UdpEnds& readEnds,
                  const UdpEnds& otherReadEnds);

    // A datagram read, length bytes of data, at arrivalUs: droppedBy is the
    // stage that dropped it, null when it was kept.
    void Read(const std::uint8_t* data, int length, std::int64_t arrivalUs, const Stage* droppedBy);
    // A datagram read at readUs was sent just now; marks: CaptureMark bits.
    void Sent(const std::uint8_t* data, int length, std::int64_t readUs, std::uint8_t marks);

private:
    System& m_system;
    PacketCapture* const m_capture;
    const CaptureSide m_side;
    const CaptureInterface m_from;  // what this side reads
    const CaptureInterface m_to;    // what this side sends, to the other side's peer
    const UdpEnds m_readEnds;
    const UdpEnds m_sentEnds;
};

}  // namespace lagwell
