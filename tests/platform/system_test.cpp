/*
 * Tests the Windows-style system calls on Linux: tick count, sleep, debug output, text conversion
 * and thread priority. Elapsed times go through TicksBetween, which stays right when the 32-bit
 * tick wraps. State that outlives a call is put back after use: the tick offset by the TickCount
 * fixture, standard error by StderrCapture, the thread's locale by InLocale, and the signal action
 * by its own test. The priority test changes a worker thread, so the test thread keeps its nice
 * value.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Unsigned subtraction wraps along with the tick: from 0xFFFFFF9B to 200 is 101 + 200 = 301 ms.
// The sign is right as long as the two ticks are less than 2^31 ms apart.
int32_t TicksBetween(DWORD earlier, DWORD later) { return static_cast<int32_t>(later - earlier); }

class TickCount : public ::testing::Test {
protected:
    // The offset outlives the test, so it is cleared even when an ASSERT ends the test early.
    void TearDown() override { SetTickCountOffset(0); }
};

TEST_F(TickCount, NeverGoesBack) {
    DWORD previous = GetTickCount();
    for (int i = 0; i < 100000; ++i) {
        const DWORD now = GetTickCount();
        ASSERT_GE(TicksBetween(previous, now), 0);
        previous = now;
    }
}

TEST_F(TickCount, SignedDifferenceSurvivesTheWrap) {
    SetTickCountOffset(0);
    // Puts the tick at about 0xFFFFFF9B, 101 ms before it wraps to 0, so the 300 ms sleep below
    // crosses the wrap. The offset has to be 0 first, or GetTickCount would already include an old
    // one.
    const DWORD offset = 0xFFFFFFFFu - GetTickCount() - 100;
    SetTickCountOffset(offset);
    EXPECT_EQ(GetTickCountOffset(), offset);

    const DWORD before = GetTickCount();
    ASSERT_GT(before, 0xFFFFFF00u) << "the wrap is less than 256 ms ahead";
    Sleep(300);
    const DWORD after = GetTickCount();

    EXPECT_LT(after, before) << "the 32-bit tick wrapped";
    EXPECT_GE(TicksBetween(before, after), 300);
    EXPECT_LT(TicksBetween(before, after), 2000);
}

TEST(SleepTest, SleepsForTheTimeAsked) {
    const DWORD start = GetTickCount();
    Sleep(20);
    const int32_t elapsed = TicksBetween(start, GetTickCount());
    EXPECT_GE(elapsed, 20);
    EXPECT_LT(elapsed, 20 + 500);
}

void IgnoreSignal(int) {}

// A handled signal interrupts nanosleep; the sleep must still last.
TEST(SleepTest, HandledSignalDoesNotCutItShort) {
    struct sigaction action {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: nanosleep sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    // Taken here because pthread_self() inside the lambda would name the interrupter thread.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        // Up to five signals, about 10 ms apart, are meant to land early in the 120 ms sleep.
        for (int i = 0; i < 5 && !done.load(); ++i) {
            Sleep(10);
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    errno = 0;
    const DWORD start = GetTickCount();
    Sleep(120);
    const int32_t elapsed = TicksBetween(start, GetTickCount());
    done = true;
    // Join before restoring the old action: a late SIGUSR1 that met the default action would end
    // the process.
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(elapsed, 120);
    EXPECT_EQ(errno, 0) << "Sleep leaves errno alone";
}

// Redirects standard error into a temporary file for as long as it lives.
class StderrCapture {
public:
    StderrCapture() {
        m_file = std::tmpfile();
        // Sends out text buffered earlier before the descriptor is switched, so it does not land
        // in the capture.
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() {
        Restore();
        std::fclose(m_file);
    }
    std::string Finish() {
        // Standard error is put back first, so nothing is added while the file is read. The two
        // descriptors share one file position, which the writes left at the end, hence the rewind.
        Restore();
        std::string text;
        std::rewind(m_file);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0) {
            text.append(chunk, n);
        }
        return text;
    }

private:
    void Restore() {
        // Setting m_saved to -1 makes a second call harmless: Finish restores, and the destructor
        // later calls this again.
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

TEST(OutputDebugString, OneUtf8LinePerCall) {
    StderrCapture capture;
    errno = ECONNREFUSED;
    OutputDebugStringW(L"Relay started \u00fc");
    // Saved at once, before the calls that follow can change errno.
    const int errnoAfter = errno;
    OutputDebugStringW(L"already ends\n");
    OutputDebugStringW(L"");
    OutputDebugStringW(nullptr);
    // A newline is added only where the text lacks one, so the second call gives no blank line,
    // while the empty and the null text give one each.
    EXPECT_EQ(capture.Finish(), "Relay started \xC3\xBC\nalready ends\n\n\n");
    EXPECT_EQ(errnoAfter, ECONNREFUSED) << "a trace does not change the error being reported";
}

TEST(OutputDebugString, LinesOfTwoThreadsDoNotMix) {
    constexpr int kLines = 300;
    const std::wstring lineA(300, L'a');
    const std::wstring lineB(300, L'b');
    std::string text;
    {
        StderrCapture capture;
        std::thread a([&] {
            for (int i = 0; i < kLines; ++i) OutputDebugStringW(lineA.c_str());
        });
        std::thread b([&] {
            for (int i = 0; i < kLines; ++i) OutputDebugStringW(lineB.c_str());
        });
        a.join();
        b.join();
        text = capture.Finish();
    }
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // Each line must be 300 equal letters; a single letter from the other thread, or a split
        // line, fails.
        ASSERT_TRUE(line == std::string(300, 'a') || line == std::string(300, 'b')) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * kLines);
}

// Runs the body with the calling thread in the named locale.
template <typename Body>
void InLocale(const char* name, Body body) {
    locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    // The skip returns before body runs, so a system without this locale checks nothing here.
    if (locale == nullptr) {
        GTEST_SKIP() << "no locale " << name;
    }
    const locale_t previous = uselocale(locale);
    body();
    // The old locale goes back in before freelocale, since a locale still in use must not be
    // freed.
    uselocale(previous);
    freelocale(locale);
}

TEST(WideCharToMultiByteTest, CLocalePassesAsciiAndMarksTheRest) {
    InLocale("C", [] {
        EXPECT_EQ(WideCharToMultiByte(CString(L"Delay 100 ms\r\n")), "Delay 100 ms\r\n");
        // Each character outside ASCII turns into a single question mark, however many bytes it
        // would take in UTF-8.
        EXPECT_EQ(WideCharToMultiByte(CString(L"caf\u00e9 \u65e5!")), "caf? ?!");
        EXPECT_EQ(WideCharToMultiByte(CString()), "");
    });
}

TEST(WideCharToMultiByteTest, Utf8LocaleConvertsEverything) {
    InLocale("C.UTF-8",
             [] { EXPECT_EQ(WideCharToMultiByte(CString(L"caf\u00e9 \u65e5")), "caf\xC3\xA9 \xE6\x97\xA5"); });
}

// The priority belongs to the calling thread only, and failure is reported,
// never fatal.
TEST(ThreadPriority, AppliesToTheCallingThread) {
    // The checks below compare with a nice value of 0, so they hold only if the thread starts
    // there. On Linux the value belongs to the thread, hence gettid().
    if (getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())) != 0) {
        GTEST_SKIP() << "the tests run under a changed nice value";
    }
    std::thread worker([] {
        const BOOL raised = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
        // Raising the priority may need a privilege, so a refusal is accepted; only a reported
        // success has to show a negative nice value.
        if (raised) {
            EXPECT_LT(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 0);
        }
        EXPECT_EQ(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL), TRUE);
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 0);
    });
    worker.join();
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), 0) << "the test thread is untouched";
    int other = 0;
    EXPECT_EQ(SetThreadPriority(&other, THREAD_PRIORITY_NORMAL), FALSE) << "not a thread handle";
}

}  // namespace
