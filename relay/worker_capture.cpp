#include "relay/worker_capture.h"

namespace lagwell {

WorkerCapture::WorkerCapture(System& system, PacketCapture* capture, CaptureSide side, const UdpEnds& readEnds)
    : m_system(system),
      m_capture(capture),
      m_side(side),
      m_from(side == CaptureSide::kClient ? CaptureInterface::kFromClient : CaptureInterface::kFromRemote),
      m_to(side == CaptureSide::kClient ? CaptureInterface::kToClient : CaptureInterface::kToRemote),
      m_readEnds(readEnds),
      m_sentEnds{readEnds.destination, readEnds.source} {}

void WorkerCapture::Read(const Packet& packet, int length, std::int64_t arrivalUs, const Stage* droppedBy) {
    if (m_capture == nullptr) return;
    const CaptureFate fate = droppedBy != nullptr ? droppedBy->DropFate() : CaptureFate::kNone;
    const auto bytes = static_cast<std::size_t>(length);
    m_capture->Record(m_side, {arrivalUs, m_from, fate, 0, 0, m_readEnds, bytes}, packet.data, bytes);
}

void WorkerCapture::Sent(const Packet& packet) {
    if (m_capture == nullptr) return;
    const std::int64_t nowUs = m_system.NowUs();
    const auto bytes = static_cast<std::size_t>(packet.length);
    m_capture->Record(m_side, {nowUs, m_to, CaptureFate::kRelayed, 0, nowUs - packet.readUs, m_sentEnds, bytes},
                      packet.data, bytes);
}

}  // namespace lagwell
