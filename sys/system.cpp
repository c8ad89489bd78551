// The real System: POSIX sockets, CLOCK_MONOTONIC, nanosleep, and writes
// to standard output and standard error that never wait.
#include "sys/system.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "sys/file_replacement.h"
#include "sys/mutex.h"
#include "sys/text_cut.h"

namespace lagwell {

namespace {

// Keeps the writes without waiting of all threads apart (a debug line and a
// report may share a pipe): each is one poll and one write under this lock,
// or for a text written on, its pieces of one call.
Mutex g_writeMutex;

// The file a text is out in part on (WriteOnWithoutWaiting), by the device
// and inode fstat gives: for a pipe, the pipe itself, whichever descriptor
// of the process holds it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> g_unfinished GUARDED_BY(g_writeMutex);

FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// One datagram through recvmsg. A datagram longer than the buffer is
// consumed by the call either way; it is refused with EMSGSIZE rather than
// handed over cut short.
int ReceiveDatagram(int fd, msghdr& header) {
    ssize_t n;
    do {
        n = ::recvmsg(fd, &header, 0);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && (header.msg_flags & MSG_TRUNC) != 0) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

// A line of at most kMaxWholeWrite bytes, ending in one "\n", so that a
// write to a pipe is atomic and never partial. A longer line is cut on a
// character boundary.
std::string BoundedLine(const std::string& text) {
    constexpr size_t kMaxText = System::kMaxWholeWrite - 1;
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.size() > kMaxText) {
        line.resize(Utf8CutAt(line, kMaxText));
    }
    line += '\n';
    return line;
}

// One write with SIGPIPE held off on this thread: a reader that went away
// gives EPIPE, and the signal the write raised is taken back unless one was
// already pending for another reason.
ssize_t WriteHoldingOffSigpipe(int fd, const char* bytes, std::size_t count) {
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &sigpipe, &previousMask);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t n;
    do {
        n = ::write(fd, bytes, count);
    } while (n < 0 && errno == EINTR);
    const int writeError = errno;

