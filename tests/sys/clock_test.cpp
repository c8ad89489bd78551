// The tick clock, the microsecond clock and the sleep of the system seam.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "support/sleep_ms.h"
#include "sys/system.h"

namespace lagwell {

namespace {

TEST(TickClock, NeverGoesBack) {
    System system;
    Tick previous = system.Now();
    for (int i = 0; i < 100000; ++i) {
        const Tick now = system.Now();
        ASSERT_GE(TickDiff(now, previous), 0);
        previous = now;
    }
}

TEST(TickClock, SignedDifferenceSurvivesTheWrap) {
    System system;
    const Tick raw = system.Now();
    system.SetTickOffset(0xFFFFFFFFu - raw - 100);

    const Tick before = system.Now();
    ASSERT_GT(before, 0xFFFFFF00u) << "the wrap is less than 256 ms ahead";
    SleepMs(300);
    const Tick after = system.Now();

    EXPECT_LT(after, before) << "the 32-bit tick wrapped";
    EXPECT_GE(TickDiff(after, before), 300);
    EXPECT_LT(TickDiff(after, before), 2000);
    EXPECT_LT(TickDiff(before, after), 0);
}

// The offset is the object's own: a second seam keeps the plain clock.
TEST(TickClock, OffsetBelongsToItsSystem) {
    System shifted;
    System plain;
    shifted.SetTickOffset(0x80000000u);
    const std::int32_t apart = TickDiff(shifted.Now(), plain.Now() + 0x80000000u);
    EXPECT_GE(apart, -50);
    EXPECT_LE(apart, 50);
}

std::int64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The microsecond clock is CLOCK_MONOTONIC itself: its reading lies between
// two direct readings, whatever the tick offset, and never goes back.
TEST(MicrosecondClock, IsTheMonotonicClockWithoutOffset) {
    System system;
    system.SetTickOffset(0x80000000u);
    std::int64_t previous = system.NowUs();
    for (int i = 0; i < 100000; ++i) {
        const std::int64_t before = MonotonicUs();
        const std::int64_t now = system.NowUs();
        const std::int64_t after = MonotonicUs();
        ASSERT_LE(before, now);
        ASSERT_LE(now, after);
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Sleep, LastsTheTimeAsked) {
    System system;
    const Tick start = system.Now();
    SleepMs(20);
    const std::int32_t elapsed = TickDiff(system.Now(), start);
    EXPECT_GE(elapsed, 20);
    EXPECT_LT(elapsed, 20 + 500);
}

void IgnoreSignal(int) {}

// A handled signal interrupts nanosleep; the sleep must still last.
TEST(Sleep, HandledSignalDoesNotCutItShort) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: the sleep sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    System system;
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        for (int i = 0; i < 5 && !done.load(); ++i) {
            SleepMs(10);
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    const Tick start = system.Now();
    SleepMs(120);
    const std::int32_t elapsed = TickDiff(system.Now(), start);
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(elapsed, 120);
    EXPECT_LT(elapsed, 120 + 500);
}

}  // namespace

}  // namespace lagwell
