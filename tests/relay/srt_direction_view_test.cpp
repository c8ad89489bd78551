// The SRT view of a conversation: a client's data through Lagwell (the
// sender's view, l2r) and the receiver's ACKs coming back (r2l), fed as the
// two workers feed them.
#include "relay/srt_direction_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "srt_datagrams.h"

namespace lagwell {
namespace {

using srttest::Control;
using srttest::Data;
using srttest::Datagram;
using srttest::FullAck;
using srttest::kNakType;
using srttest::kRangeStart;
using srttest::LightAck;
using srttest::Read;
using srttest::SmallAck;
using namespace srttest;

constexpr std::uint32_t kLastSeq = 0x7FFFFFFFu;
constexpr bool kDropped = true;
constexpr bool kRelayed = false;

class SrtViewTest : public ::testing::Test {
protected:
    // The client's datagram read at us; kept, it leaves leaveUs later, and
    // its worker, which sends it, tells the view when it is a copy the view
    // waits for.
    void Send(const Datagram& datagram, bool dropped, std::int64_t us = 0) {
        if (sender.Feed(Read(datagram), dropped, us, us + leaveUs)) {
            sender.Departed(datagram.data(), static_cast<int>(datagram.size()), us + leaveUs);
        }
    }
    void Back(const Datagram& datagram, bool dropped = kRelayed, std::int64_t us = 0) {
        receiver.Feed(Read(datagram), dropped, us, us + leaveUs);
    }
    // The sender's worker wakes at us with nothing to read.
    void Apply(std::int64_t us = 0) { sender.ApplyAcks(us); }
    SrtDirectionFigures Forward() const { return counters.Load().l2r; }
    SrtDirectionFigures Backward() const { return counters.Load().r2l; }

    static void ExpectEveryDropAccounted(const SrtDirectionFigures& f) {
        EXPECT_EQ(f.dropped, f.recovered + f.recoveredLate + f.rebuilt + f.givenUp + f.pending + f.unfollowed);
    }

    SrtCounters counters;
    SrtDirectionView sender{counters.l2r, counters.r2l};
    SrtDirectionView receiver{counters.r2l, counters.l2r};
    std::int64_t leaveUs = 0;  // the delay of the client's direction
};

TEST_F(SrtViewTest, CountsWhatItReadsRelayedOrDropped) {
    Send(Data(1), kRelayed);
    Send(Data(2), kDropped);
    Send(Data(1, true), kDropped);
    for (std::uint32_t type : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 0x7FFFu}) Send(Control(type), kRelayed);
    Send(Control(1), kDropped);
    Send(LightAck(3), kRelayed);
    Send(Control(kNakType, {kRangeStart | 10, 19}), kRelayed);
    Send(Control(kNakType, {5}), kDropped);
    Send(Datagram(15, 0x00), kDropped);  // too short for SRT

    SrtDirectionFigures expected;
    expected.data = 3;
    expected.retransmitted = 1;
    expected.handshake = 1;
    expected.keepalive = 2;
    expected.ack = 1;
    expected.nak = 2;
    expected.ackack = 1;
    expected.shutdown = 1;
    expected.dropreq = 1;
    expected.other = 3;
    expected.nakLost = 11;
    expected.nakLostDelivered = 10;
    expected.dropped = 1;
    expected.droppedAgain = 1;
    expected.droppedControl = 2;
    expected.droppedKeepalive = 1;
    expected.droppedNak = 1;
    expected.pending = 1;
    EXPECT_EQ(Forward(), expected);
    EXPECT_EQ(Backward(), SrtDirectionFigures{});
}

// Each recovery time runs from the first drop of its number.
TEST_F(SrtViewTest, ARelayedCopyRecoversTheDrop) {
    Send(Data(10), kDropped, 1000);
    Send(Data(11), kRelayed, 2000);
    Send(Data(10, true), kRelayed, 41000);
    Send(Data(20), kDropped, 50000);
    Send(Data(20, true), kDropped, 60000);
    Send(Data(20, true), kRelayed, 75000);
    Send(Data(20, true), kRelayed, 90000);  // a copy too many: nothing left to recover

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 2);
    EXPECT_EQ(f.droppedAgain, 1);
    EXPECT_EQ(f.recovered, 2);
    EXPECT_EQ(f.pending, 0);
    ASSERT_TRUE(f.recoveryP50Ms);
    EXPECT_NEAR(*f.recoveryP50Ms, 25.0, 0.1);
    EXPECT_EQ(f.recoveryMaxMs, 40.0);
    ExpectEveryDropAccounted(f);
}

