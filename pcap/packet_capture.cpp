/*
 * Takes datagrams from two workers through a ring each and has one writer thread merge, encode and
 * write them. Open creates the file, its first blocks and the rings, Begin puts the file in place
 * and starts the thread, and Close joins it before closing the file. On the writer thread each
 * round runs Drain, which encodes records into m_buffer, then Flush, which writes that buffer and
 * adds to the totals. A stop, at the limit or at a failed write, goes through StopWith, which sets
 * m_stopped to end the loops and shuts the rings.
 */
#include "pcap/packet_capture.h"

#include <algorithm>
#include <bit>
#include <chrono>

#include "pcap/pcapng_blocks.h"

namespace lagwell {

namespace {

constexpr std::int64_t kDrainPeriodUs = 10000;
// Each ring holds about this much, so that a writer 10 ms late loses
// nothing below some 200,000 datagrams a second even with whole datagrams
// kept (and 3 million with 64 bytes).
constexpr std::size_t kRingBytes = 4 * 1024 * 1024;
// Whole datagrams of 65507 bytes would leave room for fewer than 64 records, which rounds down to
// 32; this minimum then applies.
constexpr std::size_t kMinRingRecords = 64;
// Drain may empty two full rings in one go, so Encode writes the buffer whenever it reaches this
// size instead of letting it grow with them.
constexpr std::size_t kFlushBytes = 256 * 1024;

struct InterfaceText {
    const char* name;
    const char* description;
};
// In CaptureInterface's order: a packet's interface id is its place here.
constexpr InterfaceText kInterfaces[kCaptureInterfaces] = {
    {"from-client", "datagrams Lagwell read from the client"},
    {"to-remote", "datagrams Lagwell sent to the remote endpoint"},
    {"from-remote", "datagrams Lagwell read from the remote endpoint"},
    {"to-client", "datagrams Lagwell sent to the client"},
};

// Rounds down to a power of two, so that the ring's own rounding up leaves the number as it is and
// the slots stay within kRingBytes, but for the minimum.
std::size_t RingRecords(std::size_t snapLength) {
    return std::max(std::bit_floor(kRingBytes / (sizeof(CaptureRecord) + snapLength)), kMinRingRecords);
}

// 100000000 reads "100 MB", while 1500000 is no whole number of MB and reads "1500000 bytes".
std::string LimitText(std::uint64_t bytes) {
    if (bytes % CaptureOptions::kBytesPerMb == 0) return std::to_string(bytes / CaptureOptions::kBytesPerMb) + " MB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

PacketCapture::PacketCapture(System& system) : m_system(system), m_file(system) {}

PacketCapture::~PacketCapture() { Close(); }

bool PacketCapture::Open(const CaptureOptions& options, std::string& why) {
    // Ends an earlier run first: its writer thread reads the options, buffer and rings replaced
    // below, and Create needs that no file is open.
    Close();
    m_options = options;
    m_options.snapLength = std::min(m_options.snapLength, kMaxUdpPayload);
    if (!m_file.Create(m_options.path, why)) return false;

    m_buffer.clear();
    AppendSectionHeader(m_buffer, m_options.application);
    const auto snapLength = static_cast<std::uint32_t>(kIpv4UdpHeaderBytes + m_options.snapLength);
    for (const InterfaceText& interface : kInterfaces) {
        AppendInterfaceDescription(m_buffer, interface.name, interface.description, snapLength);
    }
    // Written at once and not left to the writer thread, so a file that cannot take its first
    // blocks fails Open.
    if (!m_file.Write(m_buffer, why)) {
        std::string ignored;
        m_file.Close(ignored);
        return false;
    }
    m_bytes.store(m_buffer.size());
    m_packets.store(0);
    m_buffer.clear();
    m_bufferedPackets = 0;
    m_stopped = false;
    // New rings for each run: a shut ring cannot be opened again, and the count of records not
    // kept must start from 0.
    for (auto& ring : m_rings)
        ring = std::make_unique<CaptureRing>(RingRecords(m_options.snapLength), m_options.snapLength);
    const auto wallUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
    // Taken once per run, so a later change of the wall clock cannot disturb the order of packet
    // times. With wall time 1000000 and NowUs 400 the offset is 999600, and a record made at 900
    // is stamped 1000500.
    m_wallMinusMonotonicUs = wallUs.count() - m_system.NowUs();
    return true;
}

bool PacketCapture::Begin(std::string& why) {
    // Comes before the thread starts, since Replace and Write must not overlap. After a failure no
    // thread exists, and Close has only the file to deal with.
    if (!m_file.Replace(why)) return false;
    m_wake = m_system.OpenEvent();
    m_closing.store(false);
    m_writer = std::thread([this] { WriteUntilClosed(); });
    return true;
}

void PacketCapture::Record(CaptureSide side, const CaptureRecord& record, const std::uint8_t* data,
                           std::size_t length) {
    // The rings are null until the first Open. After Close they still exist but are shut, so Push
    // refuses the record without counting it.
    CaptureRing* ring = m_rings[side == CaptureSide::kClient ? 0 : 1].get();
    if (ring != nullptr) ring->Push(record, data, length);
}

void PacketCapture::Close() {
    if (m_writer.joinable()) {
        // Set before the signal, so that the writer it wakes finds the flag true.
        m_closing.store(true, std::memory_order_release);
        m_system.SignalEvent(m_wake);
        m_writer.join();
    }
    m_system.CloseEvent(m_wake);
    m_wake = -1;
    for (auto& ring : m_rings) {
        if (ring) ring->Shut();
    }
    // A second Close returns here, so the lines below are not added twice for one run.
    if (!m_file.IsOpen()) return;
    std::string why;
    if (!m_file.Close(why)) AddLine("Capture to " + m_options.path + ": " + why);
    if (const std::uint64_t notKept = NotKept(); notKept > 0) {
        AddLine("Capture to " + m_options.path + ": " + std::to_string(notKept) +
                " datagrams not kept, the writer fell behind");
    }
}

std::vector<std::string> PacketCapture::TakeLines() {
    const MutexLock lock(m_linesMutex);
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
}

// The values are loaded one after another, so while the writer runs they may belong to slightly
// different moments.
CaptureTotals PacketCapture::Totals() const { return {m_packets.load(), m_bytes.load(), NotKept()}; }

std::uint64_t PacketCapture::NotKept() const {
    std::uint64_t notKept = 0;
    for (const auto& ring : m_rings) notKept += ring ? ring->NotKept() : 0;
    return notKept;
}

// The writer thread. Whatever the rings held when Close asked it to end is
// still written: the workers were joined before.
void PacketCapture::WriteUntilClosed() {
    while (!m_stopped) {
        // Read before draining, not after: once it is true no worker pushes any more, so the drain
        // that follows gets everything. Checked after the drain, it could end the thread with
        // records pushed in between still in the rings.
        const bool closing = m_closing.load(std::memory_order_acquire);
        Drain();
        Flush();
        if (closing) return;
        m_system.WaitForWorkUntil(-1, m_wake, m_system.NowUs() + kDrainPeriodUs);
    }
}

// Both rings, the earlier of their two oldest records first, so the file is
// in time order but for records a worker handed over late.
void PacketCapture::Drain() {
    std::span<const std::uint8_t> kept[2];
    const CaptureRecord* front[2] = {m_rings[0]->Front(kept[0]), m_rings[1]->Front(kept[1])};
    while (!m_stopped && (front[0] != nullptr || front[1] != nullptr)) {
        // Equal times go to ring 0, the client's; an empty ring leaves the choice to the other.
        const int next = front[1] == nullptr || (front[0] != nullptr && front[0]->timeUs <= front[1]->timeUs) ? 0 : 1;
        Encode(*front[next], kept[next]);
        // Only after Encode has copied the record and its bytes into m_buffer, because the worker
        // may reuse the slot from here on. The other ring's front stays valid, as it was not
        // popped.
        m_rings[next]->Pop();
        front[next] = m_rings[next]->Front(kept[next]);
    }
}

void PacketCapture::Encode(const CaptureRecord& record, std::span<const std::uint8_t> kept) {
    // Must outlive the packet below, which holds only a view of it.
    const std::string comment = CaptureComment(record);
    PcapngPacket packet;
    packet.interfaceId = static_cast<std::uint32_t>(record.interface);
    packet.timeUs = record.timeUs + m_wallMinusMonotonicUs;
    packet.ends = record.ends;
    packet.kept = kept;
    packet.datagramLength = record.length;
    packet.comment = comment;
    const std::size_t before = m_buffer.size();
    AppendEnhancedPacket(m_buffer, packet);
    // The limit covers bytes written plus bytes buffered, this block included, and may be met
    // exactly. With a limit of 1000, 800 written and 100 buffered, a block of 100 fits and one of
    // 104 does not.
    if (m_bytes.load(std::memory_order_relaxed) + m_buffer.size() > m_options.limitBytes) {
        // Takes the whole block back out, so the file does not end in half a packet, and the
        // earlier blocks that fit are still written.
        m_buffer.resize(before);
        Flush();
        StopWith("Capture to " + m_options.path + " stopped at its limit of " + LimitText(m_options.limitBytes));
        return;
    }
    ++m_bufferedPackets;
    if (m_buffer.size() >= kFlushBytes) Flush();
}

void PacketCapture::Flush() {
    if (m_buffer.empty() || m_stopped) return;
    std::string why;
    if (!m_file.Write(m_buffer, why)) {
        StopWith("Capture to " + m_options.path + " stopped: " + why);
        return;
    }
    // Counted only after Write succeeded, so the totals leave out what is still buffered.
    m_bytes.fetch_add(m_buffer.size(), std::memory_order_relaxed);
    m_packets.fetch_add(m_bufferedPackets, std::memory_order_relaxed);
    m_buffer.clear();
    m_bufferedPackets = 0;
}

// Runs on the writer thread. The file stays open until Close; shutting the rings spares the
// workers further copying and keeps records refused from now on out of the not-kept count.
void PacketCapture::StopWith(const std::string& line) {
    m_stopped = true;
    m_buffer.clear();
    m_bufferedPackets = 0;
    for (auto& ring : m_rings) ring->Shut();
    AddLine(line);
}

// Locked because both the writer thread, through StopWith, and the control thread, in Close, add
// lines.
void PacketCapture::AddLine(const std::string& line) {
    const MutexLock lock(m_linesMutex);
    m_lines.push_back(line);
}

}  // namespace lagwell
