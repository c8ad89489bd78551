// The direction workers on real sockets: what they forward, when, in which
// order and what they drop.
#include <algorithm>
#include <string>
#include <vector>

#include "relay/drop_map.h"
#include "relay/packet.h"
#include "support/sleep_ms.h"
#include "worker_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

struct Direction {
    const char* name;
    bool fromClient;
};
void PrintTo(const Direction& d, std::ostream* os) { *os << d.name; }
const Direction kDirections[] = {{"ClientToRemote", true}, {"RemoteToClient", false}};

std::int32_t Median(std::vector<std::int32_t> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

std::string Listed(const std::vector<std::int32_t>& values) {
    std::string text;
    for (std::int32_t v : values) text += std::to_string(v) + " ";
    return text;
}

class WorkerDirectionTest : public WorkerTest, public ::testing::WithParamInterface<Direction> {
protected:
    UdpEndpoint& Sender() { return GetParam().fromClient ? client : peer; }
    UdpEndpoint& Receiver() { return GetParam().fromClient ? peer : client; }
    // Local to remote is read and written by the client-side worker, remote
    // to local by the remote-side one.
    AtomicDirectionCounters& Forward() { return GetParam().fromClient ? counters.l2r : counters.r2l; }
    AtomicDirectionCounters& Backward() { return GetParam().fromClient ? counters.r2l : counters.l2r; }
    // Sends count stamped datagrams, spaced so that both workers wait for
    // work when each one comes, and gives how long each was on its way, in
    // ticks, in the order sent.
    std::vector<std::int32_t> HeldTicks(size_t count, std::uint32_t spacingMs) {
        ArrivalRecorder recorder(system, Receiver(), count, 6000);
        for (std::uint32_t seq = 0; seq < count; ++seq) {
            Sender().Send(Stamped(system, seq));
            SleepMs(spacingMs);
        }
        const std::vector<Arrival> arrivals = recorder.Wait();
        std::vector<std::int32_t> held;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            EXPECT_EQ(arrivals[i].seq, i);
            held.push_back(TickDiff(arrivals[i].arrivalTick, arrivals[i].sentTick));
        }
        return held;
    }
};

TEST_P(WorkerDirectionTest, ForwardsDatagramsUpTo1535BytesExactlyAndLosesEmptyAndLongerOnes) {
    StartWorkers();
    const std::vector<size_t> sizes = {1535, 1536, 0, 1, 700, 2000, 64};
    std::vector<Bytes> sent;
    for (size_t i = 0; i < sizes.size(); ++i) {
        sent.push_back(Payload(sizes[i], static_cast<unsigned>(i)));
        Sender().Send(sent.back());
    }
    // A long datagram followed by short ones: only the new bytes go out.
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0 || sizes[i] > 1535) continue;
        Bytes got;
        ASSERT_TRUE(Receiver().Receive(got)) << "datagram of " << sizes[i] << " bytes";
        EXPECT_EQ(got, sent[i]);
    }

    const std::int64_t bytes = 1535 + 1 + 700 + 64;
    ASSERT_TRUE(WaitUntil(system, [&] { return Forward().Load().wrPacks == 4; }));
    EXPECT_EQ(Forward().Load().rdPacks, 4);
    EXPECT_EQ(Forward().Load().rdBytes, bytes);
    EXPECT_EQ(Forward().Load().wrBytes, bytes);
    EXPECT_EQ(Backward().Load().rdPacks + Backward().Load().wrPacks, 0);
    EXPECT_FALSE(Receiver().HasDatagram());

    // Quiet again: each worker keeps one packet ready for its next read.
    EXPECT_TRUE(WaitUntil(system, [&] { return FreeCount() == 998; }));
    StopWorkers();
    EXPECT_EQ(FreeCount(), 1000);
    EXPECT_EQ(events.Failures(), 0);
    EXPECT_TRUE(system.DebugLines().empty());
    EXPECT_NE(::fcntl(localSocket, F_GETFD), -1) << "the relay closes the sockets, not the workers";
    EXPECT_NE(::fcntl(remoteSocket, F_GETFD), -1);
}

