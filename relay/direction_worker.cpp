// The direction worker's passes. Out of the pool's lists it holds at most
// one packet ready for the next datagram to hold, the next one to leave
// (while the others wait behind it in the direction's queue) and, during a
// send, the packets of that send, each kept as a list so that every
// hand-over is a splice. A pass sends what is due first, then reads one
// batch, so a batch read never holds up a datagram already due by more than
// one batch: at most System::kMaxBatch datagrams.
//
// Invariant: the direction's queue is empty whenever m_next is; a datagram
// held while nothing else is goes to m_next. So "nothing held ahead" needs
// no lock, and a datagram due at once with nothing ahead of it leaves from
// the batch's buffer, without a packet of the pool.
//
// Locks: only the pool's, inside the pool's own calls (one a held datagram,
// one or two a send of due packets, none a datagram sent at once), and the
// impairments' when they changed, so never across a socket call, a wait, a
// debug line or the formatting of a text. The error text is set after the
// pool's lock is released. The worker never waits for the control thread or
// the other worker.
//
// The wait is one ppoll on the worker's socket and its wake-up event (an
// eventfd), until the next packet's due time or the no-data limit, on the
// seam's microsecond clock: it ends when a datagram comes, when the relay
// stops, or at the deadline, never before it, so a packet leaves neither
// early nor after a blind sleep, and an idle worker does not wake at all.
// The thread keeps the scheduler's normal priority: raising it needs a
// privilege an ordinary user lacks.
#include "relay/direction_worker.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "relay/text_format.h"

