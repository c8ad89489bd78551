// START and STOP through Idle, Armed, Running and back, and after a failed
// START or capture.
#include "dialog_fixture.h"
#include "udp_peer.h"

namespace {
struct Buttons {
    bool start, stop;
    bool operator==(const Buttons&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Buttons& b) {
    return os << "START " << (b.start ? "on" : "off") << ", STOP " << (b.stop ? "on" : "off");
}
}  // namespace

class ButtonStatesTest : public DialogTest {
protected:
    Buttons State() { return {dlg->m_btnStart.IsWindowEnabled() != FALSE, dlg->m_btnStop.IsWindowEnabled() != FALSE}; }
};

constexpr Buttons kIdle{true, false};
constexpr Buttons kRun{false, true};

TEST_F(ButtonStatesTest, ThroughARun) {
    UdpPeer echo;
    UdpPeer client;
    const int localPort = UdpPeer::FreePort();
    Open();
    EXPECT_EQ(State(), kIdle);
    UseLoopback(localPort, echo.Port());
    Click(IDC_START);
    EXPECT_EQ(State(), kRun);  // Armed
    client.SendTo(localPort, "x");
    ASSERT_TRUE(PumpMessagesUntil([&] { return dlg->m_threadLocal.joinable(); }, 3000));
    EXPECT_EQ(State(), kRun);  // Running
    Click(IDC_STOP);
    EXPECT_EQ(State(), kIdle);
    Click(IDC_STOP);  // a second STOP finds nothing to do
    EXPECT_EQ(State(), kIdle);
}

TEST_F(ButtonStatesTest, AFailedStartLeavesThemAsTheyWere) {
    Open();
    UseLoopback(UdpPeer::FreePort(), 9);
    dlg->m_editLocalIP.SetWindowText(L"192.0.2.1");  // not on this host: the bind fails
    Click(IDC_START);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"START");
    EXPECT_EQ(State(), kIdle);
    EXPECT_EQ(dlg->m_sockLocal, INVALID_SOCKET);
}

TEST_F(ButtonStatesTest, AFailedCaptureKeepsTheRunButtonsUntilStop) {
    UdpPeer echo;
    Open();
    UseLoopback(UdpPeer::FreePort(), echo.Port());
    Click(IDC_START);
    dlg->SendMessage(WM_LOCAL_SOCKET_EVENT, static_cast<WPARAM>(dlg->m_sockLocal), MAKELPARAM(FD_READ, 10));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Init SRT client connection");
    EXPECT_EQ(boxes[0].text, L"ERROR on step 0 !!!\r\n");
    EXPECT_EQ(dlg->m_sockLocal, INVALID_SOCKET);
    EXPECT_EQ(State(), kRun);
    Click(IDC_STOP);
    EXPECT_EQ(State(), kIdle);
}
