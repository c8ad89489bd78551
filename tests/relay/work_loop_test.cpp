// The direction workers on real sockets: what they forward, when, in which
// order, what they drop, and each of the four ways they stop on their own.
#include <cerrno>
#include <string>

#include "relay/drop_map.h"
#include "relay_fixture.h"

namespace relaytest {
namespace {

// A datagram carrying a sequence number and the tick it was sent at.
std::vector<std::uint8_t> Stamped(std::uint32_t seq) {
    std::vector<std::uint8_t> bytes = Numbered(seq, 16);
    const std::vector<std::uint8_t> tick = Numbered(GetTickCount());
    std::copy(tick.begin(), tick.begin() + 4, bytes.begin() + 4);
    return bytes;
}
std::uint32_t SentTickOf(const std::vector<std::uint8_t>& bytes) {
    return NumberOf(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8));
}

struct Arrival {
    std::uint32_t seq;
    std::uint32_t sentTick;
    std::uint32_t arrivalTick;
};

// Collects count stamped datagrams on its own thread, stamping each with the
// tick at which it arrived. Gives up after timeoutMs.
class ArrivalRecorder {
public:
    ArrivalRecorder(const UdpEndpoint& endpoint, size_t count, DWORD timeoutMs)
        : m_thread([this, &endpoint, count, timeoutMs] {
              const DWORD start = GetTickCount();
              std::vector<std::uint8_t> bytes;
              while (m_arrivals.size() < count && GetTickCount() - start < timeoutMs) {
                  if (endpoint.Receive(bytes, 50)) {
                      m_arrivals.push_back({NumberOf(bytes), SentTickOf(bytes), GetTickCount()});
                  }
              }
          }) {}
    std::vector<Arrival> Wait() {
        m_thread.join();
        return m_arrivals;
    }

private:
    std::vector<Arrival> m_arrivals;
    std::thread m_thread;
};

std::int32_t TickDiff(std::uint32_t later, std::uint32_t earlier) { return static_cast<std::int32_t>(later - earlier); }

struct Direction {
    const char* name;
    bool fromClient;
};
void PrintTo(const Direction& d, std::ostream* os) { *os << d.name; }
const Direction kDirections[] = {{"ClientToRemote", true}, {"RemoteToClient", false}};

class WorkerDirectionTest : public WorkerTest, public ::testing::WithParamInterface<Direction> {
protected:
    UdpEndpoint& Sender() { return GetParam().fromClient ? client : peer; }
    UdpEndpoint& Receiver() { return GetParam().fromClient ? peer : client; }
    // m_cntTotal indexes of this direction's reads and writes.
    int ReadPackets() const { return GetParam().fromClient ? 0 : 4; }
    int ReadBytes() const { return ReadPackets() + 1; }
    int WrittenPackets() const { return GetParam().fromClient ? 6 : 2; }
    int WrittenBytes() const { return WrittenPackets() + 1; }
};

std::string DirectionName(const ::testing::TestParamInfo<Direction>& info) { return info.param.name; }

TEST_P(WorkerDirectionTest, ForwardsDatagramsUpTo1535BytesExactlyAndLosesEmptyAndLongerOnes) {
    dlg->m_nDelayMS.store(0);
    StartWorkers();

    const std::vector<size_t> sizes = {1535, 1536, 0, 1, 700, 2000, 64};
    const std::vector<size_t> forwarded = {1535, 1, 700, 64};
    std::vector<std::vector<std::uint8_t>> sent;
    for (size_t i = 0; i < sizes.size(); ++i) {
        sent.push_back(Payload(sizes[i], static_cast<unsigned>(i)));
        Sender().Send(sent.back());
    }
    // A long datagram followed by short ones: only the new bytes go out.
    for (size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0 || sizes[i] > 1535) {
            continue;
        }
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(Receiver().Receive(got)) << "datagram of " << sizes[i] << " bytes";
        EXPECT_EQ(got, sent[i]);
    }