    if (n < 0 && writeError == EPIPE && !wasPending) {
        const timespec noWait{0, 0};
        while (::sigtimedwait(&sigpipe, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = writeError;
    return n;
}

// One zero-timeout poll for room: 1 room, 0 none, -1 the reader is gone or
// the descriptor is not open (POLLERR on a pipe: its reader is gone).
int RoomToWrite(int fd) {
    pollfd watched{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&watched, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return -1;
    return ready > 0 && (watched.revents & POLLOUT) != 0 ? 1 : 0;
}

}  // namespace

bool IsConnectionLostError(int error) {
    return error == ECONNRESET || error == ECONNREFUSED || error == ENOTCONN || error == ETIMEDOUT;
}

int System::OpenUdpSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP); }

int System::Bind(int fd, const sockaddr_in& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

int System::Connect(int fd, const sockaddr* address, socklen_t length) { return ::connect(fd, address, length); }

int System::LocalAddress(int fd, sockaddr_in& address) {
    socklen_t length = sizeof(address);
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
}

int System::SetNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return -1;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0 ? -1 : 0;
}

void System::Close(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

int System::ReceiveFrom(int fd, void* buffer, int length, sockaddr* address, socklen_t* addressLength) {
    if (length < 0 || (address != nullptr && addressLength == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    iovec part{buffer, static_cast<size_t>(length)};
    msghdr header{};
    header.msg_name = address;
    header.msg_namelen = address != nullptr ? *addressLength : 0;
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    const int n = ReceiveDatagram(fd, header);
    if (n >= 0 && address != nullptr) *addressLength = header.msg_namelen;
    return n;
}

// MSG_DONTWAIT: the socket may be a blocking one. A datagram longer than
// its buffer is consumed all the same and marked refused.
int System::ReceiveBatch(int fd, Datagram* datagrams, int count) {
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    count = std::min(count, kMaxBatch);
    iovec parts[kMaxBatch];
    mmsghdr headers[kMaxBatch];
    for (int i = 0; i < count; ++i) {
        parts[i] = iovec{datagrams[i].buffer, static_cast<size_t>(std::max(datagrams[i].capacity, 0))};
        headers[i] = mmsghdr{};
        headers[i].msg_hdr.msg_name = &datagrams[i].from;
        headers[i].msg_hdr.msg_namelen = sizeof(datagrams[i].from);
        headers[i].msg_hdr.msg_iov = &parts[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    int n;
    do {
        n = ::recvmmsg(fd, headers, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    for (int i = 0; i < n; ++i) {
        const bool tooLong = (headers[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        datagrams[i].length = tooLong ? -1 : static_cast<int>(headers[i].msg_len);
        datagrams[i].fromLength = headers[i].msg_hdr.msg_namelen;
    }
    return n;
}

// sendmmsg may send fewer than asked (a signal, a full buffer on a blocking
// socket); the rest goes in the next call, until one fails.
int System::SendBatch(int fd, const Datagram* datagrams, int count) {
    int sent = 0;
    while (sent < count) {
        const int part = std::min(count - sent, kMaxBatch);
        iovec parts[kMaxBatch];
        mmsghdr headers[kMaxBatch];
        for (int i = 0; i < part; ++i) {
            const Datagram& datagram = datagrams[sent + i];
            if (datagram.length < 0) {
                errno = EINVAL;
                return sent;
            }
            parts[i] = iovec{datagram.buffer, static_cast<size_t>(datagram.length)};
            headers[i] = mmsghdr{};
            headers[i].msg_hdr.msg_iov = &parts[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        int n;
        do {
            n = ::sendmmsg(fd, headers, static_cast<unsigned>(part), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return sent;
        }
        sent += n;
    }
    return sent;
}

Tick System::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<Tick>(ms) + m_tickOffset.load();
}

std::int64_t System::NowUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

int System::SetSocketBuffers(int fd, int bytes) {
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) < 0) return -1;
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes));
}

int System::SocketBuffers(int fd, int& receiveBytes, int& sendBytes) {
    socklen_t length = sizeof(receiveBytes);
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, &length) < 0) return -1;
    length = sizeof(sendBytes);
    return ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, &length);
}

// Non-blocking: a signal adds to the counter and never waits, even when the
// counter is full (then the waiter wakes anyway).
int System::OpenEvent() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void System::SignalEvent(int event) {
    if (event < 0) return;
    const int savedErrno = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event, &one, sizeof(one));
    errno = savedErrno;
}

void System::CloseEvent(int event) {
    if (event >= 0) ::close(event);
}

// One ppoll on both, its timeout the time left to the deadline in
// nanoseconds. NowUs() reads at most 999 ns behind the clock, so a timeout
// counted from it ends at the deadline or later; should one still end before
// NowUs() reaches the deadline, the rest is waited again. A deadline already
// past still looks once, so work that is there wins over the time.
int System::WaitForWorkUntil(int socket, int event, std::int64_t deadlineUs) {
    pollfd watched[2] = {{socket, POLLIN, 0}, {event, POLLIN, 0}};
    const nfds_t count = event >= 0 ? 2 : 1;
    for (;;) {
        timespec timeout{};
        const timespec* limit = nullptr;
        if (deadlineUs >= 0) {
            const std::int64_t remainingUs = std::max<std::int64_t>(deadlineUs - NowUs(), 0);
            timeout.tv_sec = static_cast<time_t>(remainingUs / 1000000);
            timeout.tv_nsec = static_cast<long>(remainingUs % 1000000) * 1000L;
            limit = &timeout;
        }
        const int ready = ::ppoll(watched, count, limit, nullptr);
        if (ready < 0) return errno == EINTR ? 0 : -1;
        if (ready == 0) {
            if (NowUs() >= deadlineUs) return 0;
            continue;
        }
        if (((watched[0].revents | watched[1].revents) & POLLNVAL) != 0) {
            errno = EBADF;
            return -1;
        }
        if (event >= 0 && (watched[1].revents & POLLIN) != 0) {
            const int savedErrno = errno;
            std::uint64_t signals = 0;
            [[maybe_unused]] const ssize_t taken = ::read(event, &signals, sizeof(signals));
            errno = savedErrno;
        }
        return 1;
    }
}

int System::WriteFile(int fd, const void* data, std::size_t length) {
    return WriteAll(fd, std::string_view(static_cast<const char*>(data), length)) ? 0 : -1;
}

// The descriptor may be a pipe nobody reads; no caller may wait for it. The
// text goes out only when the descriptor takes it at once, whole, in one
// write: a pipe that polls writable has room for kMaxWholeWrite bytes, and a
// write of at most that much to a pipe is never partial. Another process
// writing to the same pipe between the poll and the write could still fill
// it; the lock only keeps this process's threads apart. A descriptor that is
// no pipe (a terminal, a socket) could take part of the text: that counts as
// not written.
System::WriteOutcome System::WriteWithoutWaiting(int fd, const std::string& text) {
    const int savedErrno = errno;
    if (fd < 0) return WriteOutcome::kClosed;
    WriteOutcome outcome = WriteOutcome::kNoRoom;
    // A regular file takes any write whole (but for a full disk); a pipe,
    // only up to kMaxWholeWrite.
    struct stat target {};
    const bool known = ::fstat(fd, &target) == 0;
    const bool regularFile = known && S_ISREG(target.st_mode);
    if (text.size() <= kMaxWholeWrite || regularFile) {
        MutexLock lock(g_writeMutex);
        const bool insideUnfinished = known && g_unfinished == IdentityOf(target);
        const int room = insideUnfinished ? 0 : RoomToWrite(fd);
        if (room < 0) {
            outcome = WriteOutcome::kClosed;
        } else if (room > 0) {
            const ssize_t n = WriteHoldingOffSigpipe(fd, text.data(), text.size());
            if (n == static_cast<ssize_t>(text.size())) {
                outcome = WriteOutcome::kWritten;
            } else if (n < 0 && (errno == EPIPE || errno == EBADF)) {
                outcome = WriteOutcome::kClosed;
            }
        }
    }
    errno = savedErrno;
    return outcome;
}

// Each piece as WriteWithoutWaiting writes a whole text: after a poll that
// found room, at most kMaxWholeWrite bytes to a pipe. A terminal or a socket
// may take a piece in part; what it took is written.
System::WriteOutcome System::WriteOnWithoutWaiting(int fd, const std::string& text, std::size_t& written) {
    const int savedErrno = errno;
    struct stat target {};
    if (fd < 0 || ::fstat(fd, &target) != 0) {
        errno = savedErrno;
        return WriteOutcome::kClosed;
    }
    const bool regularFile = S_ISREG(target.st_mode);
    MutexLock lock(g_writeMutex);
    WriteOutcome outcome = WriteOutcome::kNoRoom;
    while (written < text.size()) {
        const int room = RoomToWrite(fd);
        if (room < 0) outcome = WriteOutcome::kClosed;
        if (room <= 0) break;
        const std::size_t rest = text.size() - written;
        const ssize_t n =
            WriteHoldingOffSigpipe(fd, text.data() + written, regularFile ? rest : std::min(rest, kMaxWholeWrite));
        if (n < 0 && (errno == EPIPE || errno == EBADF)) outcome = WriteOutcome::kClosed;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written >= text.size()) outcome = WriteOutcome::kWritten;
    if (outcome == WriteOutcome::kNoRoom && written > 0) {
        g_unfinished = IdentityOf(target);
    } else {
        g_unfinished.reset();
    }
    errno = savedErrno;
    return outcome;
}

void System::GiveUpWriting() {
    MutexLock lock(g_writeMutex);
    g_unfinished.reset();
}

void System::DebugLine(const std::string& text) {
    if (WriteWithoutWaiting(STDERR_FILENO, BoundedLine(text)) != WriteOutcome::kWritten) CountDroppedDebugLine();
}

}  // namespace lagwell
