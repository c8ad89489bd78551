// The system seam: every call the relay engine makes to the operating system
// goes through one System object, so that a test can replace one call (a
// send that fails, a clock just before its wrap) and keep the rest real.
//
// Failures follow POSIX: a call returns -1 and leaves the error number in
// errno, which the caller reads once, right after the call. Every function
// may be called from any thread; a socket is read by one thread at a time and
// sent on by one thread at a time (the two may be different threads).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lagwell {

// Milliseconds of a monotonic clock, cut to 32 bits. Two ticks are compared
// by their difference taken as a signed 32-bit number, so the wrap does no
// harm.
using Tick = std::uint32_t;
inline std::int32_t TickDiff(Tick later, Tick earlier) { return static_cast<std::int32_t>(later - earlier); }

class System {
public:
    virtual ~System() = default;

    // A new IPv4 UDP socket, close-on-exec; -1 on failure.
    virtual int OpenUdpSocket();
    // Binds exclusively (no address reuse): a port another socket holds
    // fails with EADDRINUSE, so no second relay can take its datagrams.
    virtual int Bind(int fd, const sockaddr_in& address);
    // length is passed on as given: the capture connects with the length of
    // its whole address buffer.
    virtual int Connect(int fd, const sockaddr* address, socklen_t length);
    // The address and port the socket sends from (getsockname): once
    // connected, the address of the interface that leads to the peer, even
    // for a socket bound to 0.0.0.0 (the packet capture's ends).
    virtual int LocalAddress(int fd, sockaddr_in& address);
    // Makes the socket non-blocking.
    virtual int SetNonBlocking(int fd);
    // shutdown(SHUT_RDWR), then close.
    virtual void Close(int fd);

    // Reads one datagram of at most length bytes with the sender's address
    // (up to *addressLength bytes; *addressLength becomes the address's
    // length): its size (0 for an empty one), or -1. A longer datagram is
    // refused with EMSGSIZE, and is gone; it is never delivered cut short.
    virtual int ReceiveFrom(int fd, void* buffer, int length, sockaddr* address, socklen_t* addressLength);

    // One datagram of a batch: where it is read into or sent from, and what
    // the read gave.
    struct Datagram {
        void* buffer = nullptr;
        int capacity = 0;  // read: room in buffer
        // read: its size (0 for an empty one), or -1 for one longer than
        // capacity, refused and gone (never delivered cut short); send: the
        // bytes to send.
        int length = 0;
        sockaddr_in from{};  // read: the sender, when fromLength says it is one
        socklen_t fromLength = 0;
    };
    // Reads up to count datagrams that wait on fd, in order, and never
    // waits (recvmmsg): how many it read, 0 when none waits, -1 on failure
    // (a pending socket error, as ECONNREFUSED, is one).
    virtual int ReceiveBatch(int fd, Datagram* datagrams, int count);
    // Sends count datagrams on fd in order (sendmmsg): how many went, all of
    // them but on a failure, which leaves its errno, and then fewer (0 when
    // the first failed). Never raises SIGPIPE.
    virtual int SendBatch(int fd, const Datagram* datagrams, int count);
    // The most a batch call takes at once (a longer batch is several calls).
    static constexpr int kMaxBatch = 64;

    // Asks for socket buffers of bytes each way (SO_RCVBUF and SO_SNDBUF);
    // the kernel grants at most its limit (net.core.rmem_max, wmem_max).
    virtual int SetSocketBuffers(int fd, int bytes);
    // What the kernel granted, as it reports it (twice the bytes it was
    // asked for, its bookkeeping included).
    virtual int SocketBuffers(int fd, int& receiveBytes, int& sendBytes);