    const std::int64_t bytes = 1535 + 1 + 700 + 64;
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_cntTotal[WrittenPackets()].load() == 4; }));
    EXPECT_EQ(dlg->m_cntTotal[ReadPackets()].load(), static_cast<std::int64_t>(forwarded.size()));
    EXPECT_EQ(dlg->m_cntTotal[ReadBytes()].load(), bytes);
    EXPECT_EQ(dlg->m_cntTotal[WrittenBytes()].load(), bytes);
    EXPECT_FALSE(Receiver().HasDatagram());

    // Quiet again: each worker keeps one packet ready for its next receive.
    EXPECT_TRUE(PumpUntil([&] { return FreeCount() == 998; }));
    dlg->StopRelay();
    EXPECT_EQ(FreeCount(), 1000u);
    EXPECT_EQ(dlg->m_sockLocal, INVALID_SOCKET);
    EXPECT_EQ(dlg->m_sockRemote, INVALID_SOCKET);
    EXPECT_TRUE(boxes.empty());
}

TEST_P(WorkerDirectionTest, NoDatagramLeavesBeforeItsReceiveTickPlusTheDelay) {
    constexpr std::int32_t kDelay = 200;
    constexpr size_t kCount = 10;
    dlg->m_nDelayMS.store(kDelay);
    StartWorkers();
    ArrivalRecorder recorder(Receiver(), kCount, 4000);
    for (std::uint32_t seq = 0; seq < kCount; ++seq) {
        Sender().Send(Stamped(seq));
        Sleep(15);
    }
    const std::vector<Arrival> arrivals = recorder.Wait();

    ASSERT_EQ(arrivals.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(arrivals[i].seq, i);
        const std::int32_t held = TickDiff(arrivals[i].arrivalTick, arrivals[i].sentTick);
        EXPECT_GE(held, kDelay) << "datagram " << i;
        EXPECT_LT(held, kDelay + 500) << "datagram " << i;  // polling and scheduling, with room for sanitizers
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, WorkerDirectionTest, ::testing::ValuesIn(kDirections), DirectionName);

TEST_F(WorkerTest, LoweringTheDelayNeverLetsADatagramOvertake) {
    dlg->m_nDelayMS.store(1000);
    StartWorkers();
    ArrivalRecorder recorder(peer, 10, 4000);
    for (std::uint32_t seq = 0; seq < 5; ++seq) {
        client.Send(Stamped(seq));
    }
    // The remote side has taken the first one, due a second after it came.
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_cntTotal[0].load() == 5 && QueuedCount(true) == 4; }));
    dlg->m_nDelayMS.store(0);
    for (std::uint32_t seq = 5; seq < 10; ++seq) {
        client.Send(Stamped(seq));
    }
    const std::vector<Arrival> arrivals = recorder.Wait();

    ASSERT_EQ(arrivals.size(), 10u);
    for (size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].seq, i);
    }
    EXPECT_GE(TickDiff(arrivals[0].arrivalTick, arrivals[0].sentTick), 1000);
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
    const int readIdx = c.fromClient ? 0 : 4;
    const int writtenIdx = c.fromClient ? 6 : 2;
    DropMap firstMap{};
    DropMap secondMap{};
    FillDropMap(firstMap, c.first);
    FillDropMap(secondMap, c.second);

    dlg->m_nDelayMS.store(0);
    dlg->m_nDrop1000.store(c.first);
    StartWorkers();

    constexpr std::uint32_t kTotal = 2000;
    constexpr std::uint32_t kBatch = 20;
    std::vector<std::uint32_t> expected;
    std::vector<std::uint32_t> received;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t seq = 0; seq < kTotal; ++seq) {
        if (seq == 500) {
            dlg->m_nDrop1000.store(c.at500);
        } else if (seq == 800) {
            dlg->m_nDrop1000.store(c.at800);
        }
        sender.Send(Numbered(seq));
        const DropMap& map = seq < 1000 ? firstMap : secondMap;
        if (map[seq % 1000] == 0) {
            expected.push_back(seq);
        }
        if ((seq + 1) % kBatch != 0) {
            continue;
        }
        // Paced by the relay's own counters, so no buffer on the way overflows.
        const std::int64_t read = seq + 1;
        const std::int64_t kept = static_cast<std::int64_t>(expected.size());
        ASSERT_TRUE(PumpUntil([&] {
            return dlg->m_cntTotal[readIdx].load() == read && dlg->m_cntTotal[writtenIdx].load() == kept;
        })) << "after datagram " << seq << ": read " << dlg->m_cntTotal[readIdx].load() << ", written "
            << dlg->m_cntTotal[writtenIdx].load() << ", expected " << kept;
        while (receiver.HasDatagram() && receiver.Receive(bytes, 0)) {
            received.push_back(NumberOf(bytes));
        }
        // Keeps the other worker from its no-data stop.
        receiver.Send(Numbered(0xFFFFFFFF));
    }
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerDropTest, ::testing::ValuesIn(kDropCases),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, KeepsTheDelayAcrossTheWrapOfTheTickCounter) {
    constexpr std::int32_t kDelay = 300;
    const DWORD raw = GetTickCount() - GetTickCountOffset();
    SetTickCountOffset(0xFFFFFFFFu - 400u - raw);  // the wrap comes 400 ms from now
    dlg->m_nDelayMS.store(kDelay);
    StartWorkers();
    ArrivalRecorder recorder(peer, 10, 4000);
    for (std::uint32_t seq = 0; seq < 10; ++seq) {
        client.Send(Stamped(seq));
        Sleep(100);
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
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WorkerTest, WorkerStartedWhileNotRunningReturnsAtOnceHoldingNothing) {
    dlg->m_bRunning.store(false);
    dlg->WorkLoop(true);
    dlg->WorkLoop(false);
    EXPECT_EQ(FreeCount(), 1000u);
    PumpMessagesFor(50);
    EXPECT_TRUE(boxes.empty());
}

// The stops: the debug line on standard error, the text in the box that
// handling WM_WORKER_ERROR shows, and a pool that is whole again afterwards.
class WorkerStopTest : public WorkerTest {
protected:
    void StartCapturing() {
        ::testing::internal::CaptureStderr();
        m_capturing = true;
        StartWorkers();
    }
    void TearDown() override {
        if (m_capturing) {
            ::testing::internal::GetCapturedStderr();
        }
        WorkerTest::TearDown();
    }
    void ExpectStop(const std::string& debugLine, const CString& text, DWORD timeoutMs = 3000) {
        ASSERT_TRUE(PumpUntilBox(1, timeoutMs)) << "no worker stopped";
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        m_capturing = false;
        EXPECT_NE(stderrText.find(debugLine), std::string::npos) << stderrText;
        EXPECT_EQ(boxes[0].caption, L"Lagwell ERROR");
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(dlg->GetErrorText(), text);
        EXPECT_EQ(dlg->m_sockLocal, INVALID_SOCKET);
        EXPECT_EQ(dlg->m_sockRemote, INVALID_SOCKET);
    }
    bool m_capturing = false;
};

TEST_F(WorkerStopTest, EmptyPoolStopsTheWorkerThatNeedsAPacket) {
    CPacketList hoard;  // leaves a pool of 10
    {
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        hoard.splice(hoard.end(), dlg->m_listFree, dlg->m_listFree.begin(), std::prev(dlg->m_listFree.end(), 10));
    }
    dlg->m_nDelayMS.store(1000);
    StartCapturing();
    client.Send(Numbered(0));
    // The remote side holds the first datagram until it is due; 7 packets left.
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_cntTotal[0].load() == 1 && QueuedCount(true) == 0 && FreeCount() == 7; }));
    for (std::uint32_t seq = 1; seq <= 8; ++seq) {
        client.Send(Numbered(seq));
    }
    ExpectStop("WorkLoop(Client(Local)) ERROR - no free packets : L->R=8 + R->L=0\n",
               L"Client(Local) ERROR - no free packets : L->R=8 + R->L=0.");
    EXPECT_EQ(FreeCount(), 10u);
    EXPECT_FALSE(peer.HasDatagram());
}

