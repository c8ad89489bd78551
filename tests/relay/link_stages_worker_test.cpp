// The stages on real sockets: every datagram read is written, dropped by a
// stage that counts it, or still held, with the duplicates on top; an
// outage of one way leaves the other alone.
#include <algorithm>
#include <set>

#include "worker_fixture.h"

namespace lagwell {

namespace relaytest {

namespace {

TEST_F(WorkerTest, EveryDatagramIsAccountedForEachWayByTheStageThatTookIt) {
    Impairments values = impairments.Get();
    values.l2r.delayMs = 5;
    values.l2r.lossPct = 10000;
    values.l2r.duplicatePct = 10000;
    values.l2r.reorderPct = 10000;
    values.r2l.delayMs = 5;
    values.r2l.outage = {60000, 1, system.NowUs()};  // the way back dark for the whole test
    impairments.Set(values);
    StartWorkers();
    constexpr int kCount = 400;
    ArrivalRecorder atPeer(system, peer, kCount * 2, 1500);
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
        client.Send(Numbered(seq, 100));
        peer.Send(Numbered(seq, 100));
        if (seq % 50 == 49) SleepMs(5);
    }
    const auto settled = [&] {
        const DirectionFigures l2r = counters.l2r.Load();
        const DirectionFigures r2l = counters.r2l.Load();
        return l2r.rdPacks == kCount && r2l.rdPacks == kCount &&
               l2r.rdPacks == l2r.wrPacks + l2r.lossDrops - l2r.duplicated &&
               r2l.rdPacks == r2l.wrPacks + r2l.outageDrops;
    };
    ASSERT_TRUE(WaitUntil(system, settled)) << counters.l2r.Load().wrPacks;
    const std::vector<Arrival> arrivals = atPeer.Wait();
    const DirectionFigures l2r = counters.l2r.Load();
    const DirectionFigures r2l = counters.r2l.Load();
    EXPECT_EQ(static_cast<std::int64_t>(arrivals.size()), l2r.wrPacks);
    EXPECT_EQ(r2l.outageDrops, kCount);
    EXPECT_EQ(r2l.wrPacks, 0);
    EXPECT_FALSE(client.HasDatagram());
    for (auto DirectionFigures::*stage :
         {&DirectionFigures::lossDrops, &DirectionFigures::duplicated, &DirectionFigures::reordered}) {
        EXPECT_GT(l2r.*stage, kCount / 40) << "each stage did its share";
    }
    EXPECT_EQ(l2r.outageDrops, 0) << "the way out is not dark";
    EXPECT_EQ(r2l.lossDrops + r2l.duplicated + r2l.reordered + r2l.corrupted, 0) << "nothing set the way back";
    std::set<std::uint32_t> distinct;
    for (const Arrival& a : arrivals) distinct.insert(a.seq);
    EXPECT_EQ(static_cast<std::int64_t>(distinct.size()), kCount - l2r.lossDrops) << "the copies are of kept ones";
    EXPECT_EQ(events.Failures(), 0);
}

// A reordered datagram, due at once, leaves while the one ahead of it is
// still held for its delay; the others arrive in the order sent.
TEST_F(WorkerTest, AReorderedDatagramOvertakesTheOneHeldForItsDelay) {
    Impairments values = impairments.Get();
    values.l2r.delayMs = 100;
    values.l2r.reorderPct = 20000;
    impairments.Set(values);
    StartWorkers();
    constexpr std::uint32_t kCount = 100;
    ArrivalRecorder atPeer(system, peer, kCount, 2000);
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
        client.Send(Stamped(system, seq));
        SleepMs(2);
    }
    const std::vector<Arrival> arrivals = atPeer.Wait();
    ASSERT_EQ(arrivals.size(), kCount);
    const std::int64_t reordered = counters.l2r.Load().reordered;
    EXPECT_GT(reordered, 5);
    // An arrival is early when one sent before it arrives after it. With
    // 50 datagrams in flight each reordered one overtakes (the first sent
    // has none ahead to overtake), and none of the others does.
    int early = 0;
    std::uint32_t lowestAfter = kCount;
    for (auto a = arrivals.rbegin(); a != arrivals.rend(); ++a) {
        const std::int32_t heldMs = TickDiff(a->arrivalTick, a->sentTick);
        if (a->seq > lowestAfter) {
            ++early;
            // Due at once: it did not wait behind the one held for 100 ms.
            EXPECT_LT(heldMs, 50) << "datagram " << a->seq;
        } else {
            EXPECT_GE(heldMs, 99) << "datagram " << a->seq;
        }
        lowestAfter = std::min(lowestAfter, a->seq);
    }
    EXPECT_LE(early, reordered) << "no other overtakes";
    EXPECT_GE(early, reordered - 1) << "each reordered one overtakes";
}

}  // namespace

}  // namespace relaytest

}  // namespace lagwell