// A datagram leaves on its due tick, never before it: most within a tick or
// two of it (a wait that ends blind, up to 10 ms after the datagram came,
// puts the median 5 ms past the tick).
TEST_P(WorkerDirectionTest, NoDatagramLeavesBeforeItsReceiveTickPlusTheDelay) {
    constexpr std::int32_t kDelay = 200;
    constexpr size_t kCount = 10;
    Set(&LinkValues::delayMs, kDelay);
    StartWorkers();
    const std::vector<std::int32_t> held = HeldTicks(kCount, 15);

    ASSERT_EQ(held.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_GE(held[i], kDelay) << "datagram " << i;
        EXPECT_LT(held[i], kDelay + 500) << "datagram " << i;  // polling and scheduling, with room for sanitizers
    }
    EXPECT_LE(Median(held), kDelay + 2) << "held: " << Listed(held);
}

// The worker waits for work when each datagram comes, wakes on its socket
// and sends the datagram in the same wake-up. A blind 10 ms sleep put the
// median near 10 ms.
TEST_P(WorkerDirectionTest, AtDelayZeroADatagramCrossesWithoutWaitingOutAnIdleWait) {
    constexpr size_t kCount = 20;
    StartWorkers();
    const std::vector<std::int32_t> held = HeldTicks(kCount, 25);

    ASSERT_EQ(held.size(), kCount);
    for (std::int32_t ticks : held) EXPECT_GE(ticks, 0);
    EXPECT_LE(Median(held), 2) << "held: " << Listed(held);
}

// A datagram the worker takes off its socket and does not relay (empty, or
// too long for a packet) lifts the idle wait as one it relays does: a good
// datagram queued behind 50 of them leaves at once, not after 50 waits of
// 10 ms each.
TEST_P(WorkerDirectionTest, DatagramsNotRelayedCostNoIdleWait) {
    const struct {
        const char* name;
        size_t size;
    } skipped[] = {{"TooLong", Packet::kMaxDatagram + 1}, {"Empty", 0}};
    StartWorkers();
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.name);
        const Tick sent = system.Now();
        for (int i = 0; i < 50; ++i) Sender().Send(Payload(c.size, static_cast<unsigned>(i)));
        Sender().Send(Numbered(7));
        Bytes got;
        ASSERT_TRUE(Receiver().Receive(got, 2000));
        const std::int32_t took = TickDiff(system.Now(), sent);
        EXPECT_EQ(got, Numbered(7));
        EXPECT_LT(took, 250) << "50 idle waits take 500 ms";
    }
    EXPECT_EQ(Forward().Load().rdPacks, 2);
}

// Bursts longer than a batch read, sent at once (delay 0) and held (delay
// 30): every datagram leaves once, in the order read, across the batches.
TEST_P(WorkerDirectionTest, BurstsLongerThanABatchLeaveWholeAndInOrder) {
    constexpr std::uint32_t kBurst = 100;
    constexpr std::uint32_t kBursts = 3;
    StartWorkers();
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        Set(&LinkValues::delayMs, delayMs);
        const std::int64_t before = Forward().Load().wrPacks;
        ArrivalRecorder recorder(system, Receiver(), kBurst * kBursts, 4000);
        for (std::uint32_t burst = 0; burst < kBursts; ++burst) {
            for (std::uint32_t i = 0; i < kBurst; ++i) Sender().Send(Stamped(system, burst * kBurst + i));
            // Within the sockets' default buffers, on any machine.
            ASSERT_TRUE(WaitUntil(system, [&] { return Forward().Load().wrPacks == before + (burst + 1) * kBurst; }));
        }
        const std::vector<Arrival> arrivals = recorder.Wait();
        ASSERT_EQ(arrivals.size(), kBurst * kBursts);
        for (size_t i = 0; i < arrivals.size(); ++i) ASSERT_EQ(arrivals[i].seq, i);
        for (const Arrival& arrival : arrivals) EXPECT_GE(TickDiff(arrival.arrivalTick, arrival.sentTick), delayMs);
    }
    EXPECT_EQ(events.Failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, WorkerDirectionTest, ::testing::ValuesIn(kDirections),
                         [](const ::testing::TestParamInfo<Direction>& info) { return std::string(info.param.name); });

