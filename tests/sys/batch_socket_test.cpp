// The seam's batch reads and sends on real UDP sockets on 127.0.0.1: whole
// datagrams only, in order, each with its sender; never a wait; the errors
// that end a connection; and how many of a batch went when a send fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/sleep_ms.h"
#include "support/udp_endpoint.h"
#include "sys/system.h"

namespace lagwell {

namespace {

using testsupport::Bytes;
using testsupport::Loopback;
using testsupport::Payload;
using testsupport::UdpEndpoint;

constexpr int kBufferSize = 1535;  // what the relay offers every read

// count buffers of kBufferSize and the datagrams of a batch read into them.
struct Batch {
    explicit Batch(int count) : buffers(static_cast<size_t>(count), Bytes(kBufferSize)), datagrams(buffers.size()) {
        for (size_t i = 0; i < buffers.size(); ++i) {
            datagrams[i].buffer = buffers[i].data();
            datagrams[i].capacity = kBufferSize;
        }
    }
    Bytes Of(size_t i) const {
        return Bytes(buffers[i].begin(), buffers[i].begin() + std::max(datagrams[i].length, 0));
    }
    std::vector<Bytes> buffers;
    std::vector<System::Datagram> datagrams;
};

// Reads until count datagrams came or a second passed.
int ReceiveAll(System& system, int fd, Batch& batch, int count) {
    int got = 0;
    const Tick start = system.Now();
    while (got < count && TickDiff(system.Now(), start) < 1000) {
        const int n = system.ReceiveBatch(fd, batch.datagrams.data() + got, count - got);
        if (n < 0) return -1;
        got += n;
        if (n == 0) SleepMs(1);
    }
    return got;
}

TEST(ReceiveBatch, TakesWholeDatagramsInOrderWithTheirSenderAndNeverWaits) {
    System system;
    UdpEndpoint sender;
    UdpEndpoint stranger;
    UdpEndpoint receiver;
    Batch batch(8);
    // Nothing there: 0 at once, even on a blocking socket.
    const Tick start = system.Now();
    for (int i = 0; i < 100; ++i) ASSERT_EQ(system.ReceiveBatch(receiver.Fd(), batch.datagrams.data(), 8), 0);
    EXPECT_LT(TickDiff(system.Now(), start), 500);

    const Bytes full = Payload(kBufferSize, 1);
    sender.SendTo(receiver.Port(), full);
    sender.SendTo(receiver.Port(), Payload(kBufferSize + 1, 2));
    sender.SendTo(receiver.Port(), Bytes{});
    stranger.SendTo(receiver.Port(), "next");
    ASSERT_EQ(ReceiveAll(system, receiver.Fd(), batch, 4), 4);

    EXPECT_EQ(batch.Of(0), full);
    EXPECT_EQ(batch.datagrams[1].length, -1) << "a long datagram is refused, never cut short";
    EXPECT_EQ(batch.datagrams[2].length, 0) << "an empty datagram";
    EXPECT_EQ(batch.Of(3), testsupport::ToBytes("next"));
    const std::uint16_t senders[] = {sender.Port(), sender.Port(), sender.Port(), stranger.Port()};
    for (size_t i = 0; i < 4; ++i) {
        const System::Datagram& datagram = batch.datagrams[i];
        EXPECT_EQ(datagram.fromLength, sizeof(sockaddr_in)) << i;
        EXPECT_EQ(datagram.from.sin_family, AF_INET) << i;
        EXPECT_EQ(datagram.from.sin_addr.s_addr, htonl(INADDR_LOOPBACK)) << i;
        EXPECT_EQ(ntohs(datagram.from.sin_port), senders[i]) << i;
    }
    EXPECT_EQ(system.ReceiveBatch(receiver.Fd(), batch.datagrams.data(), 8), 0) << "all taken";
}

// More waiting than a batch takes: the rest stays for the next call.
TEST(ReceiveBatch, TakesAtMostTheBatch) {
    System system;
    UdpEndpoint sender;
    UdpEndpoint receiver;
    for (std::uint32_t i = 0; i < 5; ++i) sender.SendTo(receiver.Port(), testsupport::Numbered(i));
    Batch first(3);
    Batch rest(5);
    ASSERT_EQ(ReceiveAll(system, receiver.Fd(), first, 3), 3);
    // Loopback queues a datagram before its send returns: all five are there.
    ASSERT_EQ(system.ReceiveBatch(receiver.Fd(), rest.datagrams.data(), 5), 2) << "the two left, after the three";
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(testsupport::NumberOf(first.Of(i)), i);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(testsupport::NumberOf(rest.Of(i)), i + 3);
}

TEST(ReceiveBatch, ClosedPeerPortIsAConnectionLost) {
    System system;
    sockaddr_in peer{};
    {
        UdpEndpoint gone;
        peer = Loopback(gone.Port());
    }
    const int fd = system.OpenUdpSocket();
    ASSERT_EQ(system.Bind(fd, Loopback(0)), 0);
    ASSERT_EQ(system.Connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    char ping[] = "ping";
    System::Datagram out;
    out.buffer = ping;
    out.length = 4;
    ASSERT_EQ(system.SendBatch(fd, &out, 1), 1);

    ASSERT_EQ(system.WaitForWorkUntil(fd, -1, system.NowUs() + 1000000), 1) << "the pending error wakes the wait";
    Batch batch(4);
    errno = 0;
    EXPECT_EQ(system.ReceiveBatch(fd, batch.datagrams.data(), 4), -1);
    EXPECT_EQ(errno, ECONNREFUSED);
    system.Close(fd);
}

// Longer than one sendmmsg takes: every datagram goes, in order.
TEST(SendBatch, SendsEveryDatagramInOrder) {
    System system;
    UdpEndpoint receiver;
    const int fd = system.OpenUdpSocket();
    const sockaddr_in to = Loopback(receiver.Port());
    ASSERT_EQ(system.Connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    constexpr int kCount = System::kMaxBatch * 2 + 5;
    std::vector<Bytes> sent;
    std::vector<System::Datagram> datagrams(kCount);
    for (int i = 0; i < kCount; ++i) sent.push_back(testsupport::Numbered(static_cast<std::uint32_t>(i), 4 + i % 40));
    for (int i = 0; i < kCount; ++i) {
        datagrams[static_cast<size_t>(i)].buffer = sent[static_cast<size_t>(i)].data();
        datagrams[static_cast<size_t>(i)].length = static_cast<int>(sent[static_cast<size_t>(i)].size());
    }
    ASSERT_EQ(system.SendBatch(fd, datagrams.data(), kCount), kCount);
    for (int i = 0; i < kCount; ++i) {
        Bytes got;
        ASSERT_TRUE(receiver.Receive(got)) << i;
        EXPECT_EQ(got, sent[static_cast<size_t>(i)]) << i;
    }
    system.Close(fd);
}

// Without MSG_NOSIGNAL the signal's default action would end the test
// program here.
TEST(SendBatch, AFailureGivesWhatWentAndItsErrorWithoutSigpipe) {
    System system;
    const int fd = system.OpenUdpSocket();
    char byte = 'x';
    System::Datagram datagram;
    datagram.buffer = &byte;
    datagram.length = 1;
    errno = 0;
    EXPECT_EQ(system.SendBatch(fd, &datagram, 1), 0) << "not connected";
    EXPECT_NE(errno, 0) << std::strerror(errno);

    const int gone = system.OpenUdpSocket();
    system.Close(gone);
    errno = 0;
    EXPECT_EQ(system.SendBatch(gone, &datagram, 1), 0);
    EXPECT_EQ(errno, EBADF);
    system.Close(fd);
}

}  // namespace

}  // namespace lagwell