struct SideCase {
    const char* name;
    bool localSide;  // the worker that stops
    const char* readDebug;
    const wchar_t* readText;
    const char* writeDebug;
    const wchar_t* writeText;
    const char* noDataDebug;
    const wchar_t* noDataText;
};
// Names the case in test output instead of dumping its bytes.
void PrintTo(const SideCase& c, std::ostream* os) { *os << c.name; }
const SideCase kSides[] = {
    {"Local", true, "WorkLoop(Client(Local)) ERROR on read : ln=-1, err=%d\n",
     L"ERROR on read from Client(Local) : ln=-1  err=%d.", "WorkLoop(Local) ERROR on write : ln=-1, err=%d\n",
     L"ERROR on write to Client(Local) : ln=-1  err=%d.", "WorkLoop(Local) STOP - no data during 3 seconds\n",
     L"No data from Client(Local) during 3 seconds"},
    {"Remote", false, "WorkLoop(Remote) ERROR on read : ln=-1, err=%d\n",
     L"ERROR on read from Remote : ln=-1  err=%d.", "WorkLoop(Remote) ERROR on write : ln=-1, err=%d\n",
     L"ERROR on write to Remote : ln=-1  err=%d.", "WorkLoop(Remote) STOP - no data during 3 seconds\n",
     L"No data from Remote during 3 seconds"},
};

