/*
 * Checks the Winsock-style calls against real Linux sockets, nearly all of them UDP on loopback:
 * whole-datagram reads, readability, error codes, the WSARecvMsg extension and closing. Tests on
 * UdpPair send from one bound socket to the port of the other and read the result back through the
 * call under test. A failure shows as SOCKET_ERROR, with the reason taken from WSAGetLastError
 * before another call can replace it. Two tests change state of the whole process, the open-file
 * limit and the read-notification hook, and put the saved value back once they have used it.
 */
#include "platform/winsock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/async_select_hook.h"
#include "platform/system.h"

namespace {

constexpr int kBufferSize = 1535;  // the relay's datagram buffer

// Takes the port in host order and stores it in network order. Port 0 makes bind pick a free one.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = htons(port);
    return address;
}

// Asks the kernel for the port, since BoundUdp binds to port 0 and the number is known only
// afterwards. The socket must still be open.
uint16_t PortOf(SOCKET s) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A UDP socket bound to 127.0.0.1 on a free port; a read waits at most two
// seconds so a fault fails the test instead of hanging it.
SOCKET BoundUdp() {
    const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET);
    const sockaddr_in address = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const timeval timeout{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return s;
}

// An empty payload still sends a datagram, one of length 0. The ASSERT needs a void function and
// leaves only this helper, not the test that called it.
void SendTo(SOCKET from, SOCKET to, const std::string& payload) {
    const sockaddr_in address = Loopback(PortOf(to));
    ASSERT_EQ(
        sendto(from, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address),
        static_cast<ssize_t>(payload.size()));
}

// Repeats the alphabet, so bytes that are shifted or missing show up in a comparison: index 25 is
// 'z' and index 26 is 'a' again.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// Waits, by the tick, until the socket is readable; false after a second.
bool BecomesReadable(SOCKET s) {
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 32. An error from select_readable is not 1, so it too is retried until the second is over.
    while (static_cast<int32_t>(GetTickCount() - start) < 1000) {
        if (ws::select_readable(s) == 1) {
            return true;
        }
        Sleep(1);
    }
    return false;
}

class UdpPair : public ::testing::Test {
protected:
    void SetUp() override {
        m_sender = BoundUdp();
        m_receiver = BoundUdp();
    }
    void TearDown() override {
        closesocket(m_sender);
        closesocket(m_receiver);
    }
    SOCKET m_sender = INVALID_SOCKET;
    SOCKET m_receiver = INVALID_SOCKET;
};

TEST_F(UdpPair, NewSocketIsCloseOnExec) {
    EXPECT_NE(fcntl(m_receiver, F_GETFD) & FD_CLOEXEC, 0);
    // No address family has the number -1, so creation fails and must give INVALID_SOCKET.
    EXPECT_EQ(WSASocketW(-1, SOCK_DGRAM, 0), INVALID_SOCKET);
}

