// The sockets of the system seam on real UDP sockets on 127.0.0.1: an
// exclusive bind, non-blocking reads, whole datagrams only with the
// sender's address, and the errors that end a connection (the batch reads
// and sends: tests/sys/batch_socket_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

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
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    errno = 0;
    EXPECT_EQ(system.ReceiveFrom(fd, &byte, 1, reinterpret_cast<sockaddr*>(&from), &fromLength), -1);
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

TEST(ConnectionLost, OnlyErrorsThatEndAConnection) {
    const std::pair<int, bool> cases[] = {
        {ECONNRESET, true},   {ECONNREFUSED, true}, {ENOTCONN, true}, {ETIMEDOUT, true}, {EMSGSIZE, false},
        {EWOULDBLOCK, false}, {EINTR, false},       {EPIPE, false},   {0, false},
    };
    for (const auto& [error, lost] : cases) EXPECT_EQ(IsConnectionLostError(error), lost) << std::strerror(error);
}

}  // namespace

}  // namespace lagwell