    // A wake-up event: a counter another thread signals and one thread waits
    // on. Open gives its descriptor, close-on-exec, or -1. Signal never
    // blocks and leaves errno alone; -1 is no event and is ignored.
    virtual int OpenEvent();
    virtual void SignalEvent(int event);
    virtual void CloseEvent(int event);
    // Waits until the socket has a datagram (or a pending error), the event
    // was signalled, or NowUs() reaches deadlineUs, whichever comes first,
    // and never ends for the time before then; a signal the event got is
    // taken, several as one. deadlineUs < 0: no deadline, it waits until
    // woken. 1 woken, 0 the deadline reached or interrupted by a handled
    // signal, -1 on failure (EBADF for a socket or event that is not open).
    // event -1: the socket and the time only; socket -1: the event and the
    // time only.
    virtual int WaitForWorkUntil(int socket, int event, std::int64_t deadlineUs);

    // Writes all of length bytes to a file, waiting as a file's writes do
    // (so never on a worker), partial writes and EINTR retried: 0, or -1
    // with errno (ENOSPC, EIO, EFBIG, ...).
    virtual int WriteFile(int fd, const void* data, std::size_t length);

    // Now on the tick clock: CLOCK_MONOTONIC in ms, cut to 32 bits, plus the
    // tick offset.
    virtual Tick Now();
    // CLOCK_MONOTONIC in microseconds: 64 bits, so no wrap in practice, and
    // no tick offset.
    virtual std::int64_t NowUs();

    // Writes text to fd in one write, whole, or not at all, and never waits
    // for room: kNoRoom when fd cannot take it at once (a full pipe nobody
    // reads), kClosed when fd has no reader any more (a pipe or socket whose
    // other end is gone) or is not open. Text longer than kMaxWholeWrite is
    // never written but to a regular file, as a pipe could take it in part. Never raises SIGPIPE;
    // leaves errno alone.
    enum class WriteOutcome { kWritten, kNoRoom, kClosed };
    static constexpr std::size_t kMaxWholeWrite = PIPE_BUF;
    virtual WriteOutcome WriteWithoutWaiting(int fd, const std::string& text);
    // Writes text to fd from its byte written on, as much as fd takes at
    // once, and never waits; written grows by what went out. kWritten: the
    // whole text is out; kNoRoom: fd has no room for the rest now (a later
    // call goes on with it); kClosed as WriteWithoutWaiting. A pipe takes it
    // in pieces of at most kMaxWholeWrite bytes, each after a poll that found
    // room (so no piece waits, nor goes out in part); a regular file at once.
    // While a text is out in part on a file, WriteWithoutWaiting finds no
    // room on that file (a debug line on a standard error that is the same
    // pipe), so that nothing lands inside the text: one such text at a time
    // in the process, and GiveUpWriting ends it for one never finished.
    // Leaves errno alone.
    virtual WriteOutcome WriteOnWithoutWaiting(int fd, const std::string& text, std::size_t& written);
    virtual void GiveUpWriting();

    // Files read whole before a run (a schedule). OpenToRead opens path to
    // read, close-on-exec, without waiting (a FIFO without a writer opens at
    // once) and without taking a terminal as the controlling one; -1 on
    // failure. FileKindOf tells what fd is open on (0, or -1). ReadFile is
    // read(2), a signal's interruption read again; CloseFile is close(2)
    // alone.
    enum class FileKind { kRegular, kFolder, kFifo, kDevice, kSocket, kOther };
    virtual int OpenToRead(const std::string& path);
    virtual int FileKindOf(int fd, FileKind& kind);
    virtual long ReadFile(int fd, void* buffer, std::size_t length);
    virtual void CloseFile(int fd);

    // One line on standard error, through WriteWithoutWaiting: a line that
    // cannot be written at once is dropped and counted. Leaves errno alone.
    virtual void DebugLine(const std::string& line);
    std::uint64_t DroppedDebugLines() const { return m_droppedDebugLines.load(); }

    // Added to every tick; tests set it to bring the wrap within seconds.
    void SetTickOffset(Tick offset) { m_tickOffset.store(offset); }

protected:
    void CountDroppedDebugLine() { m_droppedDebugLines.fetch_add(1); }

private:
    std::atomic<Tick> m_tickOffset{0};
    std::atomic<std::uint64_t> m_droppedDebugLines{0};
};

// True for the errors after which a connected socket will not deliver
// again: reset, refused (a closed peer port on Linux), not connected, timed
// out.
bool IsConnectionLostError(int error);

}  // namespace lagwell