namespace lagwell {

namespace {

constexpr std::int32_t kNoDataLimitMs = 3000;
// Without a wake-up event, how often a waiting worker looks at `running`.
constexpr std::int64_t kEventlessWaitUs = 10000;

}  // namespace

DirectionWorker::DirectionWorker(const WorkerShared& shared, Side side, int readSocket, int sendSocket,
                                 std::optional<sockaddr_in> sender, DirectionLink& link, SrtDirectionView* srtView)
    : m_shared(shared),
      m_side(side),
      m_readSocket(readSocket),
      m_sendSocket(sendSocket),
      m_sender(sender),
      m_direction(side == Side::kClient ? Direction::kL2r : Direction::kR2l),
      m_link(link),
      m_srtView(srtView),
      m_queue(m_side == Side::kClient ? Queue::kLocalToRemote : Queue::kRemoteToLocal),
      m_counters(m_side == Side::kClient ? m_shared.counters.l2r : m_shared.counters.r2l),
      m_sideName(m_side == Side::kClient ? "Client(Local)" : "Remote"),
      m_sideShortName(m_side == Side::kClient ? "Local" : "Remote"),
      m_sendSideName(m_side == Side::kClient ? "Remote" : "Client(Local)"),
      m_sendSideShortName(m_side == Side::kClient ? "Remote" : "Local"),
      m_ownWake(m_side == Side::kClient ? shared.clientWake : shared.remoteWake),
      m_capture(shared.system, shared.capture, side == Side::kClient ? CaptureSide::kClient : CaptureSide::kRemote,
                side == Side::kClient ? shared.clientEnds : shared.remoteEnds,
                side == Side::kClient ? shared.remoteEnds : shared.clientEnds),
      m_batch(System::kMaxBatch),
      m_reads(System::kMaxBatch) {
    m_atOnce.reserve(System::kMaxBatch);
    m_atOnceCopies.reserve(System::kMaxBatch);
    m_atOnceSent.reserve(System::kMaxBatch);
    for (std::size_t i = 0; i < m_reads.size(); ++i) {
        m_reads[i].buffer = m_batch[i].data;
        m_reads[i].capacity = Packet::kMaxDatagram;
    }
}

// The capture may have queued the client's first datagram before the start:
// it becomes the next to leave, so the queue's invariant holds from the
// first pass.
void DirectionWorker::Run() {
    FollowValues();
    m_lastData = m_shared.system.Now();
    if (m_shared.running.load()) m_shared.pool.TakeHead(m_queue, m_next);
    while (m_shared.running.load()) {
        if (!Pass()) break;
    }
    ReturnHeld();
}

// One pass: the due packets sent (one send), one batch read, then, when
// neither left more to do at once, the wait for what comes next. False when
// the worker has stopped on an error.
bool DirectionWorker::Pass() {
    System& system = m_shared.system;
    FollowValues();
    if (m_receive.empty() && !TakeFreePacket()) return false;
    bool moreDue = false;
    if (!SendDue(moreDue)) return false;
    if (m_readLost) return DrainHeld(moreDue);
    Read read = Read::kNothing;
    if (m_mayBeReadable && !ReadWaiting(read)) return false;
    m_mayBeReadable = true;
    if (moreDue || read == Read::kFull) return true;

    // The receiver's ACKs may have passed drops while this side idles.
    if (m_srtView != nullptr) m_srtView->ApplyAcks(system.NowUs());
    const std::int32_t silentMs = TickDiff(system.Now(), m_lastData);
    if (silentMs > kNoDataLimitMs) {
        StopOnNoData();
        return false;
    }
    // A millisecond past the limit on the tick clock, which the stop counts in.
    const std::int64_t nowUs = system.NowUs();
    std::int64_t deadlineUs = nowUs + (static_cast<std::int64_t>(kNoDataLimitMs - silentMs) + 1) * 1000;
    if (!m_next.empty()) deadlineUs = std::min(deadlineUs, m_next.front()->dueUs);
    if (m_ownWake < 0) deadlineUs = std::min(deadlineUs, nowUs + kEventlessWaitUs);
    // A wait that ended at its deadline found the socket empty: the next
    // pass sends what came due and does not read first.
    m_mayBeReadable = system.WaitForWorkUntil(m_readSocket, m_ownWake, deadlineUs) != 0;
    return true;
}

// Sends, in one batch, the next packet and those queued behind it that are
// due. The queue is first in, first out and the link gives non-decreasing
// due times, so no packet overtakes another. moreDue: the batch was full and
// the next one is due already. False when the worker has stopped on the
// send's error.
bool DirectionWorker::SendDue(bool& moreDue) {
    if (m_next.empty()) return true;
    System& system = m_shared.system;
    const std::int64_t nowUs = system.NowUs();
    if (m_next.front()->dueUs > nowUs) return true;
    m_sending.splice(m_sending.end(), m_next);
    m_shared.pool.TakeDue(m_queue, nowUs, System::kMaxBatch - 1, m_sending, m_next);
    System::Datagram datagrams[System::kMaxBatch];
    int count = 0;
    for (const PacketHandle& packet : m_sending) {
        datagrams[count].buffer = packet->data;
        datagrams[count].length = packet->length;
        ++count;
    }
    const bool sent = SendCounted(datagrams, count);
    if (sent) {
        for (const PacketHandle& packet : m_sending) {
            m_capture.Sent(packet->data, packet->length, packet->readUs, packet->captureMarks);
        }
    }
    if (sent && m_srtView != nullptr) {
        const std::int64_t sentUs = system.NowUs();
        for (const PacketHandle& packet : m_sending) {
            if (packet->srtCopy) m_srtView->Departed(packet->data, packet->length, sentUs);
        }
    }
    m_shared.pool.Release(m_sending);
    moreDue = !m_next.empty() && m_next.front()->dueUs <= nowUs;
    return sent;
}

// Reads the datagrams waiting, one batch at most. Whatever the read takes
// off the socket (a datagram to relay, an empty or too long one, a
// stranger's) counts as read; only a datagram to relay counts as data for
// the no-data stop. The datagrams due at once leave together after the
// batch. Any error other than a lost connection loses nothing held. False
// when the worker has stopped on the read's, the send's or the pool's
// error.
bool DirectionWorker::ReadWaiting(Read& read) {
    System& system = m_shared.system;
    const int n = system.ReceiveBatch(m_readSocket, m_reads.data(), static_cast<int>(m_reads.size()));
    if (n < 0) {
        const int error = errno;
        if (IsConnectionLostError(error)) {
            StopOnReadError(error);
            m_readLost = true;
            return true;
        }
        return true;
    }
    if (n == 0) return true;
    read = n == static_cast<int>(m_reads.size()) ? Read::kFull : Read::kDrained;
    // One time for the batch: every datagram of it had come by then.
    const std::int64_t arrivalUs = system.NowUs();
    bool data = false;
    for (int i = 0; i < n; ++i) {
        const System::Datagram& datagram = m_reads[static_cast<std::size_t>(i)];
        if (datagram.length <= 0) continue;
        if (m_sender && !FromSender(datagram)) {
            OnStranger(datagram.from);
            continue;
        }
        data = true;
        if (!OnDatagramRead(m_batch[static_cast<std::size_t>(i)], datagram.length, arrivalUs)) return false;
    }
    if (data) m_lastData = system.Now();
    return SendAtOnce();
}

// After a lost connection on read the failure is told and nothing more is
// read, but what the worker holds of its direction still leaves at its
// time, until none is held or STOP: the far peer of a sender that ended its
// stream (an SRT shutdown, then gone) still gets what was sent before. The
// wait is for the due time and the wake-up event alone. False when nothing
// is held any more: the worker ends.
bool DirectionWorker::DrainHeld(bool moreDue) {
    if (m_next.empty()) return false;
    if (moreDue) return true;
    std::int64_t deadlineUs = m_next.front()->dueUs;
    if (m_ownWake < 0) deadlineUs = std::min(deadlineUs, m_shared.system.NowUs() + kEventlessWaitUs);
    m_shared.system.WaitForWorkUntil(-1, m_ownWake, deadlineUs);
    return true;
}

bool DirectionWorker::FromSender(const System::Datagram& datagram) const {
    const sockaddr_in& address = datagram.from;
    return datagram.fromLength >= static_cast<socklen_t>(sizeof(address)) && address.sin_family == AF_INET &&
           address.sin_addr.s_addr == m_sender->sin_addr.s_addr && address.sin_port == m_sender->sin_port;
}

// Counted, never relayed; the first one of a run is told with its sender.
void DirectionWorker::OnStranger(const sockaddr_in& address) {
    StrangerSide& side = m_side == Side::kClient ? m_shared.strangers.client : m_shared.strangers.remote;
    side.count.fetch_add(1);
    if (side.told.exchange(true)) return;
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
    m_shared.system.DebugLine(FormatText("WorkLoop(%s) - a datagram from %s:%d, not the client's: not relayed",
                                         m_sideName, text, ntohs(address.sin_port)));
}

bool DirectionWorker::TakeFreePacket() {
    QueueSizes sizes;
    if (m_shared.pool.TakeFree(m_receive, sizes)) return true;
    StopOnNoFreePacket(sizes);
    return false;
}

// The direction's link decides: a datagram it drops is counted by the stage
// that dropped it; one it keeps leaves with this batch when it is due at
// once and nothing is held ahead of it, else it is held. False when the
// worker has stopped for want of a packet.
bool DirectionWorker::OnDatagramRead(Packet& buffer, int length, std::int64_t arrivalUs) {
    m_counters.Add(&DirectionFigures::rdPacks, 1);
    m_counters.Add(&DirectionFigures::rdBytes, length);
    Passage passage;
    passage.arrivalUs = arrivalUs;
    passage.length = length;
    passage.data = buffer.data;
    // The SRT view reads the header of what it follows: no stage changes it.
    passage.protectedBytes = m_srtView != nullptr ? kSrtHeaderSize : 0;
    // The header is only looked at, in place, in the batch's buffer, before
    // any stage changes a byte of it.
    SrtHeader header;
    if (m_srtView != nullptr) header = ReadSrtHeader(buffer.data, length);
    const Stage* const droppedBy = m_link.Pass(passage);
    RecordRead(passage, droppedBy);
    if (droppedBy != nullptr) droppedBy->CountDrop(m_counters, length);
    // A copy of a drop the view follows is told when it leaves.
    const bool srtCopy =
        m_srtView != nullptr && m_srtView->Feed(header, droppedBy != nullptr, passage.arrivalUs, passage.dueUs);
    if (droppedBy != nullptr) return true;
    m_link.CountKept(m_counters, passage);
    const int times = passage.duplicate ? 2 : 1;
    std::uint8_t marks = 0;
    if (passage.reordered) marks |= kMarkReordered;
    if (passage.flippedMask != 0) marks |= kMarkCorrupted;
    // Due at once and ahead of whatever is held (only a reordered datagram
    // can be ahead of one held): it leaves with this batch.
    if (passage.dueUs <= arrivalUs && (m_next.empty() || passage.dueUs < m_next.front()->dueUs)) {
        System::Datagram datagram;
        datagram.buffer = buffer.data;
        datagram.length = length;
        if (srtCopy) m_atOnceCopies.push_back(m_atOnce.size());
        for (int i = 0; i < times; ++i) {
            m_atOnce.push_back(datagram);
            m_atOnceSent.push_back({arrivalUs, static_cast<std::uint8_t>(i == 0 ? marks : marks | kMarkDuplicate)});
        }
        return true;
    }
    for (int i = 0; i < times; ++i) {
        const std::uint8_t sendMarks = i == 0 ? marks : marks | kMarkDuplicate;
        if (!Hold(buffer, length, passage, srtCopy && i == 0, sendMarks)) return false;
    }
    return true;
}

// The datagram as it was read: a bit the corruption stage flipped is put
// back for the record and flipped again for the send.
void DirectionWorker::RecordRead(const Passage& passage, const Stage* droppedBy) {
    if (passage.flippedMask != 0) passage.data[passage.flippedByte] ^= passage.flippedMask;
    m_capture.Read(passage.data, passage.length, passage.arrivalUs, droppedBy);
    if (passage.flippedMask != 0) passage.data[passage.flippedByte] ^= passage.flippedMask;
}

// Into the packet kept ready, which becomes the next to leave when nothing
// else is held, or when it is due sooner than the next (a reordered one: the
// next goes back to the queue's head); else it goes into the queue, in the
// order of the due times. Then a new packet ready.
bool DirectionWorker::Hold(const Packet& buffer, int length, const Passage& passage, bool srtCopy, std::uint8_t marks) {
    const std::int64_t dueUs = passage.dueUs;
    Packet& packet = *m_receive.front();
    std::memcpy(packet.data, buffer.data, static_cast<std::size_t>(length));
    packet.length = length;
    packet.dueUs = dueUs;
    packet.readUs = passage.arrivalUs;
    packet.srtCopy = srtCopy;
    packet.captureMarks = marks;
    if (!m_next.empty() && dueUs < m_next.front()->dueUs) m_shared.pool.PutBack(m_queue, m_next);
    if (m_next.empty()) {
        m_next.splice(m_next.end(), m_receive);
        return TakeFreePacket();
    }
    QueueSizes sizes;
    if (m_shared.pool.AppendAndTakeFree(m_queue, m_receive, sizes)) return true;
    StopOnNoFreePacket(sizes);
    return false;
}

// The batch's datagrams due at once, in the order read, in one send.
bool DirectionWorker::SendAtOnce() {
    if (m_atOnce.empty()) return true;
    const bool sent = SendCounted(m_atOnce.data(), static_cast<int>(m_atOnce.size()));
    if (sent) {
        for (std::size_t i = 0; i < m_atOnce.size(); ++i) {
            m_capture.Sent(static_cast<const std::uint8_t*>(m_atOnce[i].buffer), m_atOnce[i].length,
                           m_atOnceSent[i].readUs, m_atOnceSent[i].marks);
        }
    }
    if (sent && !m_atOnceCopies.empty()) {
        const std::int64_t sentUs = m_shared.system.NowUs();
        for (const std::size_t i : m_atOnceCopies) {
            m_srtView->Departed(static_cast<const std::uint8_t*>(m_atOnce[i].buffer), m_atOnce[i].length, sentUs);
        }
    }
    m_atOnce.clear();
    m_atOnceCopies.clear();
    m_atOnceSent.clear();
    return sent;
}

// Counted before they go, so that whoever receives a datagram finds it
// counted as written; what a failed send left is taken back. False when the
// worker has stopped on the send's error.
bool DirectionWorker::SendCounted(const System::Datagram* datagrams, int count) {
    std::int64_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += datagrams[i].length;
    m_counters.Add(&DirectionFigures::wrPacks, count);
    m_counters.Add(&DirectionFigures::wrBytes, bytes);
    const int sent = m_shared.system.SendBatch(m_sendSocket, datagrams, count);
    if (sent == count) return true;
    const int error = errno;
    std::int64_t unsentBytes = 0;
    for (int i = sent; i < count; ++i) unsentBytes += datagrams[i].length;
    m_counters.Add(&DirectionFigures::wrPacks, sent - count);
    m_counters.Add(&DirectionFigures::wrBytes, -unsentBytes);
    StopOnWriteError(-1, error);
    return false;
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

void DirectionWorker::StopOnNoFreePacket(const QueueSizes& sizes) {
    Fail(FormatText("WorkLoop(%s) ERROR - no free packets : L->R=%d + R->L=%d", m_sideName, sizes.localToRemote,
                    sizes.remoteToLocal),
         FormatText("%s ERROR - no free packets : L->R=%d + R->L=%d.", m_sideName, sizes.localToRemote,
                    sizes.remoteToLocal));
}

// error was read once, right after the failed call: formatting and the debug
// line may change the thread's errno.
void DirectionWorker::StopOnReadError(int error) {
    Fail(FormatText("WorkLoop(%s) ERROR on read : ln=%d, err=%d", m_sideName, -1, error),
         FormatText("ERROR on read from %s : ln=%d  err=%d.", m_sideName, -1, error));
}

void DirectionWorker::StopOnWriteError(int sent, int error) {
    Fail(FormatText("WorkLoop(%s) ERROR on write : ln=%d, err=%d", m_sendSideShortName, sent, error),
         FormatText("ERROR on write to %s : ln=%d  err=%d.", m_sendSideName, sent, error));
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

// The packet kept ready to the free list, the next to leave back to the
// front of its queue: the pool then shows every datagram still held as
// queued, as it was when the worker stopped (the stop's last report shows
// that), and the relay's stop returns the queues to the free list.
void DirectionWorker::ReturnHeld() {
    m_shared.pool.Release(m_receive);
    m_shared.pool.PutBack(m_queue, m_next);
}

}  // namespace lagwell
