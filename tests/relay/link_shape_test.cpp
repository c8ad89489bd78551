// The due-time rule: holds within delay and delay plus jitter, the order
// kept, the bottleneck's spacing and its queue drops, and the plain delay
// when neither jitter nor bottleneck is set.
#include "relay/link_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/impairments_of.h"

namespace lagwell {

namespace {

using lagwell::LinkShape;
using lagwell::ShapeVerdict;

constexpr std::int64_t kStartUs = 5'000'000'000;  // an arrival clock well past zero

struct Datagram {
    std::int64_t arrivalUs;
    int size;
};

// count datagrams of size bytes, gapUs apart.
std::vector<Datagram> Evenly(int count, std::int64_t gapUs, int size = 1316) {
    std::vector<Datagram> datagrams;
    for (int i = 0; i < count; ++i) datagrams.push_back({kStartUs + i * gapUs, size});
    return datagrams;
}

std::vector<ShapeVerdict> Decide(LinkShape& shape, const std::vector<Datagram>& datagrams, const LinkValues& values) {
    std::vector<ShapeVerdict> verdicts;
    for (const Datagram& d : datagrams) verdicts.push_back(shape.Decide(d.arrivalUs, d.size, values));
    return verdicts;
}

std::vector<std::int64_t> Dues(const std::vector<ShapeVerdict>& verdicts) {
    std::vector<std::int64_t> dues;
    for (const ShapeVerdict& v : verdicts) dues.push_back(v.queueDropped ? -1 : v.dueUs);
    return dues;
}

// Neither jitter nor bottleneck: every datagram leaves at its arrival plus
// the delay, to the microsecond, whatever its size or the gaps, and none is
// dropped even with the shortest queue.
TEST(LinkShape, WithoutJitterOrBottleneckDueIsArrivalPlusDelay) {
    const std::vector<Datagram> datagrams = {
        {kStartUs, 1316}, {kStartUs, 0}, {kStartUs + 1, 65535}, {kStartUs + 999, 7}, {kStartUs + 1'000'000, 1500}};
    for (const int delayMs : {0, 1, 100, 1000}) {
        LinkShape shape(1, 0);
        const std::vector<ShapeVerdict> verdicts = Decide(shape, datagrams, LinkValuesOf(delayMs, 0, 0, 1));
        for (size_t i = 0; i < datagrams.size(); ++i) {
            EXPECT_FALSE(verdicts[i].queueDropped);
            EXPECT_EQ(verdicts[i].dueUs, datagrams[i].arrivalUs + delayMs * 1000) << "delay " << delayMs << ", #" << i;
        }
    }
}

// Without a bottleneck the one ahead left within delay plus jitter of an
// earlier arrival, so keeping the order never holds a datagram past delay
// plus jitter either: every hold lies in the range, at any gap.
TEST(LinkShape, HoldsStayWithinDelayAndDelayPlusJitterInOrder) {
    for (const std::int64_t gapUs : {std::int64_t{0}, std::int64_t{100}, std::int64_t{5000}, std::int64_t{50000}}) {
        for (const int jitterMs : {1, 20, 1000}) {
            SCOPED_TRACE(testing::Message() << "gap " << gapUs << " us, jitter " << jitterMs << " ms");
            const LinkValues values = LinkValuesOf(30, jitterMs, 0, 1);
            const std::vector<Datagram> datagrams = Evenly(2000, gapUs);
            LinkShape shape(9, 0);
            const std::vector<ShapeVerdict> verdicts = Decide(shape, datagrams, values);
            for (size_t i = 0; i < verdicts.size(); ++i) {
                ASSERT_FALSE(verdicts[i].queueDropped);
                const std::int64_t holdUs = verdicts[i].dueUs - datagrams[i].arrivalUs;
                ASSERT_GE(holdUs, 30'000) << "#" << i;
                ASSERT_LE(holdUs, 30'000 + jitterMs * 1000) << "#" << i;
                if (i > 0) {
                    ASSERT_GE(verdicts[i].dueUs, verdicts[i - 1].dueUs) << "#" << i << " overtook";
                }
            }
        }
    }
}

// After a cut in the delay the datagrams wait behind those held longer;
// without a bottleneck that wait drops nothing.
TEST(LinkShape, OrderKeptAfterADelayCutWithoutDrops) {
    LinkShape shape(1, 0);
    const ShapeVerdict held = shape.Decide(kStartUs, 100, LinkValuesOf(1000, 0, 0, 1));
    for (int i = 1; i <= 5; ++i) {
        const ShapeVerdict v = shape.Decide(kStartUs + i * 1000, 100, LinkValuesOf(0, 0, 0, 1));
        EXPECT_FALSE(v.queueDropped);
        EXPECT_EQ(v.dueUs, held.dueUs) << "#" << i;
    }
    EXPECT_EQ(shape.Decide(kStartUs + 2'000'000, 100, LinkValuesOf(0, 0, 0, 1)).dueUs, kStartUs + 2'000'000);
}

// The same seed and direction, fed the same datagrams and values, decide
// the same; the other direction draws other holds. A datagram with no
// jitter draws nothing: the holds after it are those of a run without it.
TEST(LinkShape, SeedRepeatsAndZeroJitterLeavesTheDrawsAlone) {
    const std::vector<Datagram> datagrams = Evenly(500, 700);
    const LinkValues values = LinkValuesOf(50, 20, 2000, 100);
    LinkShape first(42, 0);
    LinkShape again(42, 0);
    LinkShape otherDirection(42, 1);
    const std::vector<std::int64_t> dues = Dues(Decide(first, datagrams, values));
    EXPECT_EQ(Dues(Decide(again, datagrams, values)), dues);
    EXPECT_NE(Dues(Decide(otherDirection, datagrams, values)), dues);

    // A second apart, so that the order never holds one back.
    const LinkValues jittered = LinkValuesOf(50, 20, 0, 100);
    const LinkValues plain = LinkValuesOf(50, 0, 0, 100);
    LinkShape mixed(7, 0);
    LinkShape alone(7, 0);
    for (int i = 0; i < 10; ++i) {
        const std::int64_t arrival = kStartUs + i * 1'000'000;
        const std::int64_t due = mixed.Decide(arrival, 100, jittered).dueUs;
        EXPECT_EQ(mixed.Decide(arrival + 500'000, 100, plain).dueUs, arrival + 500'000 + 50'000);
        EXPECT_EQ(due, alone.Decide(arrival, 100, jittered).dueUs) << "#" << i;
    }
}

// A seed changed during a run restarts the draws at once: the holds after
// the change are those a shape made with the new seed draws; following the
// seed already in force changes nothing.
TEST(LinkShape, ASeedChangeRestartsTheDrawsAtOnce) {
    LinkValues values = LinkValuesOf(50, 20, 0, 100);
    values.seed = 3;
    LinkShape running(3, 0);
    LinkShape fresh(9, 0);
    LinkShape unchanged(3, 0);
    running.Follow(values);
    unchanged.Follow(values);
    Passage passage;
    for (int i = 0; i < 5; ++i) {
        passage.arrivalUs = kStartUs + i * 1'000'000;
        running.Drops(passage);
        unchanged.Drops(passage);
    }
    unchanged.Follow(values);
    values.seed = 9;
    running.Follow(values);
    LinkShape reference(3, 0);
    for (int i = 0; i < 5; ++i) reference.Decide(kStartUs + i * 1'000'000, 0, values);
    for (int i = 5; i < 15; ++i) {
        passage.arrivalUs = kStartUs + i * 1'000'000;
        running.Drops(passage);
        EXPECT_EQ(passage.dueUs, fresh.Decide(passage.arrivalUs, 0, values).dueUs) << "#" << i;
        unchanged.Drops(passage);
        EXPECT_EQ(passage.dueUs, reference.Decide(passage.arrivalUs, 0, values).dueUs) << "#" << i;
    }
}

// 50 datagrams/s for 5 s with 20 ms of jitter: the extra holds fill the
// range, the low twentieth within its lowest fifth and the high twentieth
// within its top fifth, for any seed.
TEST(LinkShape, JitterSpreadsOverItsRangeAtFiftyPerSecond) {
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL, 0xDEADBEEFULL}) {
        SCOPED_TRACE(seed);
        const std::vector<Datagram> datagrams = Evenly(250, 20'000);
        LinkShape shape(seed, 0);
        const std::vector<ShapeVerdict> verdicts = Decide(shape, datagrams, LinkValuesOf(100, 20, 0, 1));
        std::vector<std::int64_t> extras;
        for (size_t i = 0; i < verdicts.size(); ++i)
            extras.push_back(verdicts[i].dueUs - datagrams[i].arrivalUs - 100'000);
        std::sort(extras.begin(), extras.end());
        EXPECT_GE(extras.front(), 0);
        EXPECT_LE(extras.back(), 20'000);
        EXPECT_LE(extras[extras.size() * 5 / 100], 4'000) << "5th percentile";
        EXPECT_GE(extras[extras.size() * 95 / 100], 16'000) << "95th percentile";
    }
}

// A burst that arrives at once leaves spaced by each datagram's own time at
// the rate (rounded up to the microsecond), the first one its own time after
// the delay; one that comes when the bottleneck is idle again leaves its own
// time after its delay.
TEST(LinkShape, BurstLeavesSpacedByItsOwnTimeAtTheRate) {
    const struct {
        int size;
        int rateKbit;
        std::int64_t ownUs;
        int burst;
    } cases[] = {
        {1316, 10'000, 1053, 5}, {188, 1000, 1504, 5},  {1500, 10'000'000, 2, 5},
        {1000, 8, 1'000'000, 5}, {1, 10'000'000, 1, 5}, {65535, 8, 65'535'000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes at " << c.rateKbit << " kbit/s");
        const LinkValues values = LinkValuesOf(50, 0, c.rateKbit, 10'000);
        LinkShape shape(1, 0);
        for (int k = 0; k < c.burst; ++k) {
            const ShapeVerdict v = shape.Decide(kStartUs, c.size, values);
            ASSERT_FALSE(v.queueDropped) << "#" << k;
            EXPECT_EQ(v.dueUs, kStartUs + 50'000 + (k + 1) * c.ownUs) << "#" << k;
        }
        const std::int64_t idleAgain = kStartUs + 100 * c.ownUs * c.burst;
        EXPECT_EQ(shape.Decide(idleAgain, c.size, values).dueUs, idleAgain + 50'000 + c.ownUs);
    }
}

// Twice the rate for 4 s into a queue of 100 ms: the queue's wait grows by
// half a datagram's time with each arrival; the first datagram that would
// wait longer than 100 ms is dropped, and from then on the bottleneck sends
// back to back at the rate and every datagram kept waited 100 ms at most.
// After a pause the queue is empty again.
TEST(LinkShape, QueueDropsWhenTheLoadOutrunsTheRateLongerThanTheQueueHolds) {
    const LinkValues values = LinkValuesOf(20, 0, 1000, 100);  // 125 bytes: 1000 us each
    const std::vector<Datagram> datagrams = Evenly(8000, 500, 125);
    LinkShape shape(1, 0);
    const std::vector<ShapeVerdict> verdicts = Decide(shape, datagrams, values);

    int firstDrop = -1;
    int kept = 0;
    std::int64_t previousDue = 0;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i].queueDropped) {
            if (firstDrop < 0) firstDrop = static_cast<int>(i);
            continue;
        }
        const std::int64_t waitUs = verdicts[i].dueUs - 1000 - (datagrams[i].arrivalUs + 20'000);
        ASSERT_GE(waitUs, 0) << "#" << i;
        ASSERT_LE(waitUs, 100'000) << "#" << i;
        if (kept > 0) {
            ASSERT_EQ(verdicts[i].dueUs - previousDue, 1000) << "#" << i;
        }
        previousDue = verdicts[i].dueUs;
        ++kept;
    }
    EXPECT_EQ(firstDrop, 201) << "#200 waits exactly 100 ms and is kept";
    // 4 s of arrivals sent at the rate, and the 100 ms the queue holds when
    // they end.
    EXPECT_EQ(kept, 4000 + 100);

    const std::int64_t later = datagrams.back().arrivalUs + 1'000'000;
    const ShapeVerdict afterPause = shape.Decide(later, 125, values);
    EXPECT_FALSE(afterPause.queueDropped);
    EXPECT_EQ(afterPause.dueUs, later + 20'000 + 1000);
}

// Half the rate never queues: even the shortest queue drops nothing, and
// each datagram leaves its own time after its delay.
TEST(LinkShape, HalfTheRateNeverDrops) {
    const LinkValues values = LinkValuesOf(20, 0, 1000, 1);
    const std::vector<Datagram> datagrams = Evenly(5000, 2000, 125);
    LinkShape shape(1, 0);
    const std::vector<ShapeVerdict> verdicts = Decide(shape, datagrams, values);
    for (size_t i = 0; i < verdicts.size(); ++i) {
        ASSERT_FALSE(verdicts[i].queueDropped) << "#" << i;
        ASSERT_EQ(verdicts[i].dueUs, datagrams[i].arrivalUs + 20'000 + 1000) << "#" << i;
    }
}

}  // namespace

}  // namespace lagwell
