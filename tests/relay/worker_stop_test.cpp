// Each way a direction worker stops on its own: its debug line, the error
// text in place before the front end hears of it, and a pool that is whole
// again once the relay has stopped.
#include <cerrno>
#include <cstdio>
#include <string>

#include "relay/packet.h"
#include "worker_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

class WorkerStopTest : public WorkerTest {
protected:
    // One worker has failed: its debug line is the only one, and its text is
    // in place by the time WorkerFailed is called.
    void ExpectStop(const std::string& debugLine, const std::string& text, int timeoutMs = 3000) {
        ASSERT_TRUE(events.WaitForFailures(1, timeoutMs)) << "no worker stopped";
        EXPECT_EQ(error.Get(), text);
        EXPECT_EQ(system.DebugLines(), std::vector<std::string>{debugLine});
        StopWorkers();
        EXPECT_EQ(events.Failures(), 1) << "only one worker stops by itself";
    }
};

TEST_F(WorkerStopTest, EmptyPoolStopsTheWorkerThatNeedsAPacket) {
    Set(&LinkValues::delayMs, 1000);
    StartWorkers(10);
    client.Send(Numbered(0));
    // The client side holds the first datagram until it is due, and each side
    // a packet ready for its next: 7 packets left.
    ASSERT_TRUE(WaitUntil(system, [&] {
        return counters.l2r.Load().rdPacks == 1 && pool.Sizes().localToRemote == 0 && FreeCount() == 7;
    }));
    for (std::uint32_t seq = 1; seq <= 8; ++seq) client.Send(Numbered(seq));
    ExpectStop("WorkLoop(Client(Local)) ERROR - no free packets : L->R=8 + R->L=0",
               "Client(Local) ERROR - no free packets : L->R=8 + R->L=0.");
    EXPECT_EQ(FreeCount(), 10);
    EXPECT_FALSE(peer.HasDatagram());
}

struct SideCase {
    const char* name;
    bool localSide;  // the worker that stops
    const char* readDebug;
    const char* readText;
    const char* writeDebug;
    const char* writeText;
    const char* noDataDebug;
    const char* noDataText;
};
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }
const SideCase kSides[] = {
    {"Local", true, "WorkLoop(Client(Local)) ERROR on read : ln=-1, err=%d",
     "ERROR on read from Client(Local) : ln=-1  err=%d.", "WorkLoop(Local) ERROR on write : ln=-1, err=%d",
     "ERROR on write to Client(Local) : ln=-1  err=%d.", "WorkLoop(Local) STOP - no data during 3 seconds",
     "No data from Client(Local) during 3 seconds"},
    {"Remote", false, "WorkLoop(Remote) ERROR on read : ln=-1, err=%d", "ERROR on read from Remote : ln=-1  err=%d.",
     "WorkLoop(Remote) ERROR on write : ln=-1, err=%d", "ERROR on write to Remote : ln=-1  err=%d.",
     "WorkLoop(Remote) STOP - no data during 3 seconds", "No data from Remote during 3 seconds"},
};

std::string WithError(const char* format, int error) {
    char text[160];
    std::snprintf(text, sizeof(text), format, error);
    return text;
}

class WorkerSideStopTest : public WorkerStopTest, public ::testing::WithParamInterface<SideCase> {
protected:
    // The endpoint the stopping worker talks to, and the one across.
    UdpEndpoint& Near() { return GetParam().localSide ? client : peer; }
    UdpEndpoint& Far() { return GetParam().localSide ? peer : client; }
    int Own() const { return GetParam().localSide ? localSocket : remoteSocket; }
};

// Linux reports the closed port of a connected peer as ECONNREFUSED on the
// next read, which ends the run like a reset.
TEST_P(WorkerSideStopTest, ClosedPeerPortStopsWithTheReadError) {
    StartWorkers();
    Near().Close();
    Far().Send(Numbered(1));
    ExpectStop(WithError(GetParam().readDebug, ECONNREFUSED), WithError(GetParam().readText, ECONNREFUSED));
    EXPECT_EQ(FreeCount(), 1000);
}

TEST_P(WorkerSideStopTest, FailedSendStopsWithTheWriteError) {
    system.FailSendsOn(Own(), ENOBUFS);
    StartWorkers();
    Far().Send(Numbered(1));
    ExpectStop(WithError(GetParam().writeDebug, ENOBUFS), WithError(GetParam().writeText, ENOBUFS));
    EXPECT_EQ(FreeCount(), 1000);
    EXPECT_FALSE(Near().HasDatagram());
}

// The other side is fed every 200 ms, so only the silent one stops. An
// empty or too long datagram is no data: the silent side gets those and
// stops all the same.
TEST_P(WorkerSideStopTest, ThreeSecondsWithoutDataStopTheSilentSide) {
    const Tick start = system.Now();
    StartWorkers();
    bool stopped = false;
    while (!stopped && TickDiff(system.Now(), start) < 6000) {
        Far().Send(Numbered(1));
        Near().Send(Bytes{});
        Near().Send(Payload(Packet::kMaxDatagram + 1, 1));
        stopped = events.WaitForFailures(1, 200);
    }
    const std::int32_t elapsed = TickDiff(system.Now(), start);
    ExpectStop(GetParam().noDataDebug, GetParam().noDataText, 0);
    EXPECT_GT(elapsed, 3000);
    EXPECT_LT(elapsed, 4500);
    EXPECT_EQ(FreeCount(), 1000);
}

INSTANTIATE_TEST_SUITE_P(BothSides, WorkerSideStopTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
