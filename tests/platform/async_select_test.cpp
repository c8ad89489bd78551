// WSAAsyncSelect on real sockets on 127.0.0.1: a waiting datagram posts one
// message per arming; mask 0 and closesocket end it for good.
#include <fcntl.h>

#include "platform/message_pump.h"
#include "platform/winsock.h"
#include "support/dialog_fixture.h"

namespace {

// Gives each test two UDP sockets on the loopback address, the sender connected to the receiver,
// with the fixture's dialog as the window that is notified.
class AsyncSelectTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        receiver = BoundSocket();
        sender = BoundSocket();
        ASSERT_NE(receiver, INVALID_SOCKET);
        ASSERT_NE(sender, INVALID_SOCKET);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        // The receiver was bound to port 0, so the system chose its port and has to be asked for
        // it. Connecting a UDP socket only fixes its peer, which lets SendOne() go without an
        // address.
        ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
        ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override {
        // The receiver may be invalid here when a test closed it and failed to open another.
        if (receiver != INVALID_SOCKET) closesocket(receiver);
        closesocket(sender);
    }

    static SOCKET BoundSocket() {
        SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return INVALID_SOCKET;
        return s;
    }

    // Returns void because ASSERT_EQ needs it; a failure leaves this helper, not the calling test.
    void SendOne() { ASSERT_EQ(ws::send(sender, "x", 1, 0), 1); }
    size_t Notifications() const { return dlg.Of(WM_TEST_SOCKET).size(); }

    SOCKET receiver = INVALID_SOCKET;
    SOCKET sender = INVALID_SOCKET;
};

TEST_F(AsyncSelectTest, AWaitingDatagramPostsOneMessagePerArming) {
    ASSERT_EQ(WSAAsyncSelect(receiver, dlg.m_hWnd, WM_TEST_SOCKET, FD_READ), 0);
    EXPECT_TRUE(fcntl(receiver, F_GETFL) & O_NONBLOCK);
    SendOne();
    ASSERT_TRUE(PumpMessagesUntil([&] { return Notifications() == 1; }, 2000));
    const auto note = dlg.Of(WM_TEST_SOCKET)[0];
    EXPECT_EQ(note.wParam, static_cast<WPARAM>(receiver));
    EXPECT_EQ(note.lParam, MAKELPARAM(FD_READ, 0));

    // The first datagram was never read, so two now wait, and still no second message may come.
    SendOne();
    PumpMessagesFor(100);
    EXPECT_EQ(Notifications(), 1u) << "one message per arming";

    // Nothing new is sent after this: arming again is enough to post a message for data that
    // already waits.
    ASSERT_EQ(WSAAsyncSelect(receiver, dlg.m_hWnd, WM_TEST_SOCKET, FD_READ), 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return Notifications() == 2; }, 2000)) << "armed again, data waits";
}

TEST_F(AsyncSelectTest, MaskZeroEndsItForGoodAndTheSocketStaysNonBlocking) {
    ASSERT_EQ(WSAAsyncSelect(receiver, dlg.m_hWnd, WM_TEST_SOCKET, FD_READ), 0);
    // Disarmed before anything is sent, so no message from the first arming can be on its way.
    ASSERT_EQ(WSAAsyncSelect(receiver, dlg.m_hWnd, 0, 0), 0);
    EXPECT_TRUE(fcntl(receiver, F_GETFL) & O_NONBLOCK);
    for (int i = 0; i < 3; ++i) SendOne();
    PumpMessagesFor(150);
    EXPECT_EQ(Notifications(), 0u);
    char buf[4];
    // Non-blocking as it is, the socket would make this fail at once rather than hang if the
    // datagrams were gone.
    EXPECT_EQ(ws::recv(receiver, buf, sizeof buf, 0), 1) << "the datagrams still wait";
}

TEST_F(AsyncSelectTest, ClosingTheSocketEndsIt) {
    ASSERT_EQ(WSAAsyncSelect(receiver, dlg.m_hWnd, WM_TEST_SOCKET, FD_READ), 0);
    // Closed while still armed, without mask 0 first.
    ASSERT_EQ(closesocket(receiver), 0);
    // The next socket usually takes the same descriptor; it must not be watched.
    receiver = BoundSocket();
    ASSERT_NE(receiver, INVALID_SOCKET);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // The new socket has a port of its own, so the sender's peer is replaced. The datagram then
    // reaches a socket that was never armed, and a watch kept by descriptor number would show
    // itself.
    ASSERT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    SendOne();
    PumpMessagesFor(150);
    EXPECT_EQ(Notifications(), 0u);
}

TEST_F(AsyncSelectTest, ADeadWindowIsRefused) {
    // Saved first, as destroying the window clears m_hWnd.
    const HWND window = dlg.m_hWnd;
    ASSERT_TRUE(dlg.DestroyWindow());
    EXPECT_EQ(WSAAsyncSelect(receiver, window, WM_TEST_SOCKET, FD_READ), SOCKET_ERROR);
}

}  // namespace
