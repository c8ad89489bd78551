// Writes that never wait, and the debug lines written through them: one
// whole UTF-8 line per call on standard error, never mixed, never waited
// for; a reader that went away never raises SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "sys/system.h"

namespace lagwell {

namespace {

// Points standard error at another file for as long as it lives.
class StderrRedirect {
public:
    explicit StderrRedirect(int fd) {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
    }
    ~StderrRedirect() { Restore(); }
    StderrRedirect(const StderrRedirect&) = delete;
    StderrRedirect& operator=(const StderrRedirect&) = delete;

    void Restore() {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }

private:
    int m_saved = -1;
};

// Standard error into a temporary file; Finish gives what was written.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()), m_redirect(fileno(m_file)) {}
    ~StderrCapture() { std::fclose(m_file); }

    std::string Finish() {
        m_redirect.Restore();
        std::string text;
        std::rewind(m_file);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0) text.append(chunk, n);
        return text;
    }

private:
    std::FILE* m_file;
    StderrRedirect m_redirect;
};

TEST(DebugLine, OneUtf8LinePerCallLeavingErrnoAlone) {
    System system;
    StderrCapture capture;
    errno = ECONNREFUSED;
    system.DebugLine("Relay started \xC3\xBC");
    const int errnoAfter = errno;
    system.DebugLine("already ends\n");
    system.DebugLine("");
    EXPECT_EQ(capture.Finish(), "Relay started \xC3\xBC\nalready ends\n\n");
    EXPECT_EQ(errnoAfter, ECONNREFUSED) << "a debug line does not change the error being reported";
    EXPECT_EQ(system.DroppedDebugLines(), 0u);
}

TEST(DebugLine, LinesOfTwoThreadsDoNotMix) {
    constexpr int kLines = 300;
    const std::string lineA(300, 'a');
    const std::string lineB(300, 'b');
    System system;
    std::string text;
    {
        StderrCapture capture;
        std::thread a([&] {
            for (int i = 0; i < kLines; ++i) system.DebugLine(lineA);
        });
        std::thread b([&] {
            for (int i = 0; i < kLines; ++i) system.DebugLine(lineB);
        });
        a.join();
        b.join();
        text = capture.Finish();
    }
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line == lineA || line == lineB) << line;
        ++count;
    }
    EXPECT_EQ(count, 2 * kLines);
    EXPECT_EQ(system.DroppedDebugLines(), 0u);
}

// Fills the pipe's buffer through its write end, which is left blocking.
void FillPipe(int writeEnd) {
    const int flags = ::fcntl(writeEnd, F_GETFL);
    ::fcntl(writeEnd, F_SETFL, flags | O_NONBLOCK);
    const std::string chunk(4096, 'f');
    while (::write(writeEnd, chunk.data(), chunk.size()) > 0) {
    }
    const std::string byte(1, 'f');
    while (::write(writeEnd, byte.data(), 1) > 0) {
    }
    ::fcntl(writeEnd, F_SETFL, flags);
}

// Reads what the pipe holds now, at most limit bytes.
std::string Drain(int readEnd, std::size_t limit = SIZE_MAX) {
    const int flags = ::fcntl(readEnd, F_GETFL);
    ::fcntl(readEnd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while (text.size() < limit && (n = ::read(readEnd, chunk, std::min(sizeof chunk, limit - text.size()))) > 0)
        text.append(chunk, static_cast<size_t>(n));
    ::fcntl(readEnd, F_SETFL, flags);
    return text;
}

// Standard error is a pipe that nobody reads and that is full: a worker's
// debug line must not hold the worker up. Its line is dropped and counted.
TEST(DebugLine, FullPipeNobodyReadsNeitherBlocksNorMixes) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    FillPipe(pipeEnds[1]);
    System system;
    StderrRedirect redirect(pipeEnds[1]);
    const int stderrFlags = ::fcntl(STDERR_FILENO, F_GETFL);

    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread writer([&] {
        for (int i = 0; i < 3; ++i) system.DebugLine("lost while the pipe is full");
        const std::lock_guard<std::mutex> lock(mutex);
        returned = true;
        changed.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime = changed.wait_for(lock, std::chrono::seconds(2), [&] { return returned; });
    }
    // A writer stuck in write() is freed by reading the pipe, so the test
    // ends either way.
    std::string text = Drain(pipeEnds[0]);
    writer.join();
    EXPECT_TRUE(inTime) << "DebugLine waited for the reader";
    EXPECT_EQ(system.DroppedDebugLines(), 3u);
    EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFL), stderrFlags) << "the shared file's flags are left as they were";

    // With room again, lines go out whole; nothing of the dropped ones does.
    text += Drain(pipeEnds[0]);
    system.DebugLine("written again");
    text += Drain(pipeEnds[0]);
    redirect.Restore();
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_TRUE(text.ends_with("fwritten again\n")) << "the line follows the bytes that filled the pipe";
    EXPECT_EQ(system.DroppedDebugLines(), 3u);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// Standard error is a pipe whose reader is gone (the terminal closed): a
