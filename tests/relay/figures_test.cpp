// The relay's settings and figures: the limits of delay and drop, what
// reaches running workers, the Last and Total of a report, and reset.
#include <climits>
#include <string>
#include <thread>

#include "relay_fixture.h"
#include "support/sleep_ms.h"

namespace lagwell {

namespace relaytest {
namespace {

bool SameDirection(const DirectionFigures& a, const DirectionFigures& b) {
    return a.rdBytes == b.rdBytes && a.wrBytes == b.wrBytes && a.rdPacks == b.rdPacks && a.wrPacks == b.wrPacks;
}
bool SameTraffic(const TrafficFigures& a, const TrafficFigures& b) {
    return SameDirection(a.l2r, b.l2r) && SameDirection(a.r2l, b.r2l);
}
TrafficFigures Plus(const TrafficFigures& a, const TrafficFigures& b) {
    auto add = [](const DirectionFigures& x, const DirectionFigures& y) {
        return DirectionFigures{x.rdBytes + y.rdBytes, x.wrBytes + y.wrBytes, x.rdPacks + y.rdPacks,
                                x.wrPacks + y.wrPacks};
    };
    return {add(a.l2r, b.l2r), add(a.r2l, b.r2l)};
}
std::string Text(const DirectionFigures& d) {
    return "rd/wr " + std::to_string(d.rdBytes) + "/" + std::to_string(d.wrBytes) + " bytes in " +
           std::to_string(d.rdPacks) + "/" + std::to_string(d.wrPacks) + " packs";
}

using FiguresTest = RelayTest;

TEST_F(FiguresTest, NewRelayHasTheDefaultsAndAWholePool) {
    EXPECT_EQ(relay.InForce().l2r.delayMs, 100);
    EXPECT_EQ(relay.InForce().l2r.drop, 0);
    EXPECT_EQ(relay.PoolPackets(), 1000);
    EXPECT_TRUE(SameSizes(relay.PoolSizes(), {0, 0, 1000}));
    EXPECT_FALSE(relay.IsArmed());
    EXPECT_FALSE(relay.IsRunning());
    EXPECT_EQ(relay.LocalSocket(), -1);
}

TEST_F(FiguresTest, SettersLimitDelayAndDropToZeroToThousand) {
    const std::pair<int, int> cases[] = {
        {0, 0}, {1, 1}, {500, 500}, {1000, 1000}, {1001, 1000}, {5000, 1000}, {INT_MAX, 1000}, {-1, 0}, {INT_MIN, 0},
    };
    for (const auto& [asked, kept] : cases) {
        SetDelay(relay, asked);
        SetDrop(relay, asked);
        EXPECT_EQ(relay.InForce().l2r.delayMs, kept) << asked;
        EXPECT_EQ(relay.InForce().l2r.drop, kept) << asked;
        const Figures figures = relay.TakeFigures();
        EXPECT_EQ(figures.impairments.l2r.delayMs, kept) << asked;
        EXPECT_EQ(figures.impairments.l2r.drop, kept) << asked;
    }
}

// Datagrams past the capture follow the drop map built when the workers
// start, and the delay in force when each leaves its queue.
TEST_F(FiguresTest, SettingsReachTheWorkers) {
    SetDelay(relay, 0);
    SetDrop(relay, 1000);
    ASSERT_TRUE(StartAndCapture(Numbered(0)).ok());
    Bytes got;
    ASSERT_TRUE(peer.Receive(got)) << "the captured datagram is never dropped";
    EXPECT_EQ(NumberOf(got), 0u);
    client.SendTo(localPort, Numbered(1));
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.TakeFigures().total.l2r.rdPacks == 1; }));
    EXPECT_FALSE(peer.Receive(got, 200)) << "a thousand per thousand are dropped";
    relay.Stop();

    // A new capture starts the figures afresh: totals and snapshot.
    SetDrop(relay, 0);
    ASSERT_TRUE(StartAndCapture(Numbered(0)).ok());
    const Figures fresh = relay.TakeFigures();
    EXPECT_EQ(fresh.total.l2r.rdPacks, 0);
    EXPECT_EQ(fresh.last.l2r.rdPacks, 0);
    ASSERT_TRUE(peer.Receive(got));
    SetDelay(relay, 250);
    const Tick sent = system.Now();
    peer.SendTo(remoteSocketPort, Numbered(2));
    ASSERT_TRUE(client.Receive(got));
    EXPECT_EQ(NumberOf(got), 2u);
    EXPECT_GE(TickDiff(system.Now(), sent), 250);
    relay.Stop();
    ExpectIdle();
}

