// A bounded, lock-free ring that carries capture records from one worker
// (the producer) to the capture's writer thread (the consumer), so that a
// worker never waits for the file: a record that finds the ring full is
// counted and let go.
//
// Threads. Push is for one producer thread at a time: the worker, or before
// the worker starts, the thread that starts it (the thread's start orders
// the two). Front and Pop are for the one consumer thread. NotKept, Shut
// and Capacity may be called from any thread. Each side keeps its own
// index, published to the other with release and read with acquire, and a
// copy of the other's index it refreshes only when the ring looks full (or
// empty), so a push touches the consumer's cache line rarely.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "pcap/capture_record.h"

namespace lagwell {

class CaptureRing {
public:
    // capacity: records held at most, rounded up to a power of two (at
    // least 2); snapLength: the bytes kept of each datagram.
    CaptureRing(std::size_t capacity, std::size_t snapLength);
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    // Producer: copies the record and the first snapLength bytes of the
    // datagram (length bytes at data). False when the ring is full (counted
    // in NotKept) or shut (not counted); never waits.
    bool Push(const CaptureRecord& record, const std::uint8_t* data, std::size_t length);

    // Consumer: the oldest record held, with the bytes kept of it in kept,
    // or null when none is held. Both stay valid until Pop, which lets go
    // of the record Front gave (only after one was given).
    const CaptureRecord* Front(std::span<const std::uint8_t>& kept);
    void Pop();

    // The records that found the ring full.
    std::uint64_t NotKept() const { return m_notKept.load(std::memory_order_relaxed); }
    // Pushes from now on are refused, and not counted: the capture stopped.
    void Shut() { m_shut.store(true, std::memory_order_relaxed); }
    std::size_t Capacity() const { return m_mask + 1; }

private:
    const std::size_t m_mask;
    const std::size_t m_snapLength;
    std::vector<CaptureRecord> m_records;
    std::vector<std::uint8_t> m_bytes;  // snapLength for each record
    std::vector<std::size_t> m_kept;    // of each record's snapLength, those used

    // The count of records pushed (written by the producer) and popped
    // (written by the consumer), each on its own cache line.
    alignas(64) std::atomic<std::uint64_t> m_pushed{0};
    std::uint64_t m_poppedSeen = 0;  // producer only
    alignas(64) std::atomic<std::uint64_t> m_popped{0};
    std::uint64_t m_pushedSeen = 0;  // consumer only
    alignas(64) std::atomic<std::uint64_t> m_notKept{0};
    std::atomic<bool> m_shut{false};
};

}  // namespace lagwell
