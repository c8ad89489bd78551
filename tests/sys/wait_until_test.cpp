// The worker's wait until a due time on the microsecond clock: it ends when
// a datagram comes, when the event is signalled (taking the signal), or at
// the deadline and never before it; without a deadline only work or a
// handled signal ends it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/udp_endpoint.h"
#include "sys/system.h"

namespace lagwell {

namespace {

using testsupport::Payload;
using testsupport::UdpEndpoint;

void IgnoreSignal(int) {}

class WaitForWorkUntilTest : public ::testing::Test {
protected:
    void SetUp() override {
        sender.ConnectTo(receiver.Port());
        event = system.OpenEvent();
        ASSERT_GE(event, 0);
    }
    void TearDown() override { system.CloseEvent(event); }

    System system;
    UdpEndpoint receiver;
    UdpEndpoint sender;
    int event = -1;
};

// A wait that reaches its deadline ends with NowUs() at or past it, for
// deadlines well under the millisecond as well as over it; one already past
// ends at once.
TEST_F(WaitForWorkUntilTest, DeadlineNeverEndsTheWaitEarly) {
    const std::int64_t offsetsUs[] = {0, 1, 150, 999, 1001, 2000, 20000, -5000};
    for (int round = 0; round < 20; ++round) {
        for (const std::int64_t offset : offsetsUs) {
            const std::int64_t deadline = system.NowUs() + offset;
            ASSERT_EQ(system.WaitForWorkUntil(receiver.Fd(), event, deadline), 0) << offset;
            ASSERT_GE(system.NowUs(), deadline) << "offset " << offset << " us";
        }
    }
    // The time alone, with no event.
    const std::int64_t deadline = system.NowUs() + 300;
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), -1, deadline), 0);
    EXPECT_GE(system.NowUs(), deadline);
}

// What ends a wait without a deadline: work already there or coming during
// the wait gives 1; a handled signal to the waiting thread gives 0. A wait
// that nothing ends is freed after 5 s by a datagram from a rescuer, so a
// fault fails the test instead of hanging it.
TEST_F(WaitForWorkUntilTest, WorkOrAHandledSignalEndsAWaitWithoutDeadline) {
    enum class Cause { kDatagram, kEvent, kSignal };
    const struct {
        const char* name;
        Cause cause;
        bool before;  // else 50 ms into the wait
        int expected;
    } cases[] = {
        {"DatagramWaiting", Cause::kDatagram, true, 1}, {"DatagramComing", Cause::kDatagram, false, 1},
        {"EventWaiting", Cause::kEvent, true, 1},       {"EventComing", Cause::kEvent, false, 1},
        {"HandledSignal", Cause::kSignal, false, 0},
    };
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    UdpEndpoint rescuer;
    rescuer.ConnectTo(receiver.Port());
    const pthread_t waiter = pthread_self();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cause = [&] {
            if (c.cause == Cause::kDatagram) {
                sender.Send(Payload(10, 1));
            } else if (c.cause == Cause::kEvent) {
                system.SignalEvent(event);
            } else {
                pthread_kill(waiter, SIGUSR1);
            }
        };
        if (c.before) cause();

        std::mutex mutex;
        std::condition_variable changed;
        bool waitEnded = false;
        bool rescued = false;
        std::thread helper([&] {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            const auto ended = [&] { return waitEnded; };
            std::unique_lock<std::mutex> lock(mutex);
            // A signal that comes before the wait begins is handled and
            // gone, so it is sent again until the wait ends.
            if (!c.before) {
                do {
                    if (changed.wait_for(lock, std::chrono::milliseconds(50), ended)) return;
                    cause();
                } while (c.cause == Cause::kSignal && std::chrono::steady_clock::now() < giveUp);
            }
            if (!changed.wait_until(lock, giveUp, ended)) {
                rescued = true;
                rescuer.Send(Payload(4, 9));
            }
        });
        const int result = system.WaitForWorkUntil(receiver.Fd(), event, -1);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            waitEnded = true;
            changed.notify_all();
        }
        helper.join();
        EXPECT_FALSE(rescued) << "the wait did not end on its cause";
        EXPECT_EQ(result, c.expected);

        testsupport::Bytes got;
        while (receiver.Receive(got, 0)) {
        }
        // The signal was taken with the wake-up: the next wait waits again.
        if (c.cause == Cause::kEvent) {
            EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), event, system.NowUs() + 1000), 0);
        }
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

// Without an event the wait is for the socket and the time only; a signal
// to no event is ignored.
TEST_F(WaitForWorkUntilTest, NoEventWaitsForTheSocketOnly) {
    system.SignalEvent(-1);
    const std::int64_t deadline = system.NowUs() + 20000;
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), -1, deadline), 0);
    EXPECT_GE(system.NowUs(), deadline);
    sender.Send(Payload(10, 2));
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), -1, system.NowUs() + 3000000), 1);
}

// Without a socket the wait is for the event and the time only (the
// packet capture's writer): it sleeps to its deadline, not failing at once.
TEST_F(WaitForWorkUntilTest, NoSocketWaitsForTheEventOnly) {
    const std::int64_t deadline = system.NowUs() + 20000;
    EXPECT_EQ(system.WaitForWorkUntil(-1, event, deadline), 0);
    EXPECT_GE(system.NowUs(), deadline);
    system.SignalEvent(event);
    EXPECT_EQ(system.WaitForWorkUntil(-1, event, system.NowUs() + 3000000), 1);
}

// Several signals count as one wake-up, and work that is there wins over a
// deadline that has passed.
TEST_F(WaitForWorkUntilTest, WorkThereWinsOverAPastDeadline) {
    for (int i = 0; i < 3; ++i) system.SignalEvent(event);
    const std::int64_t past = system.NowUs() - 1000;
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), event, past), 1);
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), event, past), 0);
    sender.Send(Payload(10, 2));
    ASSERT_EQ(system.WaitForWorkUntil(receiver.Fd(), -1, system.NowUs() + 2000000), 1);
    EXPECT_EQ(system.WaitForWorkUntil(receiver.Fd(), event, past), 1) << "the datagram is still unread";
}

// A descriptor that is not open fails the wait rather than waking it over
// and over.
TEST_F(WaitForWorkUntilTest, ADescriptorNotOpenFails) {
    constexpr int kNotOpen = 1 << 20;
    const struct {
        int socket;
        int event;
    } cases[] = {{kNotOpen, -1}, {receiver.Fd(), kNotOpen}};
    for (const auto& c : cases) {
        errno = 0;
        EXPECT_EQ(system.WaitForWorkUntil(c.socket, c.event, system.NowUs() + 1000), -1);
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace

}  // namespace lagwell
