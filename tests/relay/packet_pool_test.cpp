// The fixed pool of packets and the moves between its three lists.
#include "relay/packet_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace lagwell {

namespace {

std::vector<const Packet*> Addresses(const PacketList& list) {
    std::vector<const Packet*> addresses;
    for (const PacketHandle& packet : list) addresses.push_back(packet.get());
    return addresses;
}

// Every packet of the free list, in its order.
PacketList TakeAllFree(PacketPool& pool) {
    PacketList taken;
    QueueSizes sizes;
    while (pool.TakeFree(taken, sizes)) {
    }
    return taken;
}

// Moves the first count packets of from to a list of their own.
PacketList Split(PacketList& from, int count) {
    PacketList part;
    part.splice(part.end(), from, from.begin(), std::next(from.begin(), count));
    return part;
}

bool SameSizes(const QueueSizes& a, const QueueSizes& b) {
    return a.localToRemote == b.localToRemote && a.remoteToLocal == b.remoteToLocal && a.free == b.free;
}

TEST(PacketPool, CreatesZeroFilledPacketsEachWithOneOwner) {
    PacketPool pool;
    pool.Create(1000);
    EXPECT_TRUE(SameSizes(pool.Sizes(), {0, 0, 1000}));

    PacketList taken = TakeAllFree(pool);
    ASSERT_EQ(taken.size(), 1000u);
    const std::vector<const Packet*> addresses = Addresses(taken);
    EXPECT_EQ(std::set<const Packet*>(addresses.begin(), addresses.end()).size(), 1000u);
    for (const PacketHandle& packet : taken) {
        EXPECT_EQ(packet.use_count(), 1);
        EXPECT_EQ(packet->dueUs, 0);
        EXPECT_EQ(packet->length, 0);
        ASSERT_TRUE(
            std::all_of(std::begin(packet->data), std::end(packet->data), [](std::uint8_t b) { return b == 0; }));
    }
    pool.Release(taken);
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(SameSizes(pool.Sizes(), {0, 0, 1000}));
}

TEST(PacketPool, QueuesAreFirstInFirstOutAndMoveTheSamePackets) {
    PacketPool pool;
    pool.Create(6);
    PacketList all = TakeAllFree(pool);
    const std::vector<const Packet*> order = Addresses(all);
    PacketList toRemote = Split(all, 4);
    pool.Append(Queue::kLocalToRemote, toRemote);
    pool.Append(Queue::kRemoteToLocal, all);
    EXPECT_TRUE(toRemote.empty());
    EXPECT_TRUE(SameSizes(pool.Sizes(), {4, 2, 0}));

    PacketList out;
    while (pool.TakeHead(Queue::kLocalToRemote, out)) {
    }
    while (pool.TakeHead(Queue::kRemoteToLocal, out)) {
    }
    EXPECT_EQ(Addresses(out), order);
    EXPECT_FALSE(pool.TakeHead(Queue::kLocalToRemote, out));
    EXPECT_EQ(out.size(), 6u);
    pool.Release(out);
}

// Due times in the order they come keep it, equal ones too; one due sooner
// takes its place among them, and is told when it is the new head. A
// drainer holding the head is handed a packet due sooner than it, and only
// then.
TEST(PacketPool, APacketDueSoonerOvertakesTheOthersKeepTheirOrder) {
    PacketPool pool;
    pool.Create(7);
    PacketList all = TakeAllFree(pool);
    const std::int64_t dues[] = {10, 20, 20, 30, 15, 5, 12};
    const bool heads[] = {true, false, false, false, false, true, false};
    std::vector<const Packet*> order = Addresses(all);
    for (std::size_t i = 0; i < std::size(dues); ++i) {
        PacketList one = Split(all, 1);
        one.front()->dueUs = dues[i];
        EXPECT_EQ(pool.Append(Queue::kLocalToRemote, one), heads[i]) << "due " << dues[i];
    }
    PacketList out;
    while (pool.TakeHead(Queue::kLocalToRemote, out)) {
    }
    EXPECT_EQ(Addresses(out),
              (std::vector<const Packet*>{order[5], order[0], order[6], order[4], order[1], order[2], order[3]}));

    // The drainer holds the head (due 5); nothing came sooner.
    PacketList held = Split(out, 1);
    pool.Append(Queue::kLocalToRemote, out);
    EXPECT_FALSE(pool.TakeSooner(Queue::kLocalToRemote, held));
    EXPECT_EQ(held.front()->dueUs, 5);
    // A packet due at 1 comes while the one due at 5 is held.
    PacketList early;
    pool.TakeHead(Queue::kLocalToRemote, early);
    early.front()->dueUs = 1;
    pool.Append(Queue::kLocalToRemote, early);
    EXPECT_TRUE(pool.TakeSooner(Queue::kLocalToRemote, held));
    EXPECT_EQ(held.front()->dueUs, 1);
    PacketList rest;
    while (pool.TakeHead(Queue::kLocalToRemote, rest)) {
    }
    std::vector<std::int64_t> restDues;
    for (const PacketHandle& packet : rest) restDues.push_back(packet->dueUs);
    EXPECT_EQ(restDues, (std::vector<std::int64_t>{5, 12, 15, 20, 20, 30}));
    pool.Release(held);
    pool.Release(rest);
}

TEST(PacketPool, EmptyFreeListTellsTheQueueSizes) {
    PacketPool pool;
    pool.Create(5);
    PacketList all = TakeAllFree(pool);
    PacketList toRemote = Split(all, 3);
    PacketList toLocal = Split(all, 1);
    pool.Append(Queue::kLocalToRemote, toRemote);
    pool.Append(Queue::kRemoteToLocal, toLocal);

    PacketList into;
    QueueSizes sizes{-1, -1, -1};
    EXPECT_FALSE(pool.TakeFree(into, sizes));
    EXPECT_TRUE(into.empty());
    EXPECT_TRUE(SameSizes(sizes, {3, 1, 0}));
    pool.Release(all);
}

TEST(PacketPool, QueuedPacketsReturnBehindTheFreeOnesInQueueOrder) {
    PacketPool pool;
    pool.Create(10);
    PacketList all = TakeAllFree(pool);
    PacketList free = Split(all, 2);
    PacketList toLocal = Split(all, 3);
    PacketList toRemote = std::move(all);
    std::vector<const Packet*> expected = Addresses(free);
    for (const Packet* p : Addresses(toRemote)) expected.push_back(p);
    for (const Packet* p : Addresses(toLocal)) expected.push_back(p);
    pool.Release(free);
    pool.Append(Queue::kRemoteToLocal, toLocal);
    pool.Append(Queue::kLocalToRemote, toRemote);

    pool.ReturnQueued();

    EXPECT_TRUE(SameSizes(pool.Sizes(), {0, 0, 10}));
    PacketList back = TakeAllFree(pool);
    EXPECT_EQ(Addresses(back), expected);
    pool.Release(back);
}

TEST(PacketPool, ClearFreesEveryPacketOfEveryList) {
    PacketPool pool;
    pool.Create(3);
    PacketList all = TakeAllFree(pool);
    const std::weak_ptr<Packet> toRemote = all.front();
    const std::weak_ptr<Packet> toLocal = *std::next(all.begin());
    const std::weak_ptr<Packet> free = all.back();
    PacketList first = Split(all, 1);
    PacketList second = Split(all, 1);
    pool.Append(Queue::kLocalToRemote, first);
    pool.Append(Queue::kRemoteToLocal, second);
    pool.Release(all);

    pool.Clear();

    EXPECT_TRUE(toRemote.expired());
    EXPECT_TRUE(toLocal.expired());
    EXPECT_TRUE(free.expired());
    EXPECT_TRUE(SameSizes(pool.Sizes(), {0, 0, 0}));
}

// Two threads pass packets round as the workers do; none is lost or doubled.
TEST(PacketPool, ConcurrentMovesKeepEveryPacket) {
    constexpr int kRounds = 20000;
    PacketPool pool;
    pool.Create(8);
    std::thread producer([&] {
        PacketList held;
        QueueSizes sizes;
        for (int i = 0; i < kRounds; ++i) {
            if (pool.TakeFree(held, sizes)) pool.Append(Queue::kLocalToRemote, held);
        }
    });
    std::thread consumer([&] {
        PacketList held;
        for (int i = 0; i < kRounds; ++i) {
            if (pool.TakeHead(Queue::kLocalToRemote, held)) pool.Release(held);
        }
    });
    producer.join();
    consumer.join();
    pool.ReturnQueued();
    PacketList all = TakeAllFree(pool);
    const std::vector<const Packet*> addresses = Addresses(all);
    EXPECT_EQ(std::set<const Packet*>(addresses.begin(), addresses.end()).size(), 8u);
    EXPECT_EQ(all.size(), 8u);
    pool.Release(all);
}

}  // namespace

}  // namespace lagwell
