// Posted messages and timers: posts from any thread are handled on the window
// thread in order; a dead window takes none; timers tick at their period and
// stop with KillTimer or with their window.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/message_pump.h"
#include "platform/system.h"
#include "support/dialog_fixture.h"

namespace {

using PostMessageTest = DialogFixture;

// Does not fit in 16 bits, so a wParam cut down on its way through the queue would fail the
// comparisons.
constexpr WPARAM kPostBase = 0x10000;

TEST_F(PostMessageTest, PostsFromOtherThreadsArriveOnTheWindowThreadInOrder) {
    constexpr int kThreads = 3;
    constexpr int kPerThread = 300;
    const HWND window = dlg.m_hWnd;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied, so each thread keeps its own number; only the atomic refused is shared.
        threads.emplace_back([=, &refused] {
            for (int i = 0; i < kPerThread; ++i) {
                // wParam counts the posts of one thread and lParam names the thread, which lets
                // the receiver check each sender's order.
                if (!PostMessageW(window, WM_TEST_POSTED, kPostBase + i, t)) ++refused;
            }
        });
    }
    // All threads finish before any message is pumped, so the queue has to hold all 3 * 300 = 900
    // posts.
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return dlg.Of(WM_TEST_POSTED).size() == kThreads * kPerThread; }, 5000));

    // One expected value per sender, each starting at kPostBase. Order is checked within a thread
    // only; the threads may interleave freely.
    std::vector<WPARAM> next(kThreads, kPostBase);
    for (const auto& e : dlg.Of(WM_TEST_POSTED)) {
        EXPECT_EQ(e.thread, std::this_thread::get_id());
        ASSERT_EQ(e.wParam, next[static_cast<size_t>(e.lParam)]++) << "from thread " << e.lParam;
    }
}

TEST_F(PostMessageTest, PostsAreHandledLaterNotDuringThePost) {
    EXPECT_TRUE(dlg.PostMessage(WM_TEST_POSTED, kPostBase, 1));
    EXPECT_TRUE(dlg.Of(WM_TEST_POSTED).empty());
    EXPECT_TRUE(PumpMessagesUntil([&] { return dlg.Of(WM_TEST_POSTED).size() == 1; }, 2000));
}

TEST_F(PostMessageTest, ADestroyedWindowTakesNoPostsAndQueuedOnesAreDropped) {
    const HWND window = dlg.m_hWnd;
    ASSERT_TRUE(PostMessageW(window, WM_TEST_POSTED, kPostBase, 0));
    // The post above is still queued at this point, since nothing has been pumped.
    ASSERT_TRUE(dlg.DestroyWindow());
    // Starts as TRUE so that the FALSE checked below must come from the call.
    BOOL fromThread = TRUE;
    std::thread([&] { fromThread = PostMessageW(window, WM_TEST_POSTED, kPostBase + 1, 0); }).join();
    EXPECT_FALSE(fromThread);
    EXPECT_FALSE(PostMessageW(window, WM_TEST_POSTED, kPostBase + 2, 0));
    EXPECT_FALSE(PostMessageW(nullptr, WM_TEST_POSTED, kPostBase + 3, 0));
    // Gives the queued post a chance to arrive, without which the empty list would prove nothing.
    PumpMessagesFor(100);
    EXPECT_TRUE(dlg.Of(WM_TEST_POSTED).empty());
}

TEST_F(PostMessageTest, ATimerTicksAtItsPeriodUntilKilled) {
    constexpr UINT kPeriod = 40;
    constexpr size_t kTicks = 10;
    const DWORD start = GetTickCount();
    ASSERT_EQ(dlg.SetTimer(7, kPeriod, nullptr), 7u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return dlg.Of(WM_TIMER).size() >= kTicks; }, 5000));
    const DWORD elapsed = GetTickCount() - start;
    // Ten ticks of 40 ms take 400 ms; 385 is accepted at the low end and 800 at the high end.
    EXPECT_GE(elapsed, kPeriod * kTicks - 15);
    EXPECT_LE(elapsed, kPeriod * kTicks * 2) << "ticks came late";
    for (const auto& e : dlg.Of(WM_TIMER)) EXPECT_EQ(e.wParam, 7u);

    EXPECT_TRUE(dlg.KillTimer(7));
    EXPECT_FALSE(dlg.KillTimer(7));
    // Counted after the timer is killed; four more periods, 160 ms, must then add nothing.
    const size_t ticks = dlg.Of(WM_TIMER).size();
    PumpMessagesFor(kPeriod * 4);
    EXPECT_EQ(dlg.Of(WM_TIMER).size(), ticks);
}

TEST_F(PostMessageTest, SettingATimerAgainRestartsItWithTheNewPeriod) {
    ASSERT_EQ(dlg.SetTimer(1, 10000, nullptr), 1u);
    ASSERT_EQ(dlg.SetTimer(2, 30, nullptr), 2u);
    // With the old period of 10000 ms, timer 1 could not tick within the 3000 ms wait below, so
    // three ticks prove the new period.
    ASSERT_EQ(dlg.SetTimer(1, 30, nullptr), 1u);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            size_t ones = 0, twos = 0;
            for (const auto& e : dlg.Of(WM_TIMER)) (e.wParam == 1 ? ones : twos)++;
            return ones >= 3 && twos >= 3;
        },
        3000));
    EXPECT_EQ(dlg.SetTimer(3, 30, [](HWND, UINT, UINT_PTR, DWORD) {}), 0u) << "callbacks are not supported";
}

TEST_F(PostMessageTest, TimersStopWithTheirWindow) {
    ASSERT_EQ(dlg.SetTimer(1, 10, nullptr), 1u);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !dlg.Of(WM_TIMER).empty(); }, 2000));
    ASSERT_TRUE(dlg.DestroyWindow());
    // Taken after DestroyWindow, so it already includes WM_DESTROY, which must stay the last
    // event.
    const size_t count = dlg.events.size();
    PumpMessagesFor(100);
    EXPECT_EQ(dlg.events.size(), count);
    EXPECT_EQ(dlg.events.back().message, static_cast<UINT>(WM_DESTROY));
}

TEST_F(PostMessageTest, AHandlerMayDestroyItsWindowWhileMoreMessagesWait) {
    dlg.onEvent = [this](const CTestDlg::Event& e) {
        // The first post destroys the window from within its own handler; the other four must be
        // dropped, not delivered.
        if (e.message == WM_TEST_POSTED) dlg.DestroyWindow();
    };
    for (WPARAM i = 0; i < 5; ++i) ASSERT_TRUE(dlg.PostMessage(WM_TEST_POSTED, kPostBase + i, 0));
    PumpMessagesFor(100);
    EXPECT_EQ(dlg.Of(WM_TEST_POSTED).size(), 1u);
    EXPECT_EQ(dlg.Of(WM_DESTROY).size(), 1u);
}

}  // namespace