// Under congestion the sender sends copies the receiver already has, and
// the queue drops some: each number is one drop at most, counted from its
// first sending, and a copy dropped after the recovery loses nothing (it
// once counted as a new drop, then given up though delivered).
TEST_F(SrtViewTest, EachPacketIsCountedOnce) {
    Send(Data(10), kRelayed);
    Send(Data(10, true), kDropped);  // its first sending left Lagwell
    Send(Data(20), kDropped, 1000);
    Send(Data(20, true), kRelayed, 31000);
    Send(Data(20, true), kDropped, 32000);
    Send(Data(20, true), kRelayed, 33000);
    Send(Data(21), kRelayed);
    Back(LightAck(22));
    Apply();
    Send(Data(20, true), kDropped);  // behind the acknowledged position

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 1);
    EXPECT_EQ(f.droppedAgain, 3);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.givenUp, 0);
    EXPECT_EQ(f.pending, 0);
    EXPECT_EQ(f.recoveryMaxMs, 30.0);
    ExpectEveryDropAccounted(f);
}

// SRT's packet filter (FEC) sends its packets as data with message number
// 0, under the number of the data packet before them: they are counted
// apart, are no copy of a drop and no drop of data.
TEST_F(SrtViewTest, FilterPacketsAreCountedApart) {
    Send(Data(10), kDropped, 1000);
    Send(srttest::Filter(10), kRelayed, 2000);
    Send(Data(11), kRelayed);
    Send(srttest::Filter(11), kDropped);
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.data, 2);
    EXPECT_EQ(f.filter, 2);
    EXPECT_EQ(f.filterDropped, 1);
    EXPECT_EQ(f.dropped, 1);
    EXPECT_EQ(f.droppedAgain, 0);
    EXPECT_EQ(f.recovered, 0);
    EXPECT_EQ(f.pending, 1);
}

// An ACK that passes a drop no copy of which was relayed: the receiver
// rebuilt it when the filter's packets reached it, else it gave it up.
TEST(SrtViewRebuilt, AnAckPastADropIsRebuiltWhenAFilterPacketWasRelayed) {
    const struct {
        const char* name;
        bool filterDropped;
        std::int64_t rebuilt;
        std::int64_t givenUp;
    } cases[] = {{"filter packet relayed", kRelayed, 2, 0}, {"filter packet dropped", kDropped, 0, 2}};
    for (const auto& c : cases) {
        SrtCounters counters;
        SrtDirectionView sender{counters.l2r, counters.r2l};
        SrtDirectionView receiver{counters.r2l, counters.l2r};
        for (std::uint32_t seq = 1; seq <= 5; ++seq) sender.Feed(Read(Data(seq)), seq % 2 == 0, 0, 0);
        sender.Feed(Read(srttest::Filter(5)), c.filterDropped, 0, 0);
        receiver.Feed(Read(LightAck(6)), kRelayed, 0, 0);
        sender.ApplyAcks(0);
        const SrtDirectionFigures f = counters.Load().l2r;
        EXPECT_EQ(f.rebuilt, c.rebuilt) << c.name;
        EXPECT_EQ(f.givenUp, c.givenUp) << c.name;
        EXPECT_EQ(f.pending, 0) << c.name;
    }
}