// Each report gives the traffic since the one before (Last) and since the
// capture (Total); a run with nothing queued leaves all but the two packets
// the workers hold ready free.
TEST_F(FiguresTest, ReportsGiveLastAndTotal) {
    SetDelay(relay, 0);
    SetDrop(relay, 15);
    ASSERT_TRUE(StartAndCapture(Payload(100, 1)).ok());
    Bytes got;
    ASSERT_TRUE(peer.Receive(got));
    for (int i = 0; i < 3; ++i) client.SendTo(localPort, Payload(10, 2));
    for (int i = 0; i < 2; ++i) peer.SendTo(remoteSocketPort, Payload(20, 3));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(peer.Receive(got));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(client.Receive(got));
    const int idleFree = relay.PoolPackets() - 2;
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.PoolSizes().free == idleFree; }));

    const Figures first = relay.TakeFigures();
    EXPECT_EQ(first.impairments.l2r.drop, 15);
    EXPECT_EQ(first.impairments.l2r.delayMs, 0);
    EXPECT_TRUE(SameSizes(first.fifo, {0, 0, idleFree}));
    const TrafficFigures afterFirst{{30, 130, 3, 4}, {40, 40, 2, 2}};
    EXPECT_TRUE(SameTraffic(first.total, afterFirst)) << Text(first.total.l2r) << " | " << Text(first.total.r2l);
    EXPECT_TRUE(SameTraffic(first.last, afterFirst));

    client.SendTo(localPort, Payload(7, 4));
    ASSERT_TRUE(peer.Receive(got));
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.PoolSizes().free == idleFree; }));
    const Figures second = relay.TakeFigures();
    EXPECT_TRUE(SameTraffic(second.last, {{7, 7, 1, 1}, {}}))
        << Text(second.last.l2r) << " | " << Text(second.last.r2l);
    EXPECT_TRUE(SameTraffic(second.total, {{37, 137, 4, 5}, {40, 40, 2, 2}}));

    const Figures third = relay.TakeFigures();
    EXPECT_TRUE(SameTraffic(third.last, {}));
    EXPECT_TRUE(SameTraffic(third.total, second.total));

    relay.ResetCounters();
    const Figures reset = relay.TakeFigures();
    EXPECT_TRUE(SameTraffic(reset.last, {}));
    EXPECT_TRUE(SameTraffic(reset.total, {}));
    // Traffic after a reset shows the same in Last and Total.
    peer.SendTo(remoteSocketPort, Payload(200, 5));
    ASSERT_TRUE(client.Receive(got));
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.PoolSizes().free == idleFree; }));
    const Figures after = relay.TakeFigures();
    EXPECT_TRUE(SameTraffic(after.last, {{}, {200, 200, 1, 1}}));
    EXPECT_TRUE(SameTraffic(after.total, after.last));

    relay.Stop();
    ExpectIdle();
}

// Reports taken while the workers count: what a worker adds while a report
// is made shows in the next one, so the Lasts add up to the Total.
TEST_F(FiguresTest, LastsOfReportsTakenDuringTrafficAddUpToTheTotal) {
    SetDelay(relay, 0);
    ASSERT_TRUE(StartAndCapture(Payload(10, 1)).ok());
    Bytes got;
    ASSERT_TRUE(peer.Receive(got));
    // The first datagram's write is counted before the reset: the free list
    // alone cannot tell, as a worker that has not yet taken its first packet
    // looks the same as one that holds it.
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.TakeFigures().total.l2r.wrPacks == 1; }));
    relay.ResetCounters();

    constexpr int kDatagrams = 400;
    std::thread traffic([&] {
        for (int i = 0; i < kDatagrams; ++i) {
            client.SendTo(localPort, Payload(1 + i % 50, 2));
            if (i % 20 == 19) SleepMs(2);
        }
    });
    TrafficFigures sum{};
    for (int i = 0; i < 200; ++i) {
        sum = Plus(sum, relay.TakeFigures().last);
        SleepMs(1);
    }
    traffic.join();
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.PoolSizes().free == relay.PoolPackets() - 2; }));
    const Figures last = relay.TakeFigures();
    sum = Plus(sum, last.last);
    EXPECT_TRUE(SameTraffic(sum, last.total)) << Text(sum.l2r) << " vs " << Text(last.total.l2r);
    EXPECT_EQ(last.total.l2r.rdPacks, last.total.l2r.wrPacks);
    relay.Stop();
    ExpectIdle();
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
