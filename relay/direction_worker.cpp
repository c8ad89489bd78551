// The direction worker's passes. It owns at most two packets outside the
// pool's lists (the one ready for the next read and the one waiting to be
// sent), each kept as a one-node list so that every hand-over is a splice.
//
// Locks: only the pool's, inside the pool's own calls, so never across a
// socket call, a wait, a debug line or the formatting of a text. The error
// text is set after the pool's lock is released. The worker never waits for
// the control thread, and within one pass (at most a 10 ms wait) after
// `running` is cleared it returns its packets and ends.
//
// The idle wait is one poll on the worker's socket and its wake-up event (an
// eventfd): it ends when a datagram comes, when the other worker queues a
// packet for this one, or at the held packet's due tick, so neither a
// datagram nor a due packet waits for a blind sleep to end, and an idle
// worker costs a wake-up every 10 ms. One poll waits for both kinds of work
// with the millisecond timeout the tick clock gives, needs no lock and no
// thread of its own, and the event's counter merges signals and never makes
// the signalling worker wait. The other worker signals only when the queue
// was empty: a worker that holds a packet or still finds one queued has not
// waited for it. The thread keeps the scheduler's normal priority: raising
// it needs a privilege an ordinary user lacks.
#include "relay/direction_worker.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "relay/text_format.h"

namespace lagwell {

namespace {

constexpr std::uint32_t kLongestWaitMs = 10;
constexpr std::int32_t kNoDataLimitMs = 3000;

}  // namespace

DirectionWorker::DirectionWorker(const WorkerShared& shared, Side side, int socket, std::optional<sockaddr_in> sender)
    : m_shared(shared),
      m_side(side),
      m_socket(socket),
      m_sender(sender),
      m_fills(m_side == Side::kClient ? Queue::kLocalToRemote : Queue::kRemoteToLocal),
      m_drains(m_side == Side::kClient ? Queue::kRemoteToLocal : Queue::kLocalToRemote),
      m_readCounters(m_side == Side::kClient ? m_shared.counters.l2r : m_shared.counters.r2l),
      m_writeCounters(m_side == Side::kClient ? m_shared.counters.r2l : m_shared.counters.l2r),
      m_sideName(m_side == Side::kClient ? "Client(Local)" : "Remote"),
      m_sideShortName(m_side == Side::kClient ? "Local" : "Remote"),
      m_ownWake(m_side == Side::kClient ? shared.clientWake : shared.remoteWake),
      m_otherWake(m_side == Side::kClient ? shared.remoteWake : shared.clientWake) {}

void DirectionWorker::Run() {
    m_shared.impairments.Follow(m_inForce, m_seenGeneration);
    m_mapDrop = m_inForce.drop;
    FillDropMap(m_map, m_mapDrop);
    m_lastData = m_shared.system.Now();
    while (m_shared.running.load()) {
        if (!Pass()) break;
    }
    ReturnHeld();
}

// One pass: at most one datagram read and one sent, then, when neither
// happened, the wait for work, at most 10 ms or until the held packet is due
// (a poll's timeout is never shorter than asked, so the packet is due when
// the wait ends on time). False when the worker has stopped on an error.
bool DirectionWorker::Pass() {
    System& system = m_shared.system;
    std::uint32_t waitCap = kLongestWaitMs;
    m_shared.impairments.Follow(m_inForce, m_seenGeneration);
    if (m_receive.empty() && !TakeFreePacket()) return false;
    if (!ReadWaiting(waitCap)) return false;

    std::uint32_t waitMs = waitCap;
    if (m_send.empty()) TakeQueuedPacket();
    if (!m_send.empty()) {
        Packet& packet = *m_send.front();
        const std::int32_t remaining = TickDiff(packet.tick, system.Now());
        if (remaining > 0) {
            waitMs = std::min(waitCap, static_cast<std::uint32_t>(remaining));
        } else {
            const int sent = system.Send(m_socket, packet.data, packet.length);
            if (sent < 0) {
                StopOnWriteError(sent, errno);
                return false;
            }
            m_writeCounters.wrPacks.fetch_add(1);
            m_writeCounters.wrBytes.fetch_add(packet.length);
            m_shared.pool.Release(m_send);
            waitMs = 0;
        }
    }

    if (waitMs > 0) {
        if (TickDiff(system.Now(), m_lastData) > kNoDataLimitMs) {
            StopOnNoData();
            return false;
        }
        system.WaitForWork(m_socket, m_ownWake, waitMs);
    }
    return true;
}

// Reads one datagram when one is waiting. Whatever the read takes off the
// socket (a datagram to relay, an empty or too long one, a stranger's) lifts
// the idle wait of this pass, as more may be queued behind it; only a
// datagram to relay counts as data for the no-data stop. Any error other
// than a lost connection (a datagram too long, nothing there after all)
// loses at most that datagram, and the packet stays for the next read. False
// when the worker has stopped on the read's error.
bool DirectionWorker::ReadWaiting(std::uint32_t& waitCap) {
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
        if (error == EMSGSIZE) waitCap = 0;
        return true;
    }
    waitCap = 0;
    if (n > 0 && (!m_sender || FromSender(address, addressLength))) OnDatagramRead(n);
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

// The delay in force when the packet leaves the queue decides its due tick;
// the queue is first in, first out and only its head is held, so a lowered
// delay never lets a packet overtake the one ahead of it.
void DirectionWorker::TakeQueuedPacket() {
    const int delay = m_inForce.delayMs;
    if (!m_shared.pool.TakeHead(m_drains, m_send)) return;
    m_send.front()->tick += static_cast<Tick>(delay);
}

void DirectionWorker::OnDatagramRead(int length) {
    m_readCounters.rdPacks.fetch_add(1);
    m_readCounters.rdBytes.fetch_add(length);
    const Tick now = m_shared.system.Now();
    m_lastData = now;
    const bool dropped = m_map[static_cast<size_t>(m_cycle)] != 0;
    ++m_cycle;
    if (!dropped) {
        Packet& packet = *m_receive.front();
        packet.length = length;
        packet.tick = now;
        if (m_shared.pool.Append(m_fills, m_receive)) m_shared.system.SignalEvent(m_otherWake);
    }
    // A changed drop count takes effect at the start of the next cycle.
    if (m_cycle == kDropMapSlots) {
        m_cycle = 0;
        const int drop = m_inForce.drop;
        if (drop != m_mapDrop) {
            m_mapDrop = drop;
            FillDropMap(m_map, m_mapDrop);
        }
    }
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
