// Whole runs through the window's own handlers: real sockets on 127.0.0.1,
// a client, an echo endpoint, START, the capture, traffic both ways, STOP.
#include "dialog_fixture.h"
#include "udp_peer.h"

// A client and an echo endpoint on 127.0.0.1, with a local port for the relay.
class WholeRunTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        echo.StartEcho();
    }

    CLagwellDlg& OpenOnLoopback(const wchar_t* section) {
        CLagwellDlg& d = Open(section);
        UseLoopback(localPort, echo.Port());
        return d;
    }

    UdpPeer echo;
    UdpPeer client;
    const int localPort = UdpPeer::FreePort();
};

namespace {
bool HasBox(const std::vector<MessageBoxRecord>& boxes, const wchar_t* text) {
    for (const auto& b : boxes)
        if (b.text == text) return true;
    return false;
}
size_t FreePackets(CLagwellDlg& d) {
    std::lock_guard lock(d.m_mutexLists);
    return d.m_listFree.size();
}
}  // namespace

TEST_F(WholeRunTest, RelaysBothWaysAndStopsClean) {
    CLagwellDlg& d = OpenOnLoopback(L"run");
    d.m_editDelay.SetWindowText(L"20");
    Click(IDC_START);
    ASSERT_TRUE(boxes.empty()) << ToUtf8(boxes[0].text);
    EXPECT_FALSE(d.m_btnStart.IsWindowEnabled());
    EXPECT_TRUE(d.m_btnStop.IsWindowEnabled());

    client.SendTo(localPort, "first");
    ASSERT_TRUE(PumpMessagesUntil([&] { return HasBox(boxes, L"Local to Remote LOOP started !!!"); }, 3000));
    EXPECT_EQ(boxes.back().caption, L"lagwell-apptest");  // no caption of its own: the application's name

    std::string reply;
    ASSERT_TRUE(client.Receive(reply, 2000));
    EXPECT_EQ(reply, "first");
    for (int i = 0; i < 50; ++i) {
        const std::string payload = "datagram " + std::to_string(i) + std::string(static_cast<size_t>(i) * 20, 'x');
        client.SendTo(localPort, payload);
        ASSERT_TRUE(client.Receive(reply, 2000)) << i;
        EXPECT_EQ(reply, payload);
    }

    // The report comes once a second while the run lasts.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Text(d.m_editStats).IsEmpty(); }, 2500));
    EXPECT_NE(Text(d.m_editStats).str().find(L"Total R->L"), std::wstring::npos);

    Click(IDC_STOP);
    EXPECT_TRUE(d.m_btnStart.IsWindowEnabled());
    EXPECT_FALSE(d.m_btnStop.IsWindowEnabled());
    EXPECT_EQ(FreePackets(d), 1000u);
    EXPECT_EQ(d.m_sockLocal, INVALID_SOCKET);
    EXPECT_EQ(d.m_sockRemote, INVALID_SOCKET);
    EXPECT_FALSE(d.m_threadLocal.joinable());
    EXPECT_EQ(AfxGetApp()->GetProfileInt(L"run", L"LocalPort", 0), static_cast<UINT>(localPort));
    EXPECT_EQ(AfxGetApp()->GetProfileInt(L"run", L"DelayMS", 0), 20u);

    // The same local port binds again for the next run.
    const size_t boxesBefore = boxes.size();
    Click(IDC_START);
    EXPECT_EQ(boxes.size(), boxesBefore);
    EXPECT_NE(d.m_sockLocal, INVALID_SOCKET);
    Click(IDC_STOP);
}

TEST_F(WholeRunTest, ClosingDuringARunJoinsTheWorkersAndClosesTheSocketsBeforeFreeingThePackets) {
    CLagwellDlg& d = OpenOnLoopback(L"close");
    Click(IDC_START);
    client.SendTo(localPort, "hello");
    ASSERT_TRUE(PumpMessagesUntil([&] { return d.m_threadLocal.joinable(); }, 3000));

    d.DestroyWindow();
    EXPECT_FALSE(d.m_threadLocal.joinable());
    EXPECT_FALSE(d.m_threadRemote.joinable());
    EXPECT_EQ(d.m_sockLocal, INVALID_SOCKET);
    EXPECT_EQ(d.m_sockRemote, INVALID_SOCKET);
    std::lock_guard lock(d.m_mutexLists);
    EXPECT_TRUE(d.m_listFree.empty());
    EXPECT_TRUE(d.m_listLocalToRemote.empty());
    EXPECT_TRUE(d.m_listRemoteToLocal.empty());
}