// A datagram is held for the delay in force when it arrived: those that
// came before the delay dropped keep their hold, and those that came after
// follow the last of them out at once, none overtaking another.
TEST_F(WorkerTest, LoweringTheDelayNeverLetsADatagramOvertake) {
    Set(&LinkValues::delayMs, 1000);
    StartWorkers();
    ArrivalRecorder recorder(system, peer, 10, 4000);
    client.Send(Stamped(system, 0));
    SleepMs(400);
    for (std::uint32_t seq = 1; seq < 5; ++seq) client.Send(Stamped(system, seq));
    // The client side holds the first one, due a second after it came, as the
    // next to leave; four wait behind it.
    ASSERT_TRUE(WaitUntil(system, [&] { return counters.l2r.Load().rdPacks == 5 && pool.Sizes().localToRemote == 4; }));
    Set(&LinkValues::delayMs, 0);
    for (std::uint32_t seq = 5; seq < 10; ++seq) client.Send(Stamped(system, seq));
    const std::vector<Arrival> arrivals = recorder.Wait();

    ASSERT_EQ(arrivals.size(), 10u);
    for (size_t i = 0; i < arrivals.size(); ++i) EXPECT_EQ(arrivals[i].seq, i);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_GE(TickDiff(arrivals[i].arrivalTick, arrivals[i].sentTick), 1000) << "datagram " << i;
    }
    for (size_t i = 5; i < arrivals.size(); ++i) {
        EXPECT_LT(TickDiff(arrivals[i].arrivalTick, arrivals[4].arrivalTick), 200) << "datagram " << i;
    }
}

TEST_F(WorkerTest, KeepsTheDelayAcrossTheWrapOfTheTickCounter) {
    constexpr std::int32_t kDelay = 300;
    const Tick raw = system.Now();
    system.SetTickOffset(0xFFFFFFFFu - 500u - raw);  // the wrap comes half a second from now
    Set(&LinkValues::delayMs, kDelay);
    StartWorkers();
    ArrivalRecorder recorder(system, peer, 10, 4000);
    for (std::uint32_t seq = 0; seq < 10; ++seq) {
        client.Send(Stamped(system, seq));
        SleepMs(100);
    }
    const std::vector<Arrival> arrivals = recorder.Wait();

    ASSERT_EQ(arrivals.size(), 10u);
    EXPECT_GT(arrivals.front().sentTick, arrivals.back().sentTick) << "the counter did not wrap during the run";
    for (size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].seq, i);
        const std::int32_t held = TickDiff(arrivals[i].arrivalTick, arrivals[i].sentTick);
        EXPECT_GE(held, kDelay) << "datagram " << i;
        EXPECT_LT(held, kDelay + 500) << "datagram " << i;
    }
    EXPECT_EQ(events.Failures(), 0);
}

// A direction is its worker's alone: with the other side's worker not
// running at all, the client's datagrams still reach the remote endpoint,
// sent at once and held.
TEST_F(WorkerTest, ADirectionNeedsOnlyItsOwnWorker) {
    pool.Create(1000);
    running.store(true);
    std::thread only([this, clientAddress = testsupport::Loopback(client.Port())] {
        DirectionWorker(Shared(), Side::kClient, localSocket, remoteSocket, clientAddress, l2rLink, nullptr).Run();
    });
    std::uint32_t seq = 0;
    for (const int delayMs : {0, 50}) {
        Set(&LinkValues::delayMs, delayMs);
        // The worker follows it in the pass that reads the datagram.
        const Tick sent = system.Now();
        client.Send(Numbered(++seq));
        Bytes got;
        ASSERT_TRUE(peer.Receive(got)) << "delay " << delayMs;
        EXPECT_EQ(got, Numbered(seq));
        EXPECT_GE(TickDiff(system.Now(), sent), delayMs);
    }
    running.store(false);
    system.SignalEvent(clientWake);
    only.join();
    EXPECT_EQ(FreeCount(), 1000);
    EXPECT_EQ(counters.l2r.Load().wrPacks, 2);
    EXPECT_EQ(events.Failures(), 0);
}

