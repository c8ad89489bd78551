// What a relay takes from the system for a run: a pool of the size it was
// given, within its range, and socket buffers large enough to hold a burst
// while a worker is busy, with a debug line telling what the kernel granted.
#include <cstdio>
#include <string>
#include <vector>

#include "relay_fixture.h"

namespace lagwell {

namespace relaytest {
namespace {

struct PoolCase {
    const char* name;
    int given;
    int limited;
};
void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.name; }
const PoolCase kPoolCases[] = {
    {"Default", Relay::kDefaultPoolPackets, 1000},
    {"Smallest", 100, 100},
    {"BelowTheRange", 99, 100},
    {"Negative", -5, 100},
    {"Largest", 100000, 100000},
    {"AboveTheRange", 100001, 100000},
};

class PoolSizeTest : public ::testing::TestWithParam<PoolCase> {};

// A size the user gave is held to the range; the relay makes the pool it is
// given, all of it free before a run.
TEST_P(PoolSizeTest, PoolIsTheSizeGivenWithinItsRange) {
    TestSystem system;
    RecordingEvents events;
    const Relay relay(system, events, Relay::LimitPoolPackets(GetParam().given));
    EXPECT_EQ(relay.PoolPackets(), GetParam().limited);
    EXPECT_TRUE(SameSizes(relay.PoolSizes(), {0, 0, GetParam().limited}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolSizeTest, ::testing::ValuesIn(kPoolCases),
                         [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

int BufferOf(int fd, int option) {
    int bytes = 0;
    socklen_t length = sizeof(bytes);
    ::getsockopt(fd, SOL_SOCKET, option, &bytes, &length);
    return bytes;
}

using SocketBufferTest = RelayTest;

// The kernel grants at most its limit, but always more than a fresh socket's
// default; the debug line tells what it granted, as it reports it.
TEST_F(SocketBufferTest, StartAsksForLargeBuffersAndTellsWhatWasGranted) {
    UdpEndpoint fresh;
    ASSERT_TRUE(relay.Start(Endpoints()).ok());
    const std::vector<std::string> lines = system.DebugLines();
    ASSERT_EQ(lines.size(), 1u);
    int asked = 0;
    int granted[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "SocketBuffers asked %d, local rcv=%d snd=%d, remote rcv=%d snd=%d", &asked,
                          &granted[0], &granted[1], &granted[2], &granted[3]),
              5)
        << lines[0];
    EXPECT_EQ(asked, Relay::kSocketBufferBytes);
    EXPECT_EQ(granted[0], BufferOf(relay.LocalSocket(), SO_RCVBUF));
    EXPECT_EQ(granted[1], BufferOf(relay.LocalSocket(), SO_SNDBUF));
    for (int i : {0, 2}) EXPECT_GT(granted[i], BufferOf(fresh.Fd(), SO_RCVBUF)) << lines[0];
    for (int i : {1, 3}) EXPECT_GT(granted[i], BufferOf(fresh.Fd(), SO_SNDBUF)) << lines[0];
    relay.Stop();
    ExpectIdle();
}

}  // namespace
}  // namespace relaytest

}  // namespace lagwell
