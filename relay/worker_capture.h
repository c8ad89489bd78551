// A worker's side of the packet capture (pcap/packet_capture.h): what it
// hands over of each datagram it reads, once its fate is decided, and of
// each it sends. Off (every call does nothing) without a capture.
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
    // Lagwell's socket); what it sends goes the other way.
    WorkerCapture(System& system, PacketCapture* capture, CaptureSide side, const UdpEnds& readEnds);

    // A datagram read, length bytes of packet, at arrivalUs: droppedBy is
    // the stage that dropped it, null when it was kept.
    void Read(const Packet& packet, int length, std::int64_t arrivalUs, const Stage* droppedBy);
    // The packet was sent just now.
    void Sent(const Packet& packet);

private:
    System& m_system;
    PacketCapture* const m_capture;
    const CaptureSide m_side;
    const CaptureInterface m_from;  // what this side reads
    const CaptureInterface m_to;    // what this side sends
    const UdpEnds m_readEnds;
    const UdpEnds m_sentEnds;
};

}  // namespace lagwell
