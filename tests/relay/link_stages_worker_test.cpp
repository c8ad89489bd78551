// The stages on real sockets: every datagram read is written, dropped by a
// stage that counts it, or still held, with the duplicates on top; an
// outage of one way leaves the other alone.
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
    values.r2l.outage = {60000, 1};  // the way back dark for the whole test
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

}  // namespace

}  // namespace relaytest

}  // namespace lagwell