// Four datagrams are queued at once and read in order: one that just fits, one a byte too long, a
// short one and an empty one. The long one must be refused rather than cut, and must leave the
// queue, or "next" could not be read after it.
TEST_F(UdpPair, RecvTakesWholeDatagramsOnly) {
    const std::string full = Pattern(kBufferSize);
    SendTo(m_sender, m_receiver, full);
    SendTo(m_sender, m_receiver, Pattern(kBufferSize + 1));
    SendTo(m_sender, m_receiver, "next");
    SendTo(m_sender, m_receiver, "");

    std::vector<char> buffer(kBufferSize);
    ASSERT_EQ(ws::recv(m_receiver, buffer.data(), kBufferSize, 0), kBufferSize);
    EXPECT_EQ(std::string(buffer.data(), kBufferSize), full);

    // Cleared so that the code checked below can only come from this read.
    errno = 0;
    EXPECT_EQ(ws::recv(m_receiver, buffer.data(), kBufferSize, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);

    ASSERT_EQ(ws::recv(m_receiver, buffer.data(), kBufferSize, 0), 4) << "the long datagram is gone";
    EXPECT_EQ(std::string(buffer.data(), 4), "next");

    // On a datagram socket 0 is a length, not the end of the connection.
    EXPECT_EQ(ws::recv(m_receiver, buffer.data(), kBufferSize, 0), 0) << "an empty datagram";
}

TEST_F(UdpPair, SelectReadableReportsWaitingDatagram) {
    EXPECT_EQ(ws::select_readable(m_receiver), 0);
    SendTo(m_sender, m_receiver, "x");
    EXPECT_TRUE(BecomesReadable(m_receiver));
    char byte;
    ASSERT_EQ(ws::recv(m_receiver, &byte, 1, 0), 1);
    // The read took the only datagram, so the socket is no longer readable.
    EXPECT_EQ(ws::select_readable(m_receiver), 0);
}

TEST(SelectReadable, FailsOnClosedSocket) {
    const SOCKET s = BoundUdp();
    closesocket(s);
    // Nothing opens a descriptor after the close, so the number is still unused here.
    EXPECT_EQ(ws::select_readable(s), SOCKET_ERROR);
    EXPECT_EQ(ws::select_readable(INVALID_SOCKET), SOCKET_ERROR);
}

// select has a limit on the descriptor's number (FD_SETSIZE); the relay's
// socket may be numbered beyond it in a process with many files open.
TEST_F(UdpPair, SelectReadableWorksBeyondFdSetSize) {
    constexpr int kHighFd = 1500;
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A descriptor must be below the limit, so using 1500 takes a limit of at least 1501.
    if (limit.rlim_max <= kHighFd) {
        GTEST_SKIP() << "the hard limit on open files is below " << kHighFd;
    }
    const rlimit saved = limit;
    // dup2 refuses a target at or above the soft limit. A process may raise that up to its hard
    // limit without privileges.
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    // The copy refers to the same socket, so what is sent to the port of m_receiver can be read
    // through descriptor 1500.
    ASSERT_EQ(dup2(m_receiver, kHighFd), kHighFd);

    EXPECT_EQ(ws::select_readable(kHighFd), 0);
    SendTo(m_sender, m_receiver, "high");
    EXPECT_TRUE(BecomesReadable(kHighFd));
    char buffer[16];
    EXPECT_EQ(ws::recv(kHighFd, buffer, sizeof buffer, 0), 4);

    // Closes only the copy; TearDown closes m_receiver itself.
    closesocket(kHighFd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// Linux reports a closed peer port on a connected UDP socket as a pending
// ECONNREFUSED; it must show as readable and end the conversation.
TEST(ConnectedUdp, ClosedPeerPortIsConnectionLost) {
    // Binding and closing a socket yields a port that nothing listens on. The number has to be
    // read before the close.
    const SOCKET gone = BoundUdp();
    const sockaddr_in peer = Loopback(PortOf(gone));
    closesocket(gone);

    const SOCKET s = BoundUdp();
    // Linux hands the peer's refusal to a UDP socket only if it is connected, so sendto on an
    // unconnected one would not do here.
    ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    ASSERT_EQ(ws::send(s, "ping", 4, 0), 4);

    ASSERT_TRUE(BecomesReadable(s)) << "the pending error counts as readable";
    char buffer[kBufferSize];
    EXPECT_EQ(ws::recv(s, buffer, kBufferSize, 0), SOCKET_ERROR);
    // Kept in a variable because the code is checked twice, and the checks themselves may change
    // errno.
    const int err = WSAGetLastError();
    EXPECT_EQ(err, WSAECONNREFUSED);
    EXPECT_TRUE(IsConnectionLostError(err));
    closesocket(s);
}

// An oversized datagram, an empty queue or an interrupted call leaves the socket usable, so these
// must not count as a lost connection; nor must 0, no error.
TEST(ConnectionLost, OnlyErrorsThatEndAConnection) {
    const std::pair<int, bool> cases[] = {
        {WSAECONNRESET, true}, {WSAECONNREFUSED, true}, {WSAENOTCONN, true}, {WSAETIMEDOUT, true},
        {WSAEMSGSIZE, false},  {WSAEWOULDBLOCK, false}, {EINTR, false},      {0, false},
    };
    for (const auto& [err, lost] : cases) {
        EXPECT_EQ(IsConnectionLostError(err), lost) << std::strerror(err);
    }
}

TEST(Send, AfterShutdownFailsWithoutSigpipe) {
    // A stream pair is used because writing to a stream after its sending side is shut down raises
    // SIGPIPE.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(shutdown(pair[0], SHUT_WR), 0);
    // Without MSG_NOSIGNAL the signal's default action would end the test
    // program here.
    EXPECT_EQ(ws::send(pair[0], "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), EPIPE);
    closesocket(pair[0]);
    closesocket(pair[1]);
}

// The extension is not called by name: WSAIoctl looks it up by GUID and writes a function pointer
// into the output buffer, so the byte count returned must be the size of a pointer.
LPFN_WSARECVMSG FetchWsaRecvMsg(SOCKET s) {
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;
    const GUID id = WSAID_WSARECVMSG;
    EXPECT_EQ(WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function, &returned,
                       nullptr, nullptr),
              0);
    EXPECT_EQ(returned, sizeof function);
    return function;
}

TEST_F(UdpPair, WsaRecvMsgReportsSenderAndRefusesLongDatagrams) {
    const LPFN_WSARECVMSG recvMsg = FetchWsaRecvMsg(m_receiver);
    ASSERT_NE(recvMsg, nullptr);

    const std::string full = Pattern(kBufferSize);
    SendTo(m_sender, m_receiver, full);
    SendTo(m_sender, m_receiver, Pattern(kBufferSize + 1));
    SendTo(m_sender, m_receiver, "after");

    // Two buffers together as large as the relay's one.
    std::vector<char> head(1000);
    // Takes the remaining 535 bytes. Index 999 of the pattern is 'l' and index 1000 is 'm', so the
    // joined text matches only if the split loses and repeats nothing.
    std::vector<char> tail(kBufferSize - 1000);
    WSABUF buffers[2] = {{head.size(), head.data()}, {tail.size(), tail.data()}};
    sockaddr_in from{};
    WSAMSG msg{};
    msg.name = reinterpret_cast<sockaddr*>(&from);
    msg.namelen = sizeof from;
    msg.lpBuffers = buffers;
    msg.dwBufferCount = 2;
    DWORD received = 0;

    ASSERT_EQ(recvMsg(m_receiver, &msg, &received, nullptr, nullptr), 0);
    EXPECT_EQ(received, static_cast<DWORD>(kBufferSize));
    EXPECT_EQ(std::string(head.begin(), head.end()) + std::string(tail.begin(), tail.end()), full);
    EXPECT_EQ(msg.namelen, static_cast<int>(sizeof from));
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(from.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(ntohs(from.sin_port), PortOf(m_sender));

    // namelen is both input and output: room for the address going in, its length coming out. It
    // is set again before each call.
    msg.namelen = sizeof from;
    EXPECT_EQ(recvMsg(m_receiver, &msg, &received, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);

    msg.namelen = sizeof from;
    ASSERT_EQ(recvMsg(m_receiver, &msg, &received, nullptr, nullptr), 0);
    EXPECT_EQ(received, 5u);
    // The five bytes fit in the first buffer, so the second plays no part.
    EXPECT_EQ(std::string(head.data(), 5), "after");
}

TEST(WsaIoctl, KnowsOnlyTheRecvMsgExtension) {
    const SOCKET s = BoundUdp();
    const GUID known = WSAID_WSARECVMSG;
    GUID unknown = known;
    // One differing byte must be enough to make the GUID unknown.
    unknown.Data4[7] ^= 0xFF;
    LPFN_WSARECVMSG function = nullptr;
    DWORD returned = 0;

    // Each case spoils one argument of an otherwise valid request, so its error can be put down to
    // that argument.
    struct Case {
        const char* what;
        DWORD code;
        const GUID* id;
        DWORD outLen;
        int err;
    };
    const Case cases[] = {
        {"unknown GUID", SIO_GET_EXTENSION_FUNCTION_POINTER, &unknown, sizeof function, EINVAL},
        {"unknown code", 0x4004667F, &known, sizeof function, EINVAL},
        {"no GUID", SIO_GET_EXTENSION_FUNCTION_POINTER, nullptr, sizeof function, EINVAL},
        {"out too small", SIO_GET_EXTENSION_FUNCTION_POINTER, &known, sizeof function - 1, EINVAL},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(WSAIoctl(s, c.code, c.id, sizeof(GUID), &function, c.outLen, &returned, nullptr, nullptr),
                  SOCKET_ERROR)
            << c.what;
        EXPECT_EQ(WSAGetLastError(), c.err) << c.what;
    }
    // None of the refused requests may have written to the output buffer.
    EXPECT_EQ(function, nullptr);

    closesocket(s);
    // The request itself is now valid, so the error can come only from the closed socket.
    EXPECT_EQ(WSAIoctl(s, SIO_GET_EXTENSION_FUNCTION_POINTER, &known, sizeof known, &function, sizeof function,
                       &returned, nullptr, nullptr),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), EBADF);
}

// What closesocket told the read-notification hook, and whether the socket
// was still open then.
SOCKET g_endedFor = INVALID_SOCKET;
bool g_openWhenEnded = false;
void RecordEndReadNotification(SOCKET s) {
    g_endedFor = s;
    // F_GETFD fails on a closed descriptor, so this tells whether the hook ran before the close.
    g_openWhenEnded = fcntl(s, F_GETFD) != -1;
}

TEST(CloseSocket, EndsReadNotificationThenFreesThePort) {
    const SOCKET s = BoundUdp();
    const uint16_t port = PortOf(s);

    const auto savedHook = g_pfnEndReadNotification;
    g_pfnEndReadNotification = &RecordEndReadNotification;
    EXPECT_EQ(closesocket(s), 0);
    // Restored before the checks, so that no later close reaches the recording hook.
    g_pfnEndReadNotification = savedHook;

    EXPECT_EQ(g_endedFor, s);
    EXPECT_TRUE(g_openWhenEnded) << "the notification ends before the number can be reused";

    const SOCKET again = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const sockaddr_in address = Loopback(port);
    // Binding to the same port would fail if the closed socket still held it.
    EXPECT_EQ(bind(again, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << "the port is free";
    closesocket(again);
}

}  // namespace