TEST_F(SrtViewTest, AnAckPastTheDropGivesItUp) {
    for (std::uint32_t seq = 10; seq <= 14; ++seq) Send(Data(seq), kDropped);
    Back(FullAck(12, 20000));  // 10 and 11 received (or skipped) without the copies
    Apply();
    EXPECT_EQ(Forward().givenUp, 2);
    EXPECT_EQ(Forward().pending, 3);

    Send(Data(12, true), kRelayed);
    Back(LightAck(11));                  // overtaken by the ACK of 12: moves nothing
    Send(Data(11, true), kDropped);      // behind the receiver's position: no loss
    Back(FullAck(14, 20000), kDropped);  // Lagwell dropped the ACK; the receiver is there all the same
    Send(Data(15), kRelayed);

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 5);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.givenUp, 3);
    EXPECT_EQ(f.pending, 1);
    EXPECT_EQ(f.droppedAgain, 1);
    ExpectEveryDropAccounted(f);
}

// Numbers before and after 2^31 - 1 sit at both ends of the table: the
// acknowledged stretch runs off its end and on from its start.
TEST_F(SrtViewTest, FollowsDropsAcrossTheWrap) {
    Back(LightAck(kLastSeq - 5));
    for (std::uint32_t seq : {kLastSeq - 1, kLastSeq, 0u, 1u, 2u}) Send(Data(seq), kDropped);
    Send(Data(0, true), kRelayed);
    Back(LightAck(2));
    Apply();

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 5);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.givenUp, 3);
    EXPECT_EQ(f.pending, 1);
}

// Memory is fixed: a drop with no room to follow it is counted, not kept.
TEST_F(SrtViewTest, DropsBeyondTheFollowLimitAreCountedUnfollowed) {
    constexpr auto kLimit = static_cast<std::uint32_t>(FollowedDrops::kCapacity);
    for (std::uint32_t seq = 0; seq < kLimit; ++seq) Send(Data(seq), kDropped);
    EXPECT_EQ(Forward().pending, kLimit);
    Send(Data(kLimit + 3), kDropped);  // its slot holds the drop of 3
    Send(Data(kLimit + 3, true), kRelayed);
    EXPECT_EQ(Forward().unfollowed, 1);
    EXPECT_EQ(Forward().recovered, 0) << "the copy of an unfollowed drop recovers nothing";

    Send(Data(0, true), kRelayed);
    Back(LightAck(kLimit + 4));  // one past the last number sent
    Apply();
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, kLimit + 1);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.givenUp, kLimit - 1);
    EXPECT_EQ(f.pending, 0);
    ExpectEveryDropAccounted(f);
}

// The sum of a run's NAKs is held at the largest count, never wrapped to
// a negative one; malformed entries add nothing and are counted apart.
TEST_F(SrtViewTest, NakLossesAreHeldAtTheLargestCount) {
    constexpr std::uint32_t kLongestRange = (1u << 30) - 1;
    counters.r2l.nakLost.store(INT64_MAX - 5);
    Back(Control(kNakType, {kRangeStart | 10, 10 + kLongestRange}));
    Back(Control(kNakType, {kRangeStart | 10, 9, 4}));
    const SrtDirectionFigures f = Backward();
    EXPECT_EQ(f.nakLost, INT64_MAX);
    EXPECT_EQ(f.nakMalformed, 1);
    EXPECT_EQ(f.nak, 2);
}

