// The worker's idle wait on the seam: it ends when a datagram comes or the
// event is signalled, at once when either is already there, and otherwise
// never before its time; a signal it took does not end the next wait. And
// the socket buffers the relay asks for at START.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "support/sleep_ms.h"
#include "support/udp_endpoint.h"
#include "sys/system.h"

namespace lagwell {

namespace {

using testsupport::Payload;
using testsupport::UdpEndpoint;

class WaitForWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        sender.ConnectTo(receiver.Port());
        event = system.OpenEvent();
        ASSERT_GE(event, 0);
    }
    void TearDown() override { system.CloseEvent(event); }

    // The ticks one wait took, and what it gave.
    std::int32_t TimedWait(std::uint32_t timeoutMs, int& woken) {
        const Tick start = system.Now();
        woken = system.WaitForWork(receiver.Fd(), event, timeoutMs);
        return TickDiff(system.Now(), start);
    }

    System system;
    UdpEndpoint receiver;
    UdpEndpoint sender;
    int event = -1;
};

TEST_F(WaitForWorkTest, NothingToDoWaitsItsTimeAndNoLess) {
    for (std::uint32_t timeoutMs : {1u, 10u, 50u}) {
        int woken = -1;
        const std::int32_t took = TimedWait(timeoutMs, woken);
        EXPECT_EQ(woken, 0);
        EXPECT_GE(took, static_cast<std::int32_t>(timeoutMs)) << timeoutMs;
        EXPECT_LT(took, static_cast<std::int32_t>(timeoutMs) + 200) << timeoutMs;  // scheduling, with sanitizers
    }
}

// Work that is already there ends the wait at once; work that comes during
// it ends it when it comes, not at the timeout.
TEST_F(WaitForWorkTest, ADatagramOrASignalEndsTheWait) {
    const struct {
        const char* name;
        bool datagram;  // else a signal
        bool before;    // else 100 ms into the wait
    } cases[] = {{"DatagramWaiting", true, true},
                 {"SignalWaiting", false, true},
                 {"DatagramComing", true, false},
                 {"SignalComing", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto work = [&] {
            if (c.datagram) {
                sender.Send(Payload(10, 1));
            } else {
                system.SignalEvent(event);
            }
        };
        if (c.before) work();
        std::thread later;
        if (!c.before) {
            later = std::thread([&] {
                SleepMs(100);
                work();
            });
        }
        int woken = -1;
        const std::int32_t took = TimedWait(3000, woken);
        if (later.joinable()) later.join();
        EXPECT_EQ(woken, 1);
        EXPECT_LT(took, c.before ? 100 : 1000);
        if (!c.before) {
            EXPECT_GE(took, 100);
        }
        testsupport::Bytes got;
        if (c.datagram) {
            EXPECT_TRUE(receiver.Receive(got, 0));
        }
    }
}

// The wait takes the signals it ends on (several count as one), so the next
// wait waits for new work.
TEST_F(WaitForWorkTest, ASignalEndsOneWaitOnly) {
    for (int i = 0; i < 3; ++i) system.SignalEvent(event);
    int woken = -1;
    TimedWait(1000, woken);
    EXPECT_EQ(woken, 1);
    const std::int32_t took = TimedWait(30, woken);
    EXPECT_EQ(woken, 0);
    EXPECT_GE(took, 30);
}

// Without an event the wait is for the socket and the time only; a signal to
// no event is ignored.
TEST_F(WaitForWorkTest, NoEventWaitsForTheSocketOnly) {
    system.SignalEvent(-1);
    const Tick start = system.Now();
    EXPECT_EQ(system.WaitForWork(receiver.Fd(), -1, 20), 0);
    EXPECT_GE(TickDiff(system.Now(), start), 20);
    sender.Send(Payload(10, 2));
    EXPECT_EQ(system.WaitForWork(receiver.Fd(), -1, 3000), 1);
}

// The kernel grants what it was asked up to its limit and reports it
// doubled; it never grants less than a fresh socket has.
TEST(SocketBuffers, AskedBuffersAreGrantedUpToTheKernelsLimit) {
    System system;
    UdpEndpoint fresh;
    UdpEndpoint asked;
    int freshReceive = 0;
    int freshSend = 0;
    ASSERT_EQ(system.SocketBuffers(fresh.Fd(), freshReceive, freshSend), 0);
    ASSERT_EQ(system.SetSocketBuffers(asked.Fd(), 4 * 1024 * 1024), 0);
    int receive = 0;
    int send = 0;
    ASSERT_EQ(system.SocketBuffers(asked.Fd(), receive, send), 0);
    EXPECT_GT(receive, freshReceive);
    EXPECT_GT(send, freshSend);
    EXPECT_LE(receive, 2 * 4 * 1024 * 1024);
    EXPECT_LE(send, 2 * 4 * 1024 * 1024);
}

}  // namespace

}  // namespace lagwell