// write would raise SIGPIPE and end the program, here the test program.
TEST(DebugLine, PipeWithoutReaderDropsTheLine) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    System system;
    {
        StderrRedirect redirect(pipeEnds[1]);
        errno = 0;
        system.DebugLine("nobody reads this");
        EXPECT_EQ(errno, 0);
    }
    EXPECT_EQ(system.DroppedDebugLines(), 1u);
    ::close(pipeEnds[1]);
}

// The outcome of each kind of descriptor, and what reaches it: the whole
// text, or nothing.
TEST(WriteWithoutWaiting, WholeTextOrNothingWithoutWaiting) {
    const std::string report(System::kMaxWholeWrite, 'r');
    const std::string tooLong(System::kMaxWholeWrite + 1, 'l');
    struct Case {
        const char* name;
        bool fill;
        bool closeReader;
        const std::string* text;
        System::WriteOutcome outcome;
    };
    const Case cases[] = {
        {"Room", false, false, &report, System::WriteOutcome::kWritten},
        {"FullPipe", true, false, &report, System::WriteOutcome::kNoRoom},
        {"TooLongForOneWrite", false, false, &tooLong, System::WriteOutcome::kNoRoom},
        {"ReaderGone", false, true, &report, System::WriteOutcome::kClosed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeEnds[2];
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        if (c.fill) FillPipe(pipeEnds[1]);
        if (c.closeReader) ::close(pipeEnds[0]);
        System system;
        errno = ENOSPC;

        EXPECT_EQ(system.WriteWithoutWaiting(pipeEnds[1], *c.text), c.outcome);

        EXPECT_EQ(errno, ENOSPC);
        if (!c.closeReader) {
            // What follows the bytes that filled the pipe.
            std::string got = Drain(pipeEnds[0]);
            got.erase(0, got.find_first_not_of('f'));
            EXPECT_EQ(got, c.outcome == System::WriteOutcome::kWritten ? *c.text : std::string()) << "nothing in part";
            ::close(pipeEnds[0]);
        }
        ::close(pipeEnds[1]);
    }
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    System system;
    EXPECT_EQ(system.WriteWithoutWaiting(pipeEnds[1], "x"), System::WriteOutcome::kClosed) << "a closed descriptor";
    EXPECT_EQ(system.WriteWithoutWaiting(-1, "x"), System::WriteOutcome::kClosed) << "no descriptor";
}

// A regular file takes any text whole, however long: a report with a long
// list of chosen slots is kept when standard output is a file.
TEST(WriteWithoutWaiting, RegularFileTakesAnyTextWhole) {
    char path[] = "/tmp/lagwell-write-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::unlink(path);
    const std::string longText(4 * System::kMaxWholeWrite + 3, 'w');
    System system;
    EXPECT_EQ(system.WriteWithoutWaiting(fd, longText), System::WriteOutcome::kWritten);
    EXPECT_EQ(::lseek(fd, 0, SEEK_END), static_cast<off_t>(longText.size()));
    ::close(fd);
}

// A text written on in pieces: what the pipe takes now goes out, the rest
// when the reader has made room; a debug line for standard error, here the
// same pipe (2>&1), is dropped and counted rather than land inside it; a
// reader gone ends it.
TEST(WriteOnWithoutWaiting, GoesOnWhereItStoppedWithNoLineInside) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    FillPipe(pipeEnds[1]);
    std::string got = Drain(pipeEnds[0], System::kMaxWholeWrite);
    const std::string text(3 * System::kMaxWholeWrite / 2, 't');
    System system;
    StderrRedirect redirect(pipeEnds[1]);
    std::size_t written = 0;

    EXPECT_EQ(system.WriteOnWithoutWaiting(pipeEnds[1], text, written), System::WriteOutcome::kNoRoom);
    EXPECT_EQ(written, System::kMaxWholeWrite);
    got += Drain(pipeEnds[0]);
    system.DebugLine("inside the text");
    EXPECT_EQ(system.DroppedDebugLines(), 1u);
    EXPECT_EQ(system.WriteOnWithoutWaiting(pipeEnds[1], text, written), System::WriteOutcome::kWritten);
    EXPECT_EQ(written, text.size());
    system.DebugLine("after the text");
    got += Drain(pipeEnds[0]);
    got.erase(0, got.find_first_not_of('f'));
    EXPECT_EQ(got, text + "after the text\n");

    ::close(pipeEnds[0]);
    written = 0;
    EXPECT_EQ(system.WriteOnWithoutWaiting(pipeEnds[1], text, written), System::WriteOutcome::kClosed);
    redirect.Restore();
    ::close(pipeEnds[1]);
}

// A socket shut for writing polls writable and refuses the write with EPIPE,
// raising SIGPIPE: the signal would end this program; it is taken back and
// the thread's signal mask left as it was.
TEST(WriteWithoutWaiting, BrokenWriteRaisesNoSigpipe) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ASSERT_EQ(::shutdown(ends[0], SHUT_WR), 0);
    sigset_t maskBefore;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore), 0);
    System system;

    EXPECT_EQ(system.WriteWithoutWaiting(ends[0], "report\n"), System::WriteOutcome::kClosed);

    sigset_t maskAfter;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter), 0);
    EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "SIGPIPE is left pending";
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace

}  // namespace lagwell
