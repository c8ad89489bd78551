// The sockets of the system seam on real UDP sockets on 127.0.0.1: whole
// datagrams only, the sender's address, readiness without waiting, the
// errors that end a connection, and no SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "support/sleep_ms.h"
#include "support/udp_endpoint.h"
#include "sys/system.h"

namespace lagwell {

namespace {

using testsupport::Bytes;
using testsupport::Loopback;
using testsupport::Payload;
using testsupport::PortOf;
using testsupport::UdpEndpoint;

constexpr int kBufferSize = 1535;  // what the relay offers every read

// Waits, by the tick, until the socket is readable; false after a second.
bool BecomesReadable(System& system, int fd) {
    const Tick start = system.Now();
    while (TickDiff(system.Now(), start) < 1000) {
        if (system.Readable(fd) == 1) return true;
        SleepMs(1);
    }
    return false;
}

class SeamSocket : public ::testing::Test {
protected:
    System system;
    UdpEndpoint sender;
    UdpEndpoint receiver;
};

TEST_F(SeamSocket, NewSocketIsUdpAndCloseOnExec) {
    const int fd = system.OpenUdpSocket();
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int value = 0;
    socklen_t length = sizeof value;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length), 0);
    EXPECT_EQ(value, SOCK_DGRAM);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length), 0);
    EXPECT_EQ(value, AF_INET);
    system.Close(fd);
}

// A bound port is this socket's alone: no address reuse, so another socket,
// even one asking for reuse, cannot bind it and take its datagrams.
TEST_F(SeamSocket, BindIsExclusiveAndNonBlockingTakesEffect) {
    const int fd = system.OpenUdpSocket();
    ASSERT_EQ(system.Bind(fd, Loopback(0)), 0);
    EXPECT_NE(PortOf(fd), 0);
    int reuse = 1;
    socklen_t length = sizeof reuse;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &length), 0);
    EXPECT_EQ(reuse, 0);

    const int second = system.OpenUdpSocket();
    errno = 0;
    EXPECT_EQ(system.Bind(second, Loopback(PortOf(fd))), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    const int greedy = system.OpenUdpSocket();
    reuse = 1;
    ASSERT_EQ(::setsockopt(greedy, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse), 0);
    errno = 0;
    EXPECT_EQ(system.Bind(greedy, Loopback(PortOf(fd))), -1);
    EXPECT_EQ(errno, EADDRINUSE);
    system.Close(second);
    system.Close(greedy);

    // Non-blocking: an empty socket answers at once.
    ASSERT_EQ(system.SetNonBlocking(fd), 0);
    char byte = 0;
    errno = 0;
    EXPECT_EQ(system.Receive(fd, &byte, 1), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    system.Close(fd);
}

// What the packet capture names as Lagwell's end: a socket bound to any
// address sends, once connected, from the loopback address and its port.
TEST_F(SeamSocket, LocalAddressOfAConnectedSocket) {
    const int fd = system.OpenUdpSocket();
    sockaddr_in any = Loopback(0);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(system.Bind(fd, any), 0);
    const sockaddr_in peer = Loopback(receiver.Port());
    ASSERT_EQ(system.Connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    sockaddr_in local{};
    ASSERT_EQ(system.LocalAddress(fd, local), 0);
    EXPECT_EQ(local.sin_family, AF_INET);
    EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(local.sin_port), PortOf(fd));
    EXPECT_NE(local.sin_port, 0);
    system.Close(fd);
    errno = 0;
    EXPECT_EQ(system.LocalAddress(fd, local), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(SeamSocket, CloseFreesThePort) {
    const int fd = system.OpenUdpSocket();
    ASSERT_EQ(system.Bind(fd, Loopback(0)), 0);
    const std::uint16_t port = PortOf(fd);
    system.Close(fd);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed";

    const int again = system.OpenUdpSocket();
    EXPECT_EQ(system.Bind(again, Loopback(port)), 0) << "the port is free";
    system.Close(again);
}

TEST_F(SeamSocket, ReceiveTakesWholeDatagramsOnly) {
    const Bytes full = Payload(kBufferSize, 1);
    sender.SendTo(receiver.Port(), full);
    sender.SendTo(receiver.Port(), Payload(kBufferSize + 1, 2));
    sender.SendTo(receiver.Port(), "next");
    sender.SendTo(receiver.Port(), Bytes{});

    Bytes buffer(kBufferSize);
    ASSERT_EQ(system.Receive(receiver.Fd(), buffer.data(), kBufferSize), kBufferSize);
    EXPECT_EQ(buffer, full);

    errno = 0;
    EXPECT_EQ(system.Receive(receiver.Fd(), buffer.data(), kBufferSize), -1);
    EXPECT_EQ(errno, EMSGSIZE);

    ASSERT_EQ(system.Receive(receiver.Fd(), buffer.data(), kBufferSize), 4) << "the long datagram is gone";
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "next");

    EXPECT_EQ(system.Receive(receiver.Fd(), buffer.data(), kBufferSize), 0) << "an empty datagram";
}

// The capture offers an address buffer larger than an IPv4 address.
TEST_F(SeamSocket, ReceiveFromReportsTheSenderAndRefusesLongDatagrams) {
    const Bytes full = Payload(kBufferSize, 3);
    sender.SendTo(receiver.Port(), full);
    sender.SendTo(receiver.Port(), Payload(kBufferSize + 1, 4));
    sender.SendTo(receiver.Port(), "after");

    Bytes buffer(kBufferSize);
    alignas(sockaddr_in) unsigned char source[128];
    std::memset(source, 0, sizeof source);
    socklen_t length = sizeof source;
    ASSERT_EQ(
        system.ReceiveFrom(receiver.Fd(), buffer.data(), kBufferSize, reinterpret_cast<sockaddr*>(source), &length),
        kBufferSize);
    EXPECT_EQ(buffer, full);
    EXPECT_EQ(length, sizeof(sockaddr_in));
    sockaddr_in from{};
    std::memcpy(&from, source, sizeof from);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(from.sin_port), sender.Port());

    length = sizeof source;
    errno = 0;
    EXPECT_EQ(
        system.ReceiveFrom(receiver.Fd(), buffer.data(), kBufferSize, reinterpret_cast<sockaddr*>(source), &length),
        -1);
    EXPECT_EQ(errno, EMSGSIZE);

    length = sizeof source;
    ASSERT_EQ(
        system.ReceiveFrom(receiver.Fd(), buffer.data(), kBufferSize, reinterpret_cast<sockaddr*>(source), &length), 5);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "after");
}

