// The departures a direction's SRT view waits for: the moments the copies of
// its followed drops left Lagwell towards the receiver. A direction's
// packets are read by one worker and sent by the other, so the sending
// worker pushes each such copy's sequence number and time here and the
// reading worker, whose view follows the drops, takes them.
//
// Threads. One producer (the worker that sends the direction's packets) and
// one consumer (the worker that reads them), without a lock: each record is
// written before the producer's release store of its count and read after
// the consumer's acquire load of it, and the other way round for the room
// freed. Clear is for when neither worker runs.
//
// Memory is fixed at construction. The room needed is bounded by the pool:
// a record is for a packet the view marked before its last take (then the
// packet was in the pool) or during the pass since, so the pool's size and
// one is enough; a push that finds no room is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace lagwell {

class SrtDepartures {
public:
    explicit SrtDepartures(int room);

    // Producer. False, and nothing kept, when there is no room.
    bool Push(std::uint32_t seq, std::int64_t departedUs);
    // Consumer: visit(seq, departedUs) for each record pushed since the last
    // take, oldest first.
    template <typename Visit>
    void Take(Visit&& visit) {
        const std::uint64_t read = m_read.load(std::memory_order_relaxed);
        const std::uint64_t written = m_written.load(std::memory_order_acquire);
        for (std::uint64_t at = read; at != written; ++at) {
            const Record& record = m_records[at % m_room];
            visit(record.seq, record.departedUs);
        }
        m_read.store(written, std::memory_order_release);
    }
    // Neither worker runs.
    void Clear();

private:
    struct Record {
        std::uint32_t seq;
        std::int64_t departedUs;
    };

    const std::uint64_t m_room;
    std::unique_ptr<Record[]> m_records;
    std::atomic<std::uint64_t> m_written{0};  // records pushed: the producer stores
    std::atomic<std::uint64_t> m_read{0};     // records taken: the consumer stores
};

}  // namespace lagwell
