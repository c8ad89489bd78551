// The packet capture: every datagram as Lagwell read it and as it wrote it,
// with what Lagwell did with it, in a pcapng file for Wireshark
// (pcap/pcapng_blocks.h, pcap/capture_file.h). Workers hand records over
// to a ring each (pcap/capture_ring.h), never waiting and never making a
// system call; a writer thread of its own drains both rings every 10 ms
// (merging them by time), writes the file, and stops the capture, with one
// line, at its byte limit or at a failed write. What a full ring could not
// take is counted and told at the end.
//
// Threads. Open, Begin, Close, TakeLines and Totals are for the control
// thread; Open before the workers start, Close after they were joined.
// Record(side) is for that side's worker (or, before it starts, the thread
// that starts it). The writer thread runs from Begin to Close, or until the
// capture stopped by itself; it alone writes the file then, and shares with
// the control thread only the rings, the totals (atomics) and the lines
// (their own mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pcap/capture_file.h"
#include "pcap/capture_record.h"
#include "pcap/capture_ring.h"
#include "sys/mutex.h"
#include "sys/system.h"

namespace lagwell {

struct CaptureOptions {
    static constexpr std::size_t kDefaultSnapLength = 64;  // the SRT header and no media
    static constexpr std::uint64_t kBytesPerMb = 1000000;
    static constexpr std::uint64_t kDefaultLimitMb = 100;

    std::string path;
    // The bytes kept of each datagram; the rest is only counted in its
    // packet's original length. At most kMaxUdpPayload (a larger value
    // keeps whole datagrams all the same).
    std::size_t snapLength = kDefaultSnapLength;
    // The file's size at most, its first blocks included.
    std::uint64_t limitBytes = kDefaultLimitMb * kBytesPerMb;
    std::string application;  // named in the file as the one that wrote it
};

// Whose worker hands a record over: each side's has its own ring.
enum class CaptureSide { kClient, kRemote };

struct CaptureTotals {
    std::uint64_t packets = 0;  // written to the file
    std::uint64_t bytes = 0;    // of the file
    std::uint64_t notKept = 0;  // found a full ring: the writer fell behind
};

class PacketCapture {
public:
    // system must outlive the capture.
    explicit PacketCapture(System& system);
    // Closes, as Close does.
    ~PacketCapture();
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    // Before START: checks the path (capture_file.h), creates the temporary
    // file and writes its Section Header and Interface Descriptions. False
    // with why when the file cannot be written; nothing is left behind then.
    bool Open(const CaptureOptions& options, std::string& why);
    // Once START succeeded: the file replaces its name and the writer
    // thread starts. False with why (the temporary file is removed at Close).
    bool Begin(std::string& why);

    // A worker's datagram: record, and length bytes at data of which the
    // first snapLength are kept. Never waits; nothing when not open.
    void Record(CaptureSide side, const CaptureRecord& record, const std::uint8_t* data, std::size_t length);

    // At STOP: the writer drains what the rings hold and ends, and the file
    // is closed (a temporary file that never replaced its name is removed).
    // Safe when not open and more than once; Open may follow.
    void Close();

    // The lines to tell the user since the last call, each once: the
    // capture's stop at its limit or at a failed write, and after Close what
    // the rings could not take and a failed close.
    std::vector<std::string> TakeLines();
    CaptureTotals Totals() const;

private:
    void WriteUntilClosed();
    void Drain();
    void Encode(const CaptureRecord& record, std::span<const std::uint8_t> kept);
    void Flush();
    void StopWith(const std::string& line);
    void AddLine(const std::string& line);
    std::uint64_t NotKept() const;

    System& m_system;
    CaptureFile m_file;
    CaptureOptions m_options;  // control thread, until Begin; then read by the writer
    std::int64_t m_wallMinusMonotonicUs = 0;
    // Made at Open for its run, while no worker runs, and kept until the
    // next Open.
    std::unique_ptr<CaptureRing> m_rings[2];

    int m_wake = -1;  // the writer's wake-up event, signalled by Close
    std::thread m_writer;
    std::atomic<bool> m_closing{false};  // control thread sets; the writer reads

    // The writer's own from Begin on (the control thread's before Begin).
    std::string m_buffer;  // blocks not yet written
    std::uint64_t m_bufferedPackets = 0;
    bool m_stopped = false;

    std::atomic<std::uint64_t> m_packets{0};  // the writer adds; anyone reads
    std::atomic<std::uint64_t> m_bytes{0};

    Mutex m_linesMutex;
    std::vector<std::string> m_lines GUARDED_BY(m_linesMutex);
};

}  // namespace lagwell