TEST_F(SeamSocket, ReadableReportsAWaitingDatagramWithoutWaiting) {
    // A hundred looks at an empty socket: a look that waits even 10 ms
    // would take a second.
    const Tick start = system.Now();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(system.Readable(receiver.Fd()), 0);
    EXPECT_LT(TickDiff(system.Now(), start), 500);

    sender.SendTo(receiver.Port(), "x");
    EXPECT_TRUE(BecomesReadable(system, receiver.Fd()));
    char byte;
    ASSERT_EQ(system.Receive(receiver.Fd(), &byte, 1), 1);
    EXPECT_EQ(system.Readable(receiver.Fd()), 0);
}

TEST(Readable, FailsOnAClosedSocket) {
    System system;
    const int fd = system.OpenUdpSocket();
    system.Close(fd);
    EXPECT_EQ(system.Readable(fd), -1);
    EXPECT_EQ(system.Readable(-1), -1);
}

// select has a limit on the descriptor's number (FD_SETSIZE); the relay's
// socket may be numbered beyond it in a process with many files open.
TEST_F(SeamSocket, ReadableWorksBeyondFdSetSize) {
    constexpr int kHighFd = 1500;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max <= kHighFd) GTEST_SKIP() << "the hard limit on open files is below " << kHighFd;
    const rlimit saved = limit;
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_EQ(::dup2(receiver.Fd(), kHighFd), kHighFd);

    EXPECT_EQ(system.Readable(kHighFd), 0);
    sender.SendTo(receiver.Port(), "high");
    EXPECT_TRUE(BecomesReadable(system, kHighFd));
    char buffer[16];
    EXPECT_EQ(system.Receive(kHighFd, buffer, sizeof buffer), 4);

    ::close(kHighFd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// Linux reports a closed peer port on a connected UDP socket as a pending
// ECONNREFUSED; it must show as readable and end the conversation.
TEST(ConnectedUdp, ClosedPeerPortIsAConnectionLost) {
    System system;
    sockaddr_in peer{};
    {
        UdpEndpoint gone;
        peer = Loopback(gone.Port());
    }
    const int fd = system.OpenUdpSocket();
    ASSERT_EQ(system.Bind(fd, Loopback(0)), 0);
    ASSERT_EQ(system.Connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    ASSERT_EQ(system.Send(fd, "ping", 4), 4);

    ASSERT_TRUE(BecomesReadable(system, fd)) << "the pending error counts as readable";
    char buffer[kBufferSize];
    errno = 0;
    EXPECT_EQ(system.Receive(fd, buffer, kBufferSize), -1);
    const int error = errno;
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_TRUE(IsConnectionLostError(error));
    system.Close(fd);
}

TEST(ConnectionLost, OnlyErrorsThatEndAConnection) {
    const std::pair<int, bool> cases[] = {
        {ECONNRESET, true},   {ECONNREFUSED, true}, {ENOTCONN, true}, {ETIMEDOUT, true}, {EMSGSIZE, false},
        {EWOULDBLOCK, false}, {EINTR, false},       {EPIPE, false},   {0, false},
    };
    for (const auto& [error, lost] : cases) EXPECT_EQ(IsConnectionLostError(error), lost) << std::strerror(error);
}

// Without MSG_NOSIGNAL the signal's default action would end the test
// program here.
TEST(Send, AfterShutdownFailsWithoutSigpipe) {
    System system;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(::shutdown(pair[0], SHUT_WR), 0);
    errno = 0;
    EXPECT_EQ(system.Send(pair[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pair[0]);
    ::close(pair[1]);
}

}  // namespace

}  // namespace lagwell
