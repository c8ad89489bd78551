// The ring between a worker and the capture's writer: first in, first out
// with each datagram cut to the snap length, a full ring that counts what
// it cannot take and never waits, a shut ring that takes nothing, and a
// producer and a consumer on two threads (run under TSan) that lose and
// reorder nothing.
#include "pcap/capture_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace lagwell {

namespace {

CaptureRecord RecordAt(std::int64_t timeUs, std::size_t length) {
    CaptureRecord record;
    record.timeUs = timeUs;
    record.length = length;
    return record;
}

// Pops every record held, as (time, kept bytes).
std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> Drain(CaptureRing& ring) {
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> taken;
    std::span<const std::uint8_t> kept;
    while (const CaptureRecord* record = ring.Front(kept)) {
        taken.emplace_back(record->timeUs, std::vector<std::uint8_t>(kept.begin(), kept.end()));
        ring.Pop();
    }
    return taken;
}

TEST(CaptureRing, KeepsOrderAndTheFirstSnapLengthBytes) {
    CaptureRing ring(4, 3);
    const std::uint8_t datagram[] = {1, 2, 3, 4, 5};
    // Past the end of the storage several times, so slots are reused.
    for (std::int64_t round = 0; round < 3; ++round) {
        EXPECT_TRUE(ring.Push(RecordAt(round * 10 + 1, 5), datagram, 5));
        EXPECT_TRUE(ring.Push(RecordAt(round * 10 + 2, 2), datagram, 2));  // shorter than the snap length
        EXPECT_TRUE(ring.Push(RecordAt(round * 10 + 3, 0), nullptr, 0));
        const auto taken = Drain(ring);
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken[0], std::make_pair(round * 10 + 1, std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_EQ(taken[1], std::make_pair(round * 10 + 2, std::vector<std::uint8_t>{1, 2}));
        EXPECT_EQ(taken[2], std::make_pair(round * 10 + 3, std::vector<std::uint8_t>{}));
    }
    EXPECT_EQ(ring.NotKept(), 0u);
}

TEST(CaptureRing, AFullRingCountsWhatItCannotTakeAndAShutOneTakesNothing) {
    CaptureRing ring(3, 8);  // rounded up to 4
    ASSERT_EQ(ring.Capacity(), 4u);
    const std::uint8_t byte = 7;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(RecordAt(i, 1), &byte, 1));
    EXPECT_FALSE(ring.Push(RecordAt(4, 1), &byte, 1));
    EXPECT_FALSE(ring.Push(RecordAt(5, 1), &byte, 1));
    EXPECT_EQ(ring.NotKept(), 2u);
    std::span<const std::uint8_t> kept;
    ASSERT_NE(ring.Front(kept), nullptr);
    ring.Pop();
    EXPECT_TRUE(ring.Push(RecordAt(6, 1), &byte, 1));  // one slot free again

    ring.Shut();
    EXPECT_FALSE(ring.Push(RecordAt(7, 1), &byte, 1));
    EXPECT_EQ(ring.NotKept(), 2u);
    const auto taken = Drain(ring);  // what it held before is still there
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken.front().first, 1);
    EXPECT_EQ(taken.back().first, 6);
}

// A worker that pushes as fast as it can against a writer that drains as
// it goes: every record pushed comes out once, in order, with its own
// bytes; what found the ring full is exactly what is missing.
TEST(CaptureRing, AProducerAndAConsumerOnTwoThreads) {
    constexpr std::int64_t kRecords = 200000;
    CaptureRing ring(64, 8);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (std::int64_t i = 0; i < kRecords; ++i) {
            std::uint8_t bytes[8];
            std::memcpy(bytes, &i, sizeof(i));
            ring.Push(RecordAt(i, 8), bytes, 8);
        }
        done.store(true);
    });
    std::int64_t taken = 0;
    std::int64_t wrong = 0;  // out of order, or not its own bytes
    std::int64_t last = -1;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const bool finished = done.load();
        std::span<const std::uint8_t> kept;
        while (const CaptureRecord* record = ring.Front(kept)) {
            std::int64_t inBytes = -1;
            if (kept.size() == 8) std::memcpy(&inBytes, kept.data(), sizeof(inBytes));
            if (inBytes != record->timeUs || record->timeUs <= last) ++wrong;
            last = record->timeUs;
            ++taken;
            ring.Pop();
        }
        if (finished || std::chrono::steady_clock::now() > giveUp) break;
    }
    producer.join();
    EXPECT_EQ(taken + static_cast<std::int64_t>(ring.NotKept()), kRecords);
    EXPECT_GT(taken, 0);
    EXPECT_EQ(wrong, 0);
}

}  // namespace

}  // namespace lagwell
