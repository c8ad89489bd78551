// The link's shape as the workers apply it on real sockets: no datagram
// leaves before its arrival plus the delay, jitter stays in its range and
// keeps the order, a seed repeats its holds run after run, the bottleneck
// spaces a burst by its rate and drops what its queue cannot hold, and the
// chosen slots drop exactly their positions of each cycle of 1000.
//
// Times are taken on the seam's microsecond clock, the one the workers give
// due times on: a send is stamped before it goes, an arrival after it came,
// so "never before" is exact; the upper bounds leave room for a slow or
// sanitized machine.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "relay/drop_map.h"
#include "relay/link_shape.h"
#include "relay_fixture.h"
#include "support/sleep_ms.h"
#include "worker_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

// Room for polling, scheduling and sanitizers above a time the rule allows.
constexpr std::int64_t kSlackUs = 400'000;

// Collects count numbered datagrams on its own thread, each with the time
// on the microsecond clock at which it arrived. Gives up after timeoutMs.
class MicrosecondRecorder {
public:
    struct Arrival {
        std::uint32_t seq;
        std::int64_t atUs;
    };

    MicrosecondRecorder(System& system, const UdpEndpoint& endpoint, size_t count, int timeoutMs)
        : m_thread([this, &system, &endpoint, count, timeoutMs] {
              const std::int64_t endUs = system.NowUs() + std::int64_t{timeoutMs} * 1000;
              Bytes bytes;
              while (m_arrivals.size() < count && system.NowUs() < endUs) {
                  if (endpoint.Receive(bytes, 20)) m_arrivals.push_back({NumberOf(bytes), system.NowUs()});
              }
          }) {}
    ~MicrosecondRecorder() {
        if (m_thread.joinable()) m_thread.join();
    }
    MicrosecondRecorder(const MicrosecondRecorder&) = delete;
    MicrosecondRecorder& operator=(const MicrosecondRecorder&) = delete;

    std::vector<Arrival> Wait() {
        m_thread.join();
        return m_arrivals;
    }

private:
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

// Checks that the datagrams came whole and in the order sent, and gives how
// long each took, in microseconds from its send stamp.
std::vector<std::int64_t> HoldsInOrder(const std::vector<MicrosecondRecorder::Arrival>& arrivals,
                                       const std::vector<std::int64_t>& sentUs) {
    EXPECT_EQ(arrivals.size(), sentUs.size());
    std::vector<std::int64_t> holds;
    for (size_t i = 0; i < arrivals.size() && i < sentUs.size(); ++i) {
        EXPECT_EQ(arrivals[i].seq, i) << "out of order or lost";
        holds.push_back(arrivals[i].atUs - sentUs[arrivals[i].seq]);
    }
    return holds;
}

// The dues the rule gives datagrams that arrive at their send stamps. The
// workers read each one later than that, and the rule never gives an
// earlier due for a later arrival, so no datagram may come before its due
// here; and it comes less than the slack after it.
void ExpectDuesOfTheRule(LinkShape model, const LinkValues& values, int size, const std::vector<std::int64_t>& sentUs,
                         const std::vector<MicrosecondRecorder::Arrival>& arrivals) {
    ASSERT_EQ(arrivals.size(), sentUs.size());
    for (size_t i = 0; i < sentUs.size(); ++i) {
        const ShapeVerdict verdict = model.Decide(sentUs[i], size, values);
        ASSERT_FALSE(verdict.queueDropped);
        EXPECT_GE(arrivals[i].atUs, verdict.dueUs) << "#" << i << " came before its due";
        EXPECT_LT(arrivals[i].atUs, verdict.dueUs + kSlackUs) << "#" << i;
    }
}

struct Way {
    const char* name;
    bool fromClient;
};
void PrintTo(const Way& d, std::ostream* os) { *os << d.name; }
const Way kWays[] = {{"ClientToRemote", true}, {"RemoteToClient", false}};

class ShapedWorkerTest : public WorkerTest, public ::testing::WithParamInterface<Way> {
protected:
    UdpEndpoint& Sender() { return GetParam().fromClient ? client : peer; }
    UdpEndpoint& Receiver() { return GetParam().fromClient ? peer : client; }
    AtomicDirectionCounters& Forward() { return GetParam().fromClient ? counters.l2r : counters.r2l; }
    // The direction's own jitter sequence, as the fixture seeds it.
    LinkShape ForwardShape() const { return GetParam().fromClient ? LinkShape(1, 0) : LinkShape(1, 1); }

