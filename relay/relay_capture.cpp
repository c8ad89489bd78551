// The client's first datagram: it fixes the client's address and starts the
// run. Control thread only.
#include <cerrno>
#include <cstring>
#include <system_error>

#include "relay/direction_worker.h"
#include "relay/failed_step.h"
#include "relay/relay.h"
#include "relay/text_format.h"

namespace lagwell {

namespace {

// Room for any address the socket layer may report; the local socket is
// connected with this whole length, not the length the read gave.
constexpr socklen_t kSourceAddressBytes = 128;

}  // namespace

// Reads the first datagram with the sender's address into a packet taken
// from the free list, queues that packet for the remote side whatever the
// read gave (Stop returns it on failure), connects the local socket to the
// sender, then starts the workers. A relay that is not Armed is left alone
// and the result is ok: only the first readable moment after START captures.
StepResult Relay::CaptureClient() {
    if (!m_armed) return StepResult{};
    m_armed = false;
    m_running.store(true);

    alignas(sockaddr_in) unsigned char source[kSourceAddressBytes];
    std::memset(source, 0, sizeof(source));

    PacketList held;
    QueueSizes sizes;
    if (!m_pool.TakeFree(held, sizes)) {
        return FailedStep(m_error, Step::kCaptureNoFreePacket,
                          FormatText("INTERNAL ERROR - no free packets into m_listFree !!!!!\r\nL->R=%d + R->L=%d",
                                     sizes.localToRemote, sizes.remoteToLocal),
                          0);
    }
    Packet& packet = *held.front();

    socklen_t sourceLength = kSourceAddressBytes;
    const int n = m_system.ReceiveFrom(m_localSocket, packet.data, Packet::kMaxDatagram,
                                       reinterpret_cast<sockaddr*>(source), &sourceLength);
    const int readError = errno;
    const int received = n < 0 ? 0 : n;
    m_system.DebugLine(FormatText("First WSARecvMsg return %d, ln=%d", n < 0 ? -1 : 0, received));

    // Each run's links start afresh, their draws from the seeds in force.
    // The first datagram goes through its direction's due-time rule as every
    // later one will (the first of a run is never a queue drop), and is
    // never lost.
    Impairments inForce = m_impairments.Get();
    bool outageAtCapture = false;
    for (const Direction direction : kDirections) {
        Outage& outage = inForce.Of(direction).outage;
        if (outage.startUs != kOutageAtCapture) continue;
        outage.startUs = m_system.NowUs();
        outageAtCapture = true;
    }
    if (outageAtCapture) m_impairments.Set(inForce);
    m_l2rLink.emplace(Direction::kL2r, inForce.l2r);
    m_r2lLink.emplace(Direction::kR2l, inForce.r2l);
    packet.length = received;
    Passage first;
    first.arrivalUs = m_system.NowUs();
    first.length = received;
    packet.dueUs = m_l2rLink->DueOfFirst(first);
    packet.readUs = first.arrivalUs;
    packet.captureMarks = 0;
    packet.srtCopy = false;
    m_pool.Append(Queue::kLocalToRemote, held);

    if (n < 0) {
        return FailedStep(m_error, Step::kCaptureRead,
                          FormatText("Error on read first packet from client\r\nerr=%d.", readError), readError);
    }
    if (m_system.Connect(m_localSocket, reinterpret_cast<const sockaddr*>(source), kSourceAddressBytes) < 0) {
        const int error = errno;
        return FailedStep(m_error, Step::kCaptureConnect,
                          FormatText("Can't connect local socket to client\r\nerr=%d.", error), error);
    }

    // The local socket is an IPv4 one: the sender's address is one too.
    sockaddr_in client{};
    std::memcpy(&client, source, sizeof(client));
    ResetCounters();
    EngageSrtView(packet, received);
    try {
        StartWorkers(client, packet);
    } catch (const std::system_error& e) {
        // Stop first: the worker that did start is joined and the sockets
        // closed before the caller shows its box.
        const int error = e.code().value();
        StepResult result = FailedStep(m_error, Step::kCaptureWorkerStart,
                                       FormatText("Can't start worker thread\r\nerr=%d.", error), error);
        Stop();
        return result;
    }
    return StepResult{};
}

// The conversation is SRT when its client's first datagram is an SRT
// handshake: each direction then gets its view, and the first datagram,
// relayed, is the first the client's direction counts. Before the workers
// start, so the views are theirs from their first pass.
void Relay::EngageSrtView(const Packet& first, int length) {
    m_srtEngaged = IsSrtHandshake(first.data, length);
    if (!m_srtEngaged) return;
    m_l2rSrt.emplace(m_srt.l2r, m_srt.r2l);
    m_r2lSrt.emplace(m_srt.r2l, m_srt.l2r);
    m_l2rSrt->Feed(ReadSrtHeader(first.data, length), false, m_system.NowUs(), first.dueUs);
}

// The client side first, after the capture records the first datagram (still
// queued, no worker yet) with the ends the connected sockets now have. Each
// worker gets both sockets here, reads its own and sends on the other's
// until it returns; Stop closes both after the joins. The client side takes only
// the captured client's datagrams: the connect keeps every other sender out
// from now on, but what others sent before it waits in the socket's queue.
// The remote socket was connected before anything could reach it.
void Relay::StartWorkers(const sockaddr_in& client, const Packet& first) {
    UdpEnds clientEnds{.source = client};
    UdpEnds remoteEnds{.source = m_remote};
    if (m_capture != nullptr) {
        m_system.LocalAddress(m_localSocket, clientEnds.destination);
        m_system.LocalAddress(m_remoteSocket, remoteEnds.destination);
        const auto length = static_cast<std::size_t>(first.length);
        m_capture->Record(CaptureSide::kClient,
                          {first.readUs, CaptureInterface::kFromClient, CaptureFate::kNone, 0, 0, clientEnds, length},
                          first.data, length);
    }
    const WorkerShared shared{.system = m_system,
                              .pool = m_pool,
                              .counters = m_counters,
                              .error = m_error,
                              .events = m_events,
                              .running = m_running,
                              .impairments = m_impairments,
                              .strangers = m_strangers,
                              .clientWake = m_clientWake,
                              .remoteWake = m_remoteWake,
                              .capture = m_capture,
                              .clientEnds = clientEnds,
                              .remoteEnds = remoteEnds};
    SrtDirectionView* const l2rSrt = m_srtEngaged ? &*m_l2rSrt : nullptr;
    SrtDirectionView* const r2lSrt = m_srtEngaged ? &*m_r2lSrt : nullptr;
    m_localWorker =
        std::thread([shared, local = m_localSocket, remote = m_remoteSocket, client, &link = *m_l2rLink, l2rSrt] {
            DirectionWorker(shared, Side::kClient, local, remote, client, link, l2rSrt).Run();
        });
    m_remoteWorker = std::thread([shared, local = m_localSocket, remote = m_remoteSocket, &link = *m_r2lLink, r2lSrt] {
        DirectionWorker(shared, Side::kRemote, remote, local, std::nullopt, link, r2lSrt).Run();
    });
}

}  // namespace lagwell
