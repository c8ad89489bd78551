// The SRT view through a running relay: a copy of a dropped packet is
// recovered when it leaves towards the receiver, after the delay, not when
// it reaches Lagwell; the worker that sends it hands its departure back.
#include <gtest/gtest.h>

#include "relay_fixture.h"
#include "srt_datagrams.h"

namespace lagwell {
namespace {

using relaytest::Bytes;
using relaytest::RelayTest;
using relaytest::WaitUntil;
using srttest::Data;
using srttest::Handshake;

class SrtRelayTest : public RelayTest {};

TEST_F(SrtRelayTest, ACopyIsRecoveredWhenItLeavesAfterTheDelay) {
    constexpr int kDelayMs = 300;
    Impairments impairments = relay.InForce();
    impairments.l2r.delayMs = impairments.r2l.delayMs = kDelayMs;
    std::string error;
    impairments.l2r.dropSlots = impairments.r2l.dropSlots =
        DropSlots::Parse("0", error);  // the worker's first read: data 10
    relay.SetImpairments(impairments);
    ASSERT_TRUE(StartAndCapture(Handshake(5)).ok());

    client.SendTo(localPort, Data(10));
    client.SendTo(localPort, Data(10, true));
    const Tick sent = system.Now();
    ASSERT_TRUE(WaitUntil(system, [&] { return relay.TakeFigures().srt->l2r.retransmitted == 1; }));
    SrtDirectionFigures f = relay.TakeFigures().srt->l2r;
    EXPECT_EQ(f.dropped, 1);
    EXPECT_EQ(f.recovered, 0) << "the copy is still held";
    EXPECT_EQ(f.pending, 1);

    Bytes got;
    ASSERT_TRUE(peer.Receive(got, 3000));  // the handshake
    ASSERT_TRUE(peer.Receive(got, 3000));  // the copy
    EXPECT_GE(TickDiff(system.Now(), sent), kDelayMs - 5);
    ASSERT_TRUE(WaitUntil(
        system, [&] { return relay.TakeFigures().srt->l2r.recovered == 1; }, 1000))
        << "the departure is counted without more traffic";
    f = relay.TakeFigures().srt->l2r;
    EXPECT_EQ(f.pending, 0);
    ASSERT_TRUE(f.recoveryMaxMs);
    EXPECT_GE(*f.recoveryMaxMs, kDelayMs - 5.0) << "the time runs to the copy's departure";
    relay.Stop();
}

}  // namespace
}  // namespace lagwell
