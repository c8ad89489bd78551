// The direction worker's passes. It owns at most two packets outside the
// pool's lists (the one ready for the next read and the one waiting to be
// sent), each kept as a one-node list so that every hand-over is a splice.
//
// Locks: only the pool's, inside the pool's own calls, and the impairments'
// when they changed, so never across a socket call, a wait, a debug line or
// the formatting of a text. The error text is set after the pool's lock is
// released. The worker never waits for the control thread.
//
// The wait is one ppoll on the worker's socket and its wake-up event (an
// eventfd), until the held packet's due time or the no-data limit, on the
// seam's microsecond clock: it ends when a datagram comes, when the other
// worker queues a packet for this one, when the relay stops, or at the
// deadline, never before it, so a packet leaves neither early nor after a
// blind sleep, and an idle worker does not wake at all. The other worker
// signals only when the queue was empty: a worker that holds a packet or
// still finds one queued has not waited for it. The thread keeps the
// scheduler's normal priority: raising it needs a privilege an ordinary
// user lacks.
#include "relay/direction_worker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "relay/text_format.h"

namespace lagwell {

namespace {

constexpr std::int32_t kNoDataLimitMs = 3000;
// Without a wake-up event, how often a waiting worker looks at `running`.
constexpr std::int64_t kEventlessWaitUs = 10000;

}  // namespace

DirectionWorker::DirectionWorker(const WorkerShared& shared, Side side, int socket, std::optional<sockaddr_in> sender,
                                 DirectionLink& link, SrtDirectionView* srtView)
    : m_shared(shared),
      m_side(side),
      m_socket(socket),
      m_sender(sender),
      m_direction(side == Side::kClient ? Direction::kL2r : Direction::kR2l),
      m_link(link),
      m_srtView(srtView),
      m_fills(m_side == Side::kClient ? Queue::kLocalToRemote : Queue::kRemoteToLocal),
      m_drains(m_side == Side::kClient ? Queue::kRemoteToLocal : Queue::kLocalToRemote),
      m_readCounters(m_side == Side::kClient ? m_shared.counters.l2r : m_shared.counters.r2l),
      m_writeCounters(m_side == Side::kClient ? m_shared.counters.r2l : m_shared.counters.l2r),
      m_sideName(m_side == Side::kClient ? "Client(Local)" : "Remote"),
      m_sideShortName(m_side == Side::kClient ? "Local" : "Remote"),
      m_ownWake(m_side == Side::kClient ? shared.clientWake : shared.remoteWake),
      m_otherWake(m_side == Side::kClient ? shared.remoteWake : shared.clientWake),
      m_capture(shared.system, shared.capture, side == Side::kClient ? CaptureSide::kClient : CaptureSide::kRemote,
                side == Side::kClient ? shared.clientEnds : shared.remoteEnds) {}

void DirectionWorker::Run() {
    FollowValues();
    m_lastData = m_shared.system.Now();
    while (m_shared.running.load()) {
        if (!Pass()) break;
    }
    ReturnHeld();
}

// One pass: at most one datagram read and one sent, then, when neither
// happened, the wait for what comes next. False when the worker has stopped
// on an error.
bool DirectionWorker::Pass() {
    System& system = m_shared.system;
    FollowValues();
    if (m_receive.empty() && !TakeFreePacket()) return false;
    bool worked = false;
    if (!ReadWaiting(worked)) return false;
    std::int64_t dueUs = -1;
    if (!SendDue(dueUs, worked)) return false;
    if (worked) return true;

    // The receiver's ACKs may have passed drops while this side idles.
    if (m_srtView != nullptr) m_srtView->ApplyAcks();
    const std::int32_t silentMs = TickDiff(system.Now(), m_lastData);
    if (silentMs > kNoDataLimitMs) {
        StopOnNoData();
        return false;
    }
    // A millisecond past the limit on the tick clock, which the stop counts in.
    const std::int64_t nowUs = system.NowUs();
    std::int64_t deadlineUs = nowUs + (static_cast<std::int64_t>(kNoDataLimitMs - silentMs) + 1) * 1000;
    if (dueUs >= 0) deadlineUs = std::min(deadlineUs, dueUs);
    if (m_ownWake < 0) deadlineUs = std::min(deadlineUs, nowUs + kEventlessWaitUs);
    system.WaitForWorkUntil(m_socket, m_ownWake, deadlineUs);
    return true;
}

// Reads one datagram when one is waiting. Whatever the read takes off the
// socket (a datagram to relay, an empty or too long one, a stranger's)
// counts as work, as more may be queued behind it; only a datagram to relay
// counts as data for the no-data stop. Any error other than a lost
// connection (a datagram too long, nothing there after all) loses at most
// that datagram, and the packet stays for the next read. False when the
// worker has stopped on the read's error.
bool DirectionWorker::ReadWaiting(bool& worked) {
    System& system = m_shared.system;
    if (system.Readable(m_socket) <= 0) return true;
    Packet& packet = *m_receive.front();
    sockaddr_in address{};
    socklen_t addressLength = sizeof(address);
    const int n = m_sender ? system.ReceiveFrom(m_socket, packet.data, Packet::kMaxDatagram,
                                                reinterpret_cast<sockaddr*>(&address), &addressLength)
                           : system.Receive(m_socket, packet.data, Packet::kMaxDatagram);
    if (n < 0) {
        const int error = errno;
        if (IsConnectionLostError(error)) {
            StopOnReadError(error);
            return false;
        }
        if (error == EMSGSIZE) worked = true;
        return true;
    }
    worked = true;
    if (n > 0 && (!m_sender || FromSender(address, addressLength))) OnDatagramRead(n);
    return true;
}

// Sends the held packet (taken from the queue when none is held) once it is
// due; otherwise dueUs is when it will be. The queue is first in, first out
// and the link shape gives non-decreasing due times, so no packet overtakes
// another. False when the worker has stopped on the send's error.
bool DirectionWorker::SendDue(std::int64_t& dueUs, bool& worked) {
    System& system = m_shared.system;
    if (m_send.empty() && !m_shared.pool.TakeHead(m_drains, m_send)) return true;
    Packet& packet = *m_send.front();
    if (packet.dueUs > system.NowUs()) {
        dueUs = packet.dueUs;
        return true;
    }
    const int sent = system.Send(m_socket, packet.data, packet.length);
    if (sent < 0) {
        StopOnWriteError(sent, errno);
        return false;
    }
    m_writeCounters.Add(&DirectionFigures::wrPacks, 1);
    m_writeCounters.Add(&DirectionFigures::wrBytes, packet.length);
    m_capture.Sent(packet);
    m_shared.pool.Release(m_send);
    worked = true;
    return true;
}

bool DirectionWorker::FromSender(const sockaddr_in& address, socklen_t length) const {
    return length >= static_cast<socklen_t>(sizeof(address)) && address.sin_family == AF_INET &&
           address.sin_addr.s_addr == m_sender->sin_addr.s_addr && address.sin_port == m_sender->sin_port;
}

bool DirectionWorker::TakeFreePacket() {
    QueueSizes sizes;
    if (m_shared.pool.TakeFree(m_receive, sizes)) return true;
    Fail(FormatText("WorkLoop(%s) ERROR - no free packets : L->R=%d + R->L=%d", m_sideName, sizes.localToRemote,
                    sizes.remoteToLocal),
         FormatText("%s ERROR - no free packets : L->R=%d + R->L=%d.", m_sideName, sizes.localToRemote,
                    sizes.remoteToLocal));
    return false;
}

// The direction's link decides: a datagram it keeps has its due time, one
// it drops is counted by the stage that dropped it, and its packet stays
// for the next read.
void DirectionWorker::OnDatagramRead(int length) {
    m_readCounters.Add(&DirectionFigures::rdPacks, 1);
    m_readCounters.Add(&DirectionFigures::rdBytes, length);
    m_lastData = m_shared.system.Now();
    Passage passage;
    passage.arrivalUs = m_shared.system.NowUs();
    passage.length = length;
    Packet& packet = *m_receive.front();
    // Read before the packet may go to the other worker: the header is only
    // looked at, in place.
    if (m_srtView != nullptr) m_srtHeader = ReadSrtHeader(packet.data, length);
    const Stage* const droppedBy = m_link.Pass(passage);
    m_capture.Read(packet, length, passage.arrivalUs, droppedBy);
    if (droppedBy != nullptr) {
        droppedBy->CountDrop(m_readCounters, length);
    } else {
        packet.length = length;
        packet.dueUs = passage.dueUs;
        packet.readUs = passage.arrivalUs;
    }
    if (m_srtView != nullptr) m_srtView->Feed(m_srtHeader, droppedBy != nullptr, passage.arrivalUs);
    if (droppedBy == nullptr && m_shared.pool.Append(m_fills, m_receive)) m_shared.system.SignalEvent(m_otherWake);
}

// The link hears of a change of its own direction's values only, and of
// the values at the worker's start, which may have changed since the link
// was made at the capture.
void DirectionWorker::FollowValues() {
    if (!m_shared.impairments.Changed(m_seenGeneration)) return;
    const bool first = m_seenGeneration == 0;
    const LinkValues before = m_followed;
    m_shared.impairments.Follow(m_direction, m_followed, m_seenGeneration);
    if (first || m_followed != before) m_link.Follow(m_followed);
}

// error was read once, right after the failed call: formatting and the debug
// line may change the thread's errno.
void DirectionWorker::StopOnReadError(int error) {
    Fail(FormatText("WorkLoop(%s) ERROR on read : ln=%d, err=%d", m_sideName, -1, error),
         FormatText("ERROR on read from %s : ln=%d  err=%d.", m_sideName, -1, error));
}

void DirectionWorker::StopOnWriteError(int sent, int error) {
    Fail(FormatText("WorkLoop(%s) ERROR on write : ln=%d, err=%d", m_sideShortName, sent, error),
         FormatText("ERROR on write to %s : ln=%d  err=%d.", m_sideName, sent, error));
}

void DirectionWorker::StopOnNoData() {
    Fail(FormatText("WorkLoop(%s) STOP - no data during 3 seconds", m_sideShortName),
         FormatText("No data from %s during 3 seconds", m_sideName));
}

void DirectionWorker::Fail(const std::string& debugLine, std::string text) {
    m_shared.system.DebugLine(debugLine);
    m_shared.error.Set(std::move(text));
    m_shared.events.WorkerFailed();
}

// The read packet first, then the one waiting to be sent.
void DirectionWorker::ReturnHeld() {
    m_shared.pool.Release(m_receive);
    m_shared.pool.Release(m_send);
}

}  // namespace lagwell
