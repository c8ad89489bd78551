#include "relay/worker_capture.h"

namespace lagwell {

WorkerCapture::WorkerCapture(System& system, PacketCapture* capture, CaptureSide side, const UdpEnds& readEnds,
                             const UdpEnds& otherReadEnds)
    : m_system(system),
      m_capture(capture),
      m_side(side),
      m_from(side == CaptureSide::kClient ? CaptureInterface::kFromClient : CaptureInterface::kFromRemote),
      m_to(side == CaptureSide::kClient ? CaptureInterface::kToRemote : CaptureInterface::kToClient),
      m_readEnds(readEnds),
      m_sentEnds{otherReadEnds.destination, otherReadEnds.source} {}

void WorkerCapture::Read(const std::uint8_t* data, int length, std::int64_t arrivalUs, const Stage* droppedBy) {
    if (m_capture == nullptr) return;
    const CaptureFate fate = droppedBy != nullptr ? droppedBy->DropFate() : CaptureFate::kNone;
    const auto bytes = static_cast<std::size_t>(length);
    m_capture->Record(m_side, {arrivalUs, m_from, fate, 0, 0, m_readEnds, bytes}, data, bytes);
}

void WorkerCapture::Sent(const std::uint8_t* data, int length, std::int64_t readUs, std::uint8_t marks) {
    if (m_capture == nullptr) return;
    const std::int64_t nowUs = m_system.NowUs();
    const auto bytes = static_cast<std::size_t>(length);
    m_capture->Record(m_side, {nowUs, m_to, CaptureFate::kRelayed, marks, nowUs - readUs, m_sentEnds, bytes}, data,
                      bytes);
}

}  // namespace lagwell