// An ACK of numbers never sent (a broken or hostile receiver) moves
// nothing: it once passed every later drop, each then counted again.
TEST_F(SrtViewTest, AnAckBeyondWhatWasSentMovesNothing) {
    for (std::uint32_t seq = 10; seq <= 13; ++seq) Send(Data(seq), seq % 2 == 0 ? kDropped : kRelayed);
    Back(LightAck(10 + (1u << 29)));
    Back(LightAck(15));  // one too far as well
    Apply();
    EXPECT_EQ(Forward().givenUp, 0);
    EXPECT_EQ(Forward().pending, 2);

    Send(Data(20), kDropped);
    Back(LightAck(13));
    Send(Data(21), kDropped);
    Back(LightAck(22));
    Apply();
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 4);
    EXPECT_EQ(f.droppedAgain, 0);
    EXPECT_EQ(f.givenUp, 4);
    EXPECT_EQ(f.pending, 0);
    ExpectEveryDropAccounted(f);
}

// Numbers that jump far (a sender that started afresh) start the following
// anew: what was followed is no longer, and the ACKs of the old numbers
// move nothing.
TEST_F(SrtViewTest, AFarJumpOfTheNumbersStartsTheFollowingAfresh) {
    constexpr std::uint32_t kJumped = 100 + (1u << 30);
    Send(Data(100), kDropped);
    Send(Data(101), kDropped);
    Back(LightAck(100));
    Send(Data(kJumped), kRelayed);
    Send(Data(kJumped + 1), kDropped);
    Back(LightAck(102));  // an old number's ACK
    Apply();
    EXPECT_EQ(Forward().pending, 1);
    EXPECT_EQ(Forward().unfollowed, 2);

    Send(Data(kJumped + 2), kDropped);
    Back(LightAck(kJumped + 2));
    Send(Data(kJumped + 2, true), kRelayed);
    Apply();  // the copy's departure
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 4);
    EXPECT_EQ(f.droppedAgain, 0);
    EXPECT_EQ(f.givenUp, 1);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.pending, 0);
    ExpectEveryDropAccounted(f);
}

// A copy is recovered when it leaves Lagwell towards the receiver in time
// for it: the receiver delivers each packet at its time 0 (the handshake's
// arrival less its timestamp) + the packet's timestamp + the latency agreed.
// Here the handshake and every copy leave 100 ms after they come, and the
// latency is 120 ms: a copy must come within 120 ms of its first sending.
TEST_F(SrtViewTest, ACopyThatLeavesAfterTheDeadlineIsRecoveredLate) {
    constexpr std::uint32_t kStart = 1000;                    // the handshake's timestamp
    const auto at = [](std::uint32_t seq, std::int64_t ms) {  // data sent ms after the handshake
        return WithTimestamp(Data(seq), kStart + static_cast<std::uint32_t>(ms * 1000));
    };
    const auto copyOf = [](Datagram datagram) {
        datagram[4] |= 1u << 2;  // the R flag: bit 26 of word 1
        return datagram;
    };
    leaveUs = 100000;
    Back(Conclusion({{kHsRsp, Delays(kTsbpdSend | kTsbpdReceive, 120, 80)}}));
    Send(WithTimestamp(Conclusion({{kHsReq, Delays(kTsbpdSend | kTsbpdReceive, 80, 120)}}), kStart), kRelayed, 0);
    EXPECT_EQ(Forward().latencyMs, 120.0);
    EXPECT_EQ(Backward().latencyMs, 80.0);

    Send(at(10, 10), kDropped, 10000);
    Send(copyOf(at(10, 10)), kRelayed, 110000);  // leaves at 210 ms, the deadline 230 ms
    Send(at(11, 11), kDropped, 11000);
    Send(copyOf(at(11, 11)), kRelayed, 141000);  // leaves at 241 ms, after 231 ms
    Send(at(12, 12), kDropped, 12000);
    Send(srttest::Filter(12), kRelayed, 12000);
    Send(at(13, 13), kRelayed, 13000);
    Back(LightAck(13));
    Apply(50000);  // 12 passed well before its deadline: rebuilt from the filter
    Send(at(14, 14), kDropped, 14000);
    Send(at(15, 15), kRelayed, 15000);
    Back(LightAck(16));
    Apply(300000);  // 14 passed after its deadline: the receiver gave it up

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.dropped, 4);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.recoveredLate, 1);
    EXPECT_EQ(f.rebuilt, 1);
    EXPECT_EQ(f.givenUp, 1);
    EXPECT_EQ(f.pending, 0);
    EXPECT_EQ(f.recoveryMaxMs, 200.0) << "to the copy's departure, the last leg included";
    EXPECT_EQ(f.recoveryLateMaxMs, 230.0);
    EXPECT_EQ(f.recoveryLateP50Ms, 230.0);
    ExpectEveryDropAccounted(f);
}

