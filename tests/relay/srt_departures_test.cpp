// The departures handed from the worker that sends a direction's copies to
// the one whose view follows them: in order, none lost while there is room,
// and a push without room refused rather than overwriting.
#include "relay/srt_departures.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace lagwell {
namespace {

using Records = std::vector<std::pair<std::uint32_t, std::int64_t>>;

Records TakeAll(SrtDepartures& departures) {
    Records taken;
    departures.Take([&](std::uint32_t seq, std::int64_t us) { taken.emplace_back(seq, us); });
    return taken;
}

TEST(SrtDepartures, TakesInOrderWhatWasPushedAndRefusesBeyondItsRoom) {
    SrtDepartures departures(3);
    EXPECT_TRUE(departures.Push(1, 10));
    EXPECT_TRUE(departures.Push(2, 20));
    EXPECT_TRUE(departures.Push(3, 30));
    EXPECT_FALSE(departures.Push(4, 40));
    EXPECT_EQ(TakeAll(departures), (Records{{1, 10}, {2, 20}, {3, 30}}));
    EXPECT_TRUE(TakeAll(departures).empty());
    // Round the end of the room and on.
    EXPECT_TRUE(departures.Push(5, 50));
    EXPECT_TRUE(departures.Push(6, 60));
    EXPECT_EQ(TakeAll(departures), (Records{{5, 50}, {6, 60}}));
    departures.Push(7, 70);
    departures.Clear();
    EXPECT_TRUE(TakeAll(departures).empty());
}

// One thread pushes while another takes; the thread sanitizer checks the
// hand-over, and every record arrives once, in order.
TEST(SrtDepartures, OneThreadPushesWhileAnotherTakes) {
    constexpr std::uint32_t kRecords = 100000;
    SrtDepartures departures(64);
    std::thread producer([&] {
        for (std::uint32_t seq = 0; seq < kRecords; ++seq) {
            while (!departures.Push(seq, seq * 10)) std::this_thread::yield();
        }
    });
    std::uint32_t next = 0;
    bool inOrder = true;
    while (next < kRecords) {
        departures.Take([&](std::uint32_t seq, std::int64_t us) {
            inOrder = inOrder && seq == next && us == std::int64_t{seq} * 10;
            ++next;
        });
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, kRecords);
}

}  // namespace
}  // namespace lagwell