    // Sends count numbered datagrams of size bytes, gapMs apart (0: as one
    // burst), and gives their send stamps; recorder collects them.
    std::vector<std::int64_t> SendNumbered(size_t count, int gapMs, size_t size = 16) {
        std::vector<std::int64_t> sentUs;
        for (std::uint32_t seq = 0; seq < count; ++seq) {
            sentUs.push_back(system.NowUs());
            Sender().Send(Numbered(seq, size));
            if (gapMs > 0) SleepMs(gapMs);
        }
        return sentUs;
    }
};

TEST_P(ShapedWorkerTest, NoDatagramLeavesBeforeItsArrivalPlusTheDelay) {
    constexpr size_t kCount = 15;
    StartWorkers();
    for (const int delayMs : {0, 1, 5, 100}) {
        SCOPED_TRACE(testing::Message() << "delay " << delayMs << " ms");
        Set(&LinkValues::delayMs, delayMs);
        MicrosecondRecorder recorder(system, Receiver(), kCount, 3000);
        const std::vector<std::int64_t> sentUs = SendNumbered(kCount, 3);
        const std::vector<std::int64_t> holds = HoldsInOrder(recorder.Wait(), sentUs);
        for (size_t i = 0; i < holds.size(); ++i) {
            EXPECT_GE(holds[i], delayMs * 1000) << "#" << i;
            EXPECT_LT(holds[i], delayMs * 1000 + kSlackUs) << "#" << i;
        }
    }
    EXPECT_EQ(events.Failures(), 0);
}

// 50 datagrams a second, each drawing up to 100 ms more than the delay: five
// times the gap between them, so many draw less than the one ahead and wait
// behind it. Every hold lies in delay..delay+jitter, the order is kept, and
// the holds are those the rule gives the direction's own seed.
TEST_P(ShapedWorkerTest, JitterStaysInItsRangeAndKeepsTheOrderAtFiftyPerSecond) {
    constexpr size_t kCount = 50;
    const LinkValues values = LinkValuesOf(20, 100, 0, 100);
    impairments.Set(Impairments::Both(values));
    StartWorkers();
    MicrosecondRecorder recorder(system, Receiver(), kCount, 4000);
    const std::vector<std::int64_t> sentUs = SendNumbered(kCount, 20);
    const std::vector<MicrosecondRecorder::Arrival> arrivals = recorder.Wait();
    const std::vector<std::int64_t> holds = HoldsInOrder(arrivals, sentUs);

    ASSERT_EQ(holds.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_GE(holds[i], 20'000) << "#" << i;
        EXPECT_LT(holds[i], 120'000 + kSlackUs) << "#" << i;
    }
    const auto [least, most] = std::minmax_element(holds.begin(), holds.end());
    EXPECT_GT(*most - *least, 10'000) << "the holds do not vary";
    ExpectDuesOfTheRule(ForwardShape(), values, 16, sentUs, arrivals);
}

// A burst that comes at once leaves one datagram's own time at the rate
// after another: 8000 bits per 1000-byte datagram at 800 kbit/s is 10 ms,
// counted from the first one's arrival, never sooner.
TEST_P(ShapedWorkerTest, BottleneckSpacesABurstByEachDatagramsTimeAtTheRate) {
    const struct {
        size_t size;
        int rateKbit;
        std::int64_t ownUs;
    } cases[] = {{1000, 800, 10'000}, {200, 80, 20'000}, {1316, 2000, 5264}};
    StartWorkers();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes at " << c.rateKbit << " kbit/s");
        constexpr size_t kBurst = 12;
        impairments.Set(LinkOf(0, 0, c.rateKbit, 10'000));
        MicrosecondRecorder recorder(system, Receiver(), kBurst, 4000);
        const std::vector<std::int64_t> sentUs = SendNumbered(kBurst, 0, c.size);
        const std::vector<std::int64_t> holds = HoldsInOrder(recorder.Wait(), sentUs);
        ASSERT_EQ(holds.size(), kBurst);
        for (size_t k = 0; k < kBurst; ++k) {
            const std::int64_t sinceFirstUs = holds[k] + sentUs[k] - sentUs[0];
            EXPECT_GE(sinceFirstUs, static_cast<std::int64_t>(k + 1) * c.ownUs) << "#" << k;
            EXPECT_LT(sinceFirstUs, static_cast<std::int64_t>(k + 1) * c.ownUs + kSlackUs) << "#" << k;
        }
    }
    EXPECT_EQ(Forward().Load().queueDrops, 0);
}

// 200 datagrams at once into a bottleneck of 10 ms each with a queue of
// 50 ms, behind a drop map of 100 per 1000. The map decides first; of the
// datagrams it keeps, the first six always fit the queue (the sixth waits
// behind five) and most of the rest are dropped there. Every datagram read
// is accounted for: written, dropped by the map, dropped by the queue, or
// still held.
TEST_P(ShapedWorkerTest, EveryDatagramReadIsWrittenDroppedOrHeld) {
    constexpr std::uint32_t kCount = 200;
    constexpr int kSize = 125;  // 1000 bits: 10 ms at 100 kbit/s
    LinkValues values = LinkValuesOf(0, 0, 100, 50);
    values.drop = 100;
    impairments.Set(Impairments::Both(values));
    DropMap map{};
    FillDropMap(map, 100);
    StartWorkers();
    // In bursts of 50 that the worker reads before the next, so that no
    // socket buffer on the way overflows.
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
        Sender().Send(Numbered(seq, kSize));
        if ((seq + 1) % 50 == 0) {
            ASSERT_TRUE(WaitUntil(system, [&] { return Forward().Load().rdPacks == seq + 1; }));
        }
    }
    std::int64_t mapDrops = 0;
    for (std::uint32_t seq = 0; seq < kCount; ++seq) mapDrops += map[seq] != 0 ? 1 : 0;
    ASSERT_TRUE(WaitUntil(system,
                          [&] {
                              return Forward().Load().wrPacks + mapDrops + Forward().Load().queueDrops == kCount &&
                                     pool.Sizes().localToRemote + pool.Sizes().remoteToLocal == 0;
                          }))
        << "read " << Forward().Load().rdPacks << ", written " << Forward().Load().wrPacks << ", map drops " << mapDrops
        << ", queue drops " << Forward().Load().queueDrops;

    const std::int64_t written = Forward().Load().wrPacks;
    EXPECT_GE(written, 6);
    EXPECT_GE(Forward().Load().queueDrops, kCount / 2) << "a burst of 2 s into a queue of 50 ms";
    EXPECT_EQ(Forward().Load().queueDropBytes, Forward().Load().queueDrops * kSize);
    EXPECT_EQ(Forward().Load().mapDrops, mapDrops) << "the map's drops counted apart";
    EXPECT_EQ(Forward().Load().wrBytes, written * kSize);
    // What came out came in order, none of it a slot the map drops.
    std::vector<std::uint32_t> received;
    Bytes bytes;
    while (static_cast<std::int64_t>(received.size()) < written && Receiver().Receive(bytes, 2000))
        received.push_back(NumberOf(bytes));
    ASSERT_EQ(static_cast<std::int64_t>(received.size()), written);
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    for (std::uint32_t seq : received) EXPECT_EQ(map[seq], 0) << "slot " << seq << " drops";
    EXPECT_EQ(events.Failures(), 0);
}

// The chosen slots drop their positions of every cycle of 1000 and no
// other; slots chosen in the middle of a cycle wait for the next one, and
// so does going back to the burst map of the drop count (here none).
TEST_P(ShapedWorkerTest, ChosenSlotsDropExactlyTheirPositionsFromTheNextCycle) {
    std::string error;
    const std::optional<DropSlots> first = DropSlots::Parse("0,5-9,500,999", error);
    const std::optional<DropSlots> second = DropSlots::Parse("1-3, 700", error);
    ASSERT_TRUE(first && second) << error;
    // The slots of each cycle: those in force where it began.
    const std::optional<DropSlots> ofCycle[] = {first, first, second, std::nullopt};
    const std::vector<std::pair<std::uint32_t, std::optional<DropSlots>>> changes = {{1500, second},
                                                                                     {2500, std::nullopt}};
    LinkValues values = LinkDelayAndDrop(0, 0);
    values.dropSlots = first;
    impairments.Set(Impairments::Both(values));
    StartWorkers();

    constexpr std::uint32_t kTotal = 3100;
    constexpr std::uint32_t kBatch = 20;
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> received;
    Bytes bytes;
    for (std::uint32_t seq = 0; seq < kTotal; ++seq) {
        for (const auto& [at, slots] : changes) {
            if (seq != at) continue;
            values.dropSlots = slots;
            impairments.Set(Impairments::Both(values));
        }
        Sender().Send(Numbered(seq));
        DropMap map{};
        if (ofCycle[seq / 1000]) ofCycle[seq / 1000]->Fill(map);
        if (map[seq % 1000] == 0) expected.push_back(seq);
        if ((seq + 1) % kBatch != 0 && seq + 1 != kTotal) continue;
        // Paced by the workers' own counters, so that no buffer on the way
        // overflows.
        const std::int64_t read = seq + 1;
        const auto kept = static_cast<std::int64_t>(expected.size());
        ASSERT_TRUE(
            WaitUntil(system, [&] { return Forward().Load().rdPacks == read && Forward().Load().wrPacks == kept; }))
            << "after datagram " << seq << ": read " << Forward().Load().rdPacks << ", written "
            << Forward().Load().wrPacks << ", expected " << kept;
        while (Receiver().HasDatagram() && Receiver().Receive(bytes, 0)) received.push_back(NumberOf(bytes));
        // Keeps the other worker from its no-data stop.
        Receiver().Send(Numbered(0xFFFFFFFF));
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(kTotal - expected.size(), 2u * 8 + 4) << "8 slots in each of two cycles, 4 in the third, none after";
    EXPECT_EQ(events.Failures(), 0);
}

// Each direction holds its own delay and drops its own slots, both ways at
// once: the client's datagrams wait 80 ms and lose the first ten slots of
// the cycle, the remote's wait 20 ms and lose none.
TEST_F(WorkerTest, EachDirectionHoldsItsOwnDelayAndDropsItsOwnSlots) {
    constexpr size_t kCount = 20;
    std::string error;
    Impairments values = DelayAndDrop(80, 0);
    values.l2r.dropSlots = DropSlots::Parse("0-9", error);
    values.r2l.delayMs = 20;
    impairments.Set(values);
    StartWorkers();
    MicrosecondRecorder atPeer(system, peer, kCount - 10, 4000);
    MicrosecondRecorder atClient(system, client, kCount, 4000);
    std::vector<std::int64_t> l2rSentUs;
    std::vector<std::int64_t> r2lSentUs;
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
        l2rSentUs.push_back(system.NowUs());
        client.Send(Numbered(seq));
        r2lSentUs.push_back(system.NowUs());
        peer.Send(Numbered(seq));
        SleepMs(5);
    }
    const std::vector<MicrosecondRecorder::Arrival> l2r = atPeer.Wait();
    const std::vector<MicrosecondRecorder::Arrival> r2l = atClient.Wait();
    ASSERT_EQ(l2r.size(), kCount - 10);
    for (size_t i = 0; i < l2r.size(); ++i) {
        EXPECT_EQ(l2r[i].seq, i + 10) << "slots 0-9 drop that way only";
        const std::int64_t hold = l2r[i].atUs - l2rSentUs[l2r[i].seq];
        EXPECT_GE(hold, 80'000);
        EXPECT_LT(hold, 80'000 + kSlackUs);
    }
    for (const std::int64_t hold : HoldsInOrder(r2l, r2lSentUs)) {
        EXPECT_GE(hold, 20'000);
        EXPECT_LT(hold, 20'000 + kSlackUs);
    }
    EXPECT_EQ(counters.l2r.Load().wrPacks, 10);
    EXPECT_EQ(counters.r2l.Load().wrPacks, static_cast<std::int64_t>(kCount));
    EXPECT_EQ(events.Failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ShapedWorkerTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// Each run draws its jitter afresh from the seed in force at the capture,
// one sequence each way: two runs with one seed hold every datagram alike,
// the client's first one included, as the rule holds them with that seed.
class SeededRelayTest : public RelayTest {
protected:
    struct Holds {
        std::vector<std::int64_t> l2r;
        std::vector<std::int64_t> r2l;
    };

    Holds RunWithSeed(int seed) {
        constexpr size_t kCount = 25;
        LinkValues values = LinkValuesOf(10, 200, 0, 100);
        values.seed = seed;
        relay.SetImpairments(Impairments::Both(values));
        MicrosecondRecorder atPeer(system, peer, kCount, 5000);
        MicrosecondRecorder atClient(system, client, kCount, 5000);
        std::vector<std::int64_t> l2rSentUs{system.NowUs()};
        std::vector<std::int64_t> r2lSentUs;
        const StepResult captured = StartAndCapture(Numbered(0));
        EXPECT_TRUE(captured.ok()) << captured.text;
        for (std::uint32_t seq = 0; seq < kCount; ++seq) {
            if (seq > 0) {
                l2rSentUs.push_back(system.NowUs());
                client.SendTo(localPort, Numbered(seq));
            }
            r2lSentUs.push_back(system.NowUs());
            peer.SendTo(remoteSocketPort, Numbered(seq));
            SleepMs(30);
        }
        const std::vector<MicrosecondRecorder::Arrival> l2r = atPeer.Wait();
        const std::vector<MicrosecondRecorder::Arrival> r2l = atClient.Wait();
        relay.Stop();
        EXPECT_EQ(events.Failures(), 0);
        ExpectDuesOfTheRule(LinkShape(static_cast<std::uint64_t>(seed), 0), values, 8, l2rSentUs, l2r);
        ExpectDuesOfTheRule(LinkShape(static_cast<std::uint64_t>(seed), 1), values, 8, r2lSentUs, r2l);
        return {HoldsInOrder(l2r, l2rSentUs), HoldsInOrder(r2l, r2lSentUs)};
    }
};

TEST_F(SeededRelayTest, TheSameSeedGivesTheSameHoldsRunAfterRun) {
    const Holds first = RunWithSeed(4242);
    const Holds second = RunWithSeed(4242);
    ASSERT_EQ(first.l2r.size(), second.l2r.size());
    ASSERT_EQ(first.r2l.size(), second.r2l.size());
    for (size_t i = 0; i < first.l2r.size(); ++i) EXPECT_NEAR(first.l2r[i], second.l2r[i], kSlackUs) << "L->R #" << i;
    for (size_t i = 0; i < first.r2l.size(); ++i) EXPECT_NEAR(first.r2l[i], second.r2l[i], kSlackUs) << "R->L #" << i;
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