// Without a latency read (an older handshake) no copy is late and no
// deadline is known: every copy gone is recovered; a drop an ACK passes is
// rebuilt while the filter is at work.
TEST_F(SrtViewTest, WithoutTheLatencyEveryCopyGoneIsRecovered) {
    leaveUs = 100000;
    Send(Data(10), kDropped, 10000);
    Send(Data(10, true), kRelayed, 900000);
    Send(Data(11), kDropped, 11000);
    Send(srttest::Filter(11), kRelayed, 11000);
    Send(Data(12), kRelayed, 12000);
    Back(LightAck(13));
    Apply(5000000);
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.latencyMs, std::nullopt);
    EXPECT_EQ(f.recovered, 1);
    EXPECT_EQ(f.recoveredLate, 0);
    EXPECT_EQ(f.rebuilt, 1);
    EXPECT_EQ(f.recoveryMaxMs, 990.0);
    EXPECT_EQ(f.recoveryLateP50Ms, std::nullopt);
}

// The copy waited for is the first one kept; one kept while it is still
// on its way is no other recovery, and a departure of no copy waited for is
// passed over. An ACK that passes the drop while its copy is on its way
// (the receiver gave up on it) leaves it to end with the copy's departure.
TEST_F(SrtViewTest, OnlyTheFirstCopyKeptIsWaitedFor) {
    EXPECT_FALSE(sender.Feed(Read(Data(10)), kDropped, 0, 0));
    EXPECT_TRUE(sender.Feed(Read(Data(10, true)), kRelayed, 1000, 2000));
    EXPECT_FALSE(sender.Feed(Read(Data(10, true)), kRelayed, 1500, 2500));
    EXPECT_FALSE(sender.Feed(Read(Data(11)), kRelayed, 1600, 2600)) << "never dropped";
    EXPECT_EQ(Forward().recovered, 0) << "not gone yet";
    EXPECT_EQ(Forward().pending, 1);
    const Datagram copy = Data(10, true);
    sender.Departed(copy.data(), static_cast<int>(copy.size()), 2000);
    sender.Departed(copy.data(), static_cast<int>(copy.size()), 2500);
    const Datagram handshake = Control(0);
    sender.Departed(handshake.data(), static_cast<int>(handshake.size()), 2500);  // not data
    Apply(3000);
    EXPECT_EQ(Forward().recovered, 1);
    EXPECT_EQ(Forward().recoveryMaxMs, 2.0);

    const Datagram never = Data(99, true);
    sender.Departed(never.data(), static_cast<int>(never.size()), 3000);
    Apply(3500);
    EXPECT_EQ(Forward().recovered, 1);

    EXPECT_FALSE(sender.Feed(Read(Data(12)), kDropped, 4000, 0));
    EXPECT_TRUE(sender.Feed(Read(Data(12, true)), kRelayed, 5000, 6000));
    Back(LightAck(13));
    Apply(5500);
    EXPECT_EQ(Forward().givenUp, 0);
    EXPECT_EQ(Forward().pending, 1) << "its copy is still on its way";
    const Datagram late = Data(12, true);
    sender.Departed(late.data(), static_cast<int>(late.size()), 6000);
    Apply(7000);
    Send(Data(12, true), kDropped, 8000);  // behind the acknowledged position
    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.recovered, 2);
    EXPECT_EQ(f.givenUp, 0);
    EXPECT_EQ(f.pending, 0);
    EXPECT_EQ(f.droppedAgain, 1);
    ExpectEveryDropAccounted(f);
}

