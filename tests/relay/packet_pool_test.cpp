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

// The pointers are taken in list order and own nothing, so they leave use counts alone and can
// still be compared after the handles have moved to other lists.
std::vector<const Packet*> Addresses(const PacketList& list) {
    std::vector<const Packet*> addresses;
    for (const PacketHandle& packet : list) addresses.push_back(packet.get());
    return addresses;
}

// Every packet of the free list, in its order.
PacketList TakeAllFree(PacketPool& pool) {
    PacketList taken;
    QueueSizes sizes;
    // The body is empty because each successful call already moves a packet into taken; the call
    // that finds the free list empty ends the loop.
    while (pool.TakeFree(taken, sizes)) {
    }
    return taken;
}

// Moves the first count packets of from to a list of their own.
PacketList Split(PacketList& from, int count) {
    PacketList part;
    // Splicing relinks the list nodes instead of copying handles, so each packet keeps its single
    // owner. The list must hold at least count packets, or std::next would run past its end.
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
    // A set drops repeats, so 1000 entries mean that no packet was handed out twice.
    EXPECT_EQ(std::set<const Packet*>(addresses.begin(), addresses.end()).size(), 1000u);
    for (const PacketHandle& packet : taken) {
        // A count of 1 shows that the pool kept no handle to a packet it gave away.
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
    // The local-to-remote queue is drained first, so its four packets followed by the other
    // queue's two must give the original order of six.
    EXPECT_EQ(Addresses(out), order);
    EXPECT_FALSE(pool.TakeHead(Queue::kLocalToRemote, out));
    EXPECT_EQ(out.size(), 6u);
    pool.Release(out);
}

// Due times in the order they come keep it, equal ones too; one due sooner
// takes its place among them (the worker that holds the next to leave puts
// it back first when a sooner one comes: PutBack).
TEST(PacketPool, APacketDueSoonerOvertakesTheOthersKeepTheirOrder) {
    PacketPool pool;
    pool.Create(7);
    PacketList all = TakeAllFree(pool);
    const std::int64_t dues[] = {10, 20, 20, 30, 15, 5, 12};
    std::vector<const Packet*> order = Addresses(all);
    for (const std::int64_t due : dues) {
        PacketList one = Split(all, 1);
        one.front()->dueUs = due;
        pool.Append(Queue::kLocalToRemote, one);
    }
    PacketList out;
    while (pool.TakeHead(Queue::kLocalToRemote, out)) {
    }
    EXPECT_EQ(Addresses(out),
              (std::vector<const Packet*>{order[5], order[0], order[6], order[4], order[1], order[2], order[3]}));

    // The next to leave (due 5) goes back to the head when one due at 1 takes its place.
    PacketList held = Split(out, 1);
    pool.Append(Queue::kLocalToRemote, out);
    pool.PutBack(Queue::kLocalToRemote, held);
    PacketList rest;
    while (pool.TakeHead(Queue::kLocalToRemote, rest)) {
    }
    std::vector<std::int64_t> restDues;
    for (const PacketHandle& packet : rest) restDues.push_back(packet->dueUs);
    EXPECT_EQ(restDues, (std::vector<std::int64_t>{5, 10, 12, 15, 20, 20, 30}));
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
    // Starting from -1 shows that the failing call itself fills in the sizes. Of five packets,
    // three and one are queued and the last is still in the test's own list, so the counts add up
    // to only four.
    QueueSizes sizes{-1, -1, -1};
    EXPECT_FALSE(pool.TakeFree(into, sizes));
    EXPECT_TRUE(into.empty());
    EXPECT_TRUE(SameSizes(sizes, {3, 1, 0}));
    pool.Release(all);
}

// A worker's send: the due packets from the front, no more than asked, and
// the one after them as the next to leave; a packet not yet due stops the
// take even when one behind it would be due.
TEST(PacketPool, TakeDueTakesTheDueFrontAndTheNextOne) {
    struct Case {
        const char* name;
        std::int64_t nowUs;
        std::size_t most;
        bool nextHeld;  // next already holds a packet
        std::size_t due;
        bool nextTaken;  // the queue's new head went to next
        int left;
    };
    // The queue's due times: 10, 20, 20, 30, 40.
    const Case cases[] = {
        {"NoneDue", 5, 8, false, 0, true, 4},     {"SomeDue", 20, 8, false, 3, true, 1},
        {"AtMostMost", 40, 2, false, 2, true, 2}, {"NotPastOneNotDue", 25, 8, false, 3, true, 1},
        {"AllDue", 40, 8, false, 5, false, 0},    {"NextAlreadyHeld", 20, 8, true, 3, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PacketPool pool;
        pool.Create(6);
        PacketList all = TakeAllFree(pool);
        PacketList next = Split(all, c.nextHeld ? 1 : 0);
        while (all.size() > 5) all.pop_back();  // five queued
        const std::int64_t dues[] = {10, 20, 20, 30, 40};
        int i = 0;
        for (const PacketHandle& packet : all) packet->dueUs = dues[i++];
        const std::vector<const Packet*> order = Addresses(all);
        pool.Append(Queue::kRemoteToLocal, all);

        PacketList due;
        pool.TakeDue(Queue::kRemoteToLocal, c.nowUs, c.most, due, next);
        ASSERT_EQ(due.size(), c.due);
        EXPECT_EQ(Addresses(due), std::vector<const Packet*>(order.begin(), order.begin() + c.due));
        if (c.nextTaken) {
            ASSERT_EQ(next.size(), 1u);
            EXPECT_EQ(next.front().get(), order[c.due]);
        } else {
            EXPECT_EQ(next.size(), c.nextHeld ? 1u : 0u);
        }
        EXPECT_EQ(pool.Sizes().remoteToLocal, c.left);
        EXPECT_EQ(pool.Sizes().localToRemote, 0);
    }
}

// Queued, then a new packet, in one hold of the lock: when none is free, the
// sizes count the one just queued. A head taken and put back is the head
// again.
TEST(PacketPool, AppendAndTakeFreeQueuesThenTakesAndPutBackGoesFirst) {
    PacketPool pool;
    pool.Create(3);
    PacketList held;
    QueueSizes sizes{-1, -1, -1};
    ASSERT_TRUE(pool.TakeFree(held, sizes));
    const Packet* const first = held.front().get();
    ASSERT_TRUE(pool.AppendAndTakeFree(Queue::kLocalToRemote, held, sizes));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_NE(held.front().get(), first);
    EXPECT_TRUE(SameSizes(pool.Sizes(), {1, 0, 1}));
    ASSERT_TRUE(pool.AppendAndTakeFree(Queue::kLocalToRemote, held, sizes));
    EXPECT_FALSE(pool.AppendAndTakeFree(Queue::kLocalToRemote, held, sizes));
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(SameSizes(sizes, {3, 0, 0}));
    PacketList out;
    ASSERT_TRUE(pool.TakeHead(Queue::kLocalToRemote, out));
    EXPECT_EQ(out.front().get(), first) << "first in, first out";
    pool.PutBack(Queue::kLocalToRemote, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(SameSizes(pool.Sizes(), {3, 0, 0}));
    ASSERT_TRUE(pool.TakeHead(Queue::kLocalToRemote, out));
    EXPECT_EQ(out.front().get(), first) << "put back before the others";
    pool.ReturnQueued();
    pool.Release(out);
    EXPECT_TRUE(SameSizes(pool.Sizes(), {0, 0, 3}));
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
    // This queue is filled first although its packets are expected last: the two free ones, then
    // five local-to-remote, then these three. The order must therefore come from the queues, not
    // from when they were filled.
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
    // Weak pointers watch one packet for each list without owning it, so they expire only once the
    // last handle is gone. The splits below take from the front, which matches the first, second
    // and last packet to their lists.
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
            // A round that finds no free packet is simply spent, so neither thread ever waits for
            // the other.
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
    // The consumer may use up its rounds first and leave packets queued; they must be back in the
    // free list before it is counted.
    pool.ReturnQueued();
    PacketList all = TakeAllFree(pool);
    const std::vector<const Packet*> addresses = Addresses(all);
    EXPECT_EQ(std::set<const Packet*>(addresses.begin(), addresses.end()).size(), 8u);
    // The set finds a lost packet, while the list's own size also finds one listed twice: nine
    // entries could still hold eight addresses.
    EXPECT_EQ(all.size(), 8u);
    pool.Release(all);
}

}  // namespace

}  // namespace lagwell