std::string WithErr(const char* format, int err) {
    char text[160];
    std::snprintf(text, sizeof(text), format, err);
    return text;
}
CString WithErr(const wchar_t* format, int err) {
    CString text;
    text.Format(format, err);
    return text;
}

class WorkerSideStopTest : public WorkerStopTest, public ::testing::WithParamInterface<SideCase> {
protected:
    // The endpoint the stopping worker talks to, and the one across.
    UdpEndpoint& Near() { return GetParam().localSide ? client : peer; }
    UdpEndpoint& Far() { return GetParam().localSide ? peer : client; }
    SOCKET Own() { return GetParam().localSide ? dlg->m_sockLocal : dlg->m_sockRemote; }
};

// Linux reports the closed port of a connected peer as ECONNREFUSED on the
// next read, which ends the run like a reset.
TEST_P(WorkerSideStopTest, ClosedPeerPortStopsWithTheReadError) {
    StartCapturing();
    Near().Close();
    Far().Send(Numbered(1));
    ExpectStop(WithErr(GetParam().readDebug, ECONNREFUSED), WithErr(GetParam().readText, ECONNREFUSED));
    EXPECT_EQ(FreeCount(), 1000u);
}

// A socket shut for sending fails its next send with EPIPE.
TEST_P(WorkerSideStopTest, FailedSendStopsWithTheWriteError) {
    StartCapturing();
    ASSERT_EQ(::shutdown(Own(), SHUT_WR), 0);
    Far().Send(Numbered(1));
    ExpectStop(WithErr(GetParam().writeDebug, EPIPE), WithErr(GetParam().writeText, EPIPE));
    EXPECT_EQ(FreeCount(), 1000u);
    EXPECT_FALSE(Near().HasDatagram());
}

// The other side is fed every 200 ms, so only the silent one stops.
TEST_P(WorkerSideStopTest, ThreeSecondsWithoutDataStopTheSilentSide) {
    const DWORD start = GetTickCount();
    StartCapturing();
    bool stopped = false;
    while (!stopped && GetTickCount() - start < 6000) {
        Far().Send(Numbered(1));
        stopped = PumpUntilBox(1, 200);
    }
    const std::int32_t elapsed = TickDiff(GetTickCount(), start);
    ExpectStop(GetParam().noDataDebug, GetParam().noDataText, 0);
    EXPECT_GT(elapsed, 3000);
    EXPECT_LT(elapsed, 4500);
    EXPECT_EQ(FreeCount(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(BothSides, WorkerSideStopTest, ::testing::ValuesIn(kSides),
                         [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace relaytest