TEST_F(WorkerTest, WorkerStartedWhileNotRunningReturnsAtOnceHoldingNothing) {
    pool.Create(1000);
    const Tick start = system.Now();
    DirectionWorker(Shared(), Side::kClient, localSocket, remoteSocket, testsupport::Loopback(client.Port()), l2rLink,
                    nullptr)
        .Run();
    DirectionWorker(Shared(), Side::kRemote, remoteSocket, localSocket, std::nullopt, r2lLink, nullptr).Run();
    EXPECT_LT(TickDiff(system.Now(), start), 500);
    EXPECT_EQ(FreeCount(), 1000);
    EXPECT_EQ(events.Failures(), 0);
    EXPECT_TRUE(system.DebugLines().empty());
}

// A packet waiting to be due does not hold the worker up.
TEST_F(WorkerTest, ClearingTheFlagEndsBothWithinAPassAndReturnsTheirPackets) {
    Set(&LinkValues::delayMs, 1000);
    StartWorkers();
    client.Send(Numbered(1));
    ASSERT_TRUE(WaitUntil(system, [&] {
        return counters.l2r.Load().rdPacks == 1 && pool.Sizes().localToRemote == 0 && FreeCount() == 997;
    }));
    const Tick start = system.Now();
    StopWorkers();
    EXPECT_LT(TickDiff(system.Now(), start), 300);
    EXPECT_EQ(FreeCount(), 1000);
    EXPECT_FALSE(peer.HasDatagram());
    EXPECT_EQ(events.Failures(), 0);
}

// Every datagram read consults slot (number mod 1000) of its worker's own
// map; a new count is adopted only where a cycle of 1000 begins, and only if
// it still differs from the map's count there.
struct DropCase {
    const char* name;
    bool fromClient;
    int first;   // in force at the start
    int at500;   // set after datagram 500 was read
    int at800;   // set after datagram 800 was read
    int second;  // the map of the second cycle
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }
const DropCase kDropCases[] = {
    {"ChangeAdoptedAtTheBoundary", true, 15, 539, 539, 539},
    {"ChangeUndoneBeforeTheBoundary", false, 100, 7, 100, 100},
    {"EverythingThenNothing", true, 1000, 0, 0, 0},
    {"NothingThenEverything", false, 0, 1000, 1000, 1000},
};

class WorkerDropTest : public WorkerTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(WorkerDropTest, DropsByDatagramNumberFromTheMapOfTheCycle) {
    const DropCase& c = GetParam();
    UdpEndpoint& sender = c.fromClient ? client : peer;
    UdpEndpoint& receiver = c.fromClient ? peer : client;
    AtomicDirectionCounters& forward = c.fromClient ? counters.l2r : counters.r2l;
    DropMap firstMap{};
    DropMap secondMap{};
    FillDropMap(firstMap, c.first);
    FillDropMap(secondMap, c.second);

    Set(&LinkValues::drop, c.first);
    StartWorkers();

    constexpr std::uint32_t kTotal = 2000;
    constexpr std::uint32_t kBatch = 20;
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> received;
    Bytes bytes;
    for (std::uint32_t seq = 0; seq < kTotal; ++seq) {
        if (seq == 500) {
            Set(&LinkValues::drop, c.at500);
        } else if (seq == 800) {
            Set(&LinkValues::drop, c.at800);
        }
        sender.Send(Numbered(seq));
        const DropMap& map = seq < 1000 ? firstMap : secondMap;
        if (map[seq % 1000] == 0) expected.push_back(seq);
        if ((seq + 1) % kBatch != 0) continue;
        // Paced by the workers' own counters, so no buffer on the way overflows.
        const std::int64_t read = seq + 1;
        const std::int64_t kept = static_cast<std::int64_t>(expected.size());
        ASSERT_TRUE(WaitUntil(system, [&] { return forward.Load().rdPacks == read && forward.Load().wrPacks == kept; }))
            << "after datagram " << seq << ": read " << forward.Load().rdPacks << ", written " << forward.Load().wrPacks
            << ", expected " << kept;
        while (receiver.HasDatagram() && receiver.Receive(bytes, 0)) received.push_back(NumberOf(bytes));
        // Keeps the other worker from its no-data stop.
        receiver.Send(Numbered(0xFFFFFFFF));
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(events.Failures(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerDropTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
