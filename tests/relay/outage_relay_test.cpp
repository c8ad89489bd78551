// An outage through the whole relay: commanded during a run it starts as it
// is applied, not when a worker next looks nor at a cycle's start;
// commanded before the capture it starts at the capture; an outage of an
// earlier run is over in the next.
#include "relay_fixture.h"

namespace lagwell {

namespace relaytest {

namespace {

using OutageRelayTest = RelayTest;

void Outage(Relay& relay, int l2rMs, int r2lMs) {
    Impairments values = relay.InForce();
    values.l2r.outage.ms = l2rMs;
    ++values.l2r.outage.serial;
    values.r2l.outage.ms = r2lMs;
    ++values.r2l.outage.serial;
    relay.SetImpairments(values);
}

TEST_F(OutageRelayTest, AnOutageStartsWhenItIsApplied) {
    SetDelay(relay, 0);
    ASSERT_TRUE(StartAndCapture(Numbered(0)).ok());
    const std::int64_t beforeUs = system.NowUs();
    Outage(relay, 300, 0);
    const std::int64_t afterUs = system.NowUs();
    const std::int64_t startUs = relay.InForce().l2r.outage.startUs;
    EXPECT_GE(startUs, beforeUs);
    EXPECT_LE(startUs, afterUs);
    // Sent now, dropped; the way back is not dark.
    client.SendTo(localPort, Numbered(1));
    peer.SendTo(remoteSocketPort, Numbered(2));
    Bytes got;
    ASSERT_TRUE(client.Receive(got, 1000));
    EXPECT_EQ(NumberOf(got), 2u);
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.TakeFigures().total.l2r.outageDrops == 1; }));
    // After its 300 ms the link is back.
    SleepMs(static_cast<int>((startUs + 300'000 - system.NowUs()) / 1000) + 20);
    client.SendTo(localPort, Numbered(3));
    ASSERT_TRUE(peer.Receive(got, 1000));
    EXPECT_EQ(NumberOf(got), 0u) << "the capture's datagram, then not the one sent dark";
    ASSERT_TRUE(peer.Receive(got, 1000));
    EXPECT_EQ(NumberOf(got), 3u);
    relay.Stop();
}

TEST_F(OutageRelayTest, OneCommandedBeforeTheCaptureStartsAtTheCapture) {
    SetDelay(relay, 0);
    Outage(relay, 400, 400);
    EXPECT_EQ(relay.InForce().l2r.outage.startUs, kOutageAtCapture);
    SleepMs(500);  // longer than the outage: it has not started yet
    const std::int64_t beforeUs = system.NowUs();
    ASSERT_TRUE(StartAndCapture(Numbered(0)).ok());
    EXPECT_GE(relay.InForce().l2r.outage.startUs, beforeUs);
    client.SendTo(localPort, Numbered(1));
    peer.SendTo(remoteSocketPort, Numbered(2));
    ASSERT_TRUE(WaitUntil(system, [&] {
        const TrafficFigures total = relay.TakeFigures().total;
        return total.l2r.outageDrops == 1 && total.r2l.outageDrops == 1;
    }));
    relay.Stop();

    // The next run of the same values: that outage is over.
    SleepMs(450);
    ASSERT_TRUE(StartAndCapture(Numbered(10)).ok());
    client.SendTo(localPort, Numbered(11));
    Bytes got;
    do {
        ASSERT_TRUE(peer.Receive(got, 1000)) << "datagram 11 did not come";
    } while (NumberOf(got) != 11);
    EXPECT_EQ(relay.TakeFigures().total.l2r.outageDrops, 0);
    relay.Stop();
}

}  // namespace

}  // namespace relaytest

}  // namespace lagwell
