// The client's capture and the run it starts: who the client is, what a
// failed capture leaves, and how a run ends.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "relay/drop_map.h"
#include "relay/text_format.h"
#include "relay_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

using CaptureTest = RelayTest;

TEST_F(CaptureTest, FirstDatagramFixesTheClientAndStartsTheRun) {
    const Bytes first = Payload(1535, 1);
    const Tick start = system.Now();
    const StepResult result = StartAndCapture(first);
    ASSERT_TRUE(result.ok()) << result.text;
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(relay.IsRunning());
    EXPECT_FALSE(relay.IsArmed());
    EXPECT_EQ(relay.LocalSocket(), -1);

    Bytes got;
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, first);
    EXPECT_GE(TickDiff(system.Now(), start), LinkValues{}.delayMs) << "the first datagram is held too";
    // Read before the counters were zeroed, written after. A packet is back
    // on the free list only once its send is counted.
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.PoolSizes().free == relay.PoolPackets() - 2; }));
    const Figures figures = relay.TakeFigures();
    EXPECT_EQ(figures.total.l2r.wrPacks, 1);
    EXPECT_EQ(figures.total.l2r.wrBytes, 1535);
    EXPECT_EQ(figures.total.l2r.rdPacks, 0);
    EXPECT_EQ(figures.total.l2r.rdBytes, 0);

    // The answer goes back to the captured client; another sender is shut out.
    peer.SendTo(remoteSocketPort, Payload(20, 2));
    ASSERT_TRUE(client.Receive(got));
    EXPECT_EQ(got, Payload(20, 2));
    UdpEndpoint stranger;
    stranger.SendTo(localPort, Payload(30, 3));
    client.SendTo(localPort, Payload(40, 4));
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, Payload(40, 4));

    // A further capture while running changes nothing.
    relay.CaptureClient();
    EXPECT_TRUE(relay.IsRunning());
    EXPECT_EQ(relay.ErrorText(), "");
    EXPECT_EQ(system.OpenSockets().size(), 2u);

    relay.Stop();
    ExpectIdle();
    EXPECT_TRUE(PortBinds(localPort));
    EXPECT_EQ(events.Failures(), 0);
}

// A stranger's datagrams that reach the local port right behind the
// client's first one wait in the socket's queue when the capture connects
// it. They are skipped: none is relayed, counted as read or given a
// drop-map slot, and the client's own datagrams that follow are relayed as
// if they had never come. They are counted as strangers, the first told in
// one debug line with its sender.
TEST_F(CaptureTest, StrangersQueuedBeforeTheCaptureAreNotRelayed) {
    constexpr std::uint32_t kClientLater = 14;
    constexpr int kDrop = 500;  // drops slots 0..6 and keeps 7..13
    DropMap map{};
    FillDropMap(map, kDrop);
    std::vector<std::uint32_t> expected = {1000};
    for (std::uint32_t i = 0; i < kClientLater; ++i)
        if (map[i] == 0) expected.push_back(1001 + i);
    ASSERT_EQ(expected.size(), 8u) << "the map's first 14 slots drop 7";

    SetDelay(relay, 0);
    SetDrop(relay, kDrop);
    ASSERT_TRUE(relay.Start(Endpoints()).ok());
    UdpEndpoint stranger;
    client.SendTo(localPort, Numbered(1000));
    // Loopback delivers before the send returns: all 21 are queued before
    // the capture reads the first.
    for (std::uint32_t i = 0; i < 20; ++i) stranger.SendTo(localPort, Numbered(2000 + i));
    ASSERT_TRUE(WaitReadable(relay.LocalSocket()));
    ASSERT_TRUE(relay.CaptureClient().ok());
    for (std::uint32_t i = 0; i < kClientLater; ++i) client.SendTo(localPort, Numbered(1001 + i));

    std::vector<std::uint32_t> received;
    Bytes got;
    while (received.size() < expected.size() + 1 && peer.Receive(got, 500)) received.push_back(NumberOf(got));
    EXPECT_EQ(received, expected);
    const Figures figures = relay.TakeFigures();
    EXPECT_EQ(figures.total.l2r.rdPacks, kClientLater);
    EXPECT_EQ(figures.total.l2r.wrPacks, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(figures.strangers.l2r, 20);
    EXPECT_EQ(figures.strangers.r2l, 0);
    const std::string told = "WorkLoop(Client(Local)) - a datagram from 127.0.0.1:" + std::to_string(stranger.Port()) +
                             ", not the client's: not relayed";
    const std::vector<std::string> lines = system.DebugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), told), 1) << "once, with its sender";
    relay.Stop();
    ExpectIdle();
    EXPECT_EQ(events.Failures(), 0);

    // A new capture counts afresh.
    ASSERT_TRUE(StartAndCapture(Numbered(3000)).ok());
    EXPECT_EQ(relay.TakeFigures().strangers.l2r, 0);
    relay.Stop();
}