TEST_F(SrtViewTest, RoundTripTimeOfTheLatestAckThatCarriesOne) {
    EXPECT_EQ(Backward().rttMs, std::nullopt);
    Back(FullAck(5, 25000));
    EXPECT_EQ(Backward().rttMs, 25.0);
    Back(LightAck(6));
    EXPECT_EQ(Backward().rttMs, 25.0);
    Back(SmallAck(7, 800));
    EXPECT_EQ(Backward().rttMs, 0.8);
    EXPECT_EQ(Forward().rttMs, std::nullopt) << "the ACKs travelled the other way";
}

// A new run starts from nothing: figures, and the receiver's position of
// the previous run, which would make its first drops look acknowledged.
TEST_F(SrtViewTest, ZeroStartsANewRun) {
    Send(Data(7), kDropped, 0);
    Send(Data(7, true), kRelayed, 3000);
    Back(FullAck(100, 20000));
    counters.Zero();
    EXPECT_EQ(Forward(), SrtDirectionFigures{});
    EXPECT_EQ(Backward(), SrtDirectionFigures{});

    SrtDirectionView nextSender{counters.l2r, counters.r2l};
    nextSender.Feed(Read(Data(50)), kDropped, 0, 0);
    EXPECT_EQ(Forward().dropped, 1);
    EXPECT_EQ(Forward().droppedAgain, 0);
}

// Two workers feed their views while the control thread loads the figures;
// the thread sanitizer checks that only atomics cross between them. The
// client's worker sends its direction's datagrams itself and tells its view
// of the copies it marks as they leave. The receiver acknowledges three
// numbers behind what the client has sent and each copy comes five after
// its drop: a drop recovers or is given up depending on how the threads
// run, and must end as one of them.
TEST_F(SrtViewTest, WorkersFeedWhileTheControlThreadLoads) {
    constexpr std::uint32_t kPackets = 20000;
    std::atomic<std::uint32_t> sent{0};
    const auto read = [&](const Datagram& datagram, bool dropped, std::int64_t us) {
        if (sender.Feed(Read(datagram), dropped, us, us)) {
            sender.Departed(datagram.data(), static_cast<int>(datagram.size()), us);
        }
    };
    std::thread clientWorker([&] {
        for (std::uint32_t seq = 0; seq < kPackets; ++seq) {
            read(Data(seq), seq % 10 == 0 ? kDropped : kRelayed, seq * 100);
            if (seq % 10 == 5) read(Data(seq - 5, true), kRelayed, seq * 100 + 50);
            sent.store(seq + 1);
        }
    });
    std::int64_t acks = 0;
    std::thread remoteWorker([&] {
        std::uint32_t acked = 0;
        for (;;) {
            const std::uint32_t position = sent.load();
            if (position > acked + 3) {
                acked = position - 3;
                Back(LightAck(acked));
                ++acks;
            }
            if (position == kPackets) break;
            std::this_thread::yield();
        }
    });
    std::int64_t lastData = 0;
    while (sent.load() < kPackets) {
        const SrtFigures figures = counters.Load();
        EXPECT_GE(figures.l2r.data, lastData);
        lastData = figures.l2r.data;
    }
    clientWorker.join();
    remoteWorker.join();
    Back(LightAck(kPackets));
    Apply();

    const SrtDirectionFigures f = Forward();
    EXPECT_EQ(f.data, kPackets + kPackets / 10);
    EXPECT_EQ(f.dropped, kPackets / 10);
    EXPECT_EQ(f.droppedAgain, 0);
    EXPECT_EQ(f.pending, 0);
    ExpectEveryDropAccounted(f);
    EXPECT_EQ(Backward().ack, acks + 1);
}

}  // namespace
}  // namespace lagwell