// A failed capture queues its packet for the remote side whatever the read
// gave, starts no worker and sends nothing; STOP returns the packet.
TEST_F(CaptureTest, FailedCaptureReturnsItsPacketAndSendsNothing) {
    struct Case {
        const char* name;
        bool failConnect;
        size_t firstSize;
        Step step;
        int error;
        const char* format;
    };
    const Case cases[] = {
        {"DatagramOver1535Bytes", false, 1536, Step::kCaptureRead, EMSGSIZE,
         "Error on read first packet from client\r\nerr=%d."},
        {"ClientCannotBeConnected", true, 10, Step::kCaptureConnect, EHOSTUNREACH,
         "Can't connect local socket to client\r\nerr=%d."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // START's connect is the first, the capture's the second.
        if (c.failConnect) system.FailCall(Call::kConnect, 2, c.error);

        const StepResult result = StartAndCapture(Payload(c.firstSize, 5));

        const std::string text = FormatText(c.format, c.error);
        EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(c.step));
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(relay.ErrorText(), text);
        EXPECT_TRUE(SameSizes(relay.PoolSizes(), {1, 0, relay.PoolPackets() - 1}));
        Bytes got;
        EXPECT_FALSE(peer.Receive(got, 300)) << "a datagram left";

        relay.Stop();
        ExpectIdle();
        EXPECT_EQ(events.Failures(), 0);
    }
}

TEST_F(CaptureTest, EmptyPoolIsStepOne) {
    Relay empty(system, events, 0);
    ASSERT_TRUE(empty.Start(Endpoints()).ok());
    client.SendTo(localPort, Payload(10, 6));
    ASSERT_TRUE(WaitReadable(empty.LocalSocket()));

    const StepResult result = empty.CaptureClient();

    const std::string text = "INTERNAL ERROR - no free packets into m_listFree !!!!!\r\nL->R=0 + R->L=0";
    EXPECT_EQ(static_cast<int>(result.step), static_cast<int>(Step::kCaptureNoFreePacket));
    EXPECT_EQ(result.text, text);
    EXPECT_EQ(empty.ErrorText(), text);
    empty.Stop();
    ExpectIdle(empty);
}

// Both sides fall silent together; either may be the one reported, and the
// front end stops the relay when it hears of it.
TEST_F(CaptureTest, SilenceForThreeSecondsEndsTheRun) {
    const Tick start = system.Now();
    ASSERT_TRUE(StartAndCapture(Payload(10, 7)).ok());
    ASSERT_TRUE(events.WaitForFailures(1, 6000));
    const std::int32_t elapsed = TickDiff(system.Now(), start);
    EXPECT_GT(elapsed, 3000);
    EXPECT_LT(elapsed, 4500);
    const std::string text = relay.ErrorText();
    EXPECT_TRUE(text == "No data from Client(Local) during 3 seconds" || text == "No data from Remote during 3 seconds")
        << text;

    relay.Stop();
    ExpectIdle();
    EXPECT_GE(events.Failures(), 1);
    EXPECT_LE(events.Failures(), 2);
}

// Destroying a relay in the middle of a run stops it: workers joined,
// sockets closed, packets freed (the leak check sees to the last).
TEST_F(CaptureTest, DestroyingARunningRelayStopsIt) {
    auto running = std::make_unique<Relay>(system, events);
    SetDelay(*running, 1000);
    ASSERT_TRUE(running->Start(Endpoints()).ok());
    client.SendTo(localPort, Payload(10, 8));
    ASSERT_TRUE(WaitReadable(running->LocalSocket()));
    ASSERT_TRUE(running->CaptureClient().ok());
    for (int i = 0; i < 5; ++i) client.SendTo(localPort, Payload(10, 9));
    ASSERT_TRUE(WaitUntil(system, [&] { return running->PoolSizes().localToRemote == 5; }));

    running.reset();

    EXPECT_TRUE(system.OpenSockets().empty());
    EXPECT_TRUE(system.StrayCloses().empty());
    EXPECT_TRUE(PortBinds(localPort));
    EXPECT_EQ(events.Failures(), 0);
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
