// START, the client capture and STOP through the dialog's own handlers, with
// the boxes they show, the sockets they leave and the pool after each stop.
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gmock/gmock.h>

#include "relay_fixture.h"

namespace relaytest {
namespace {

class StartStopTest : public RelayDialogTest {
protected:
    void SetUp() override {
        RelayDialogTest::SetUp();
        localPort = FreePort();
        Boxes(L"127.0.0.1", localPort, L"127.0.0.1", peer.Port());
    }

    void Boxes(const wchar_t* localIP, int nLocalPort, const wchar_t* remoteIP, int nRemotePort) {
        CString text;
        dlg->m_editLocalIP.SetWindowText(localIP);
        text.Format(L"%d", nLocalPort);
        dlg->m_editLocalPort.SetWindowText(text);
        dlg->m_editRemoteIP.SetWindowText(remoteIP);
        text.Format(L"%d", nRemotePort);
        dlg->m_editRemotePort.SetWindowText(text);
    }

    void Click(int id) {
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                         reinterpret_cast<LPARAM>(dlg->GetDlgItem(id)->m_hWnd));
    }

    bool StartEnabled() { return dlg->m_btnStart.IsWindowEnabled() != FALSE; }
    bool StopEnabled() { return dlg->m_btnStop.IsWindowEnabled() != FALSE; }

    // The state every stop leaves: nothing open, nothing running, the whole
    // pool free.
    void ExpectIdle() {
        EXPECT_EQ(dlg->m_sockLocal, INVALID_SOCKET);
        EXPECT_EQ(dlg->m_sockRemote, INVALID_SOCKET);
        EXPECT_FALSE(dlg->m_bRunning.load());
        EXPECT_FALSE(dlg->m_threadLocal.joinable());
        EXPECT_FALSE(dlg->m_threadRemote.joinable());
        EXPECT_EQ(FreeCount(), 1000u);
        EXPECT_EQ(QueuedCount(true), 0u);
        EXPECT_EQ(QueuedCount(false), 0u);
    }

    bool CaptureStarted() { return PumpUntilBox(1) && boxes[0].text == L"Local to Remote LOOP started !!!"; }

    UdpEndpoint peer;    // the remote endpoint
    UdpEndpoint client;  // the SRT client
    std::uint16_t localPort = 0;
};

int ConnectError(const char* ip, std::uint16_t port) {
    UdpEndpoint probe;
    sockaddr_in address = Loopback(port);
    address.sin_addr.s_addr = inet_addr(ip);
    return ::connect(probe.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
}

// Failed STARTs that Linux really produces. Text that inet_addr cannot read
// becomes 255.255.255.255: bound to, Linux accepts it; connected to, it
// refuses (which error depends on the host's routes, so it is asked).
TEST_F(StartStopTest, FailedStartShowsTheStepAndClosesWhatItOpened) {
    struct Case {
        const wchar_t* localIP;
        const wchar_t* remoteIP;
        int step;
        const wchar_t* text;
        int err;
    };
    const Case cases[] = {
        {L"192.0.2.1", L"127.0.0.1", 14, L"Can't bind socket to local port\r\nerr=%d.", EADDRNOTAVAIL},
        {L"127.0.0.1", L"not.an.ip", 22, L"Can't connect socket to remote server\r\nerr=%d.",
         ConnectError("255.255.255.255", peer.Port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.localIP) + " -> " + ToUtf8(c.remoteIP));
        ASSERT_NE(c.err, 0);
        boxes.clear();
        Boxes(c.localIP, localPort, c.remoteIP, peer.Port());
        dlg->m_editStats.SetWindowText(L"old report");

        Click(IDC_START);

        CString text;
        text.Format(c.text, c.err);
        CString message;
        message.Format(L"ERROR on step %d !!!\r\n%s", c.step, text.GetString());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, message);
        EXPECT_EQ(boxes[0].caption, L"START");
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
        EXPECT_EQ(dlg->GetErrorText(), text);
        EXPECT_TRUE(StartEnabled());
        EXPECT_FALSE(StopEnabled());
        CString stats;
        dlg->m_editStats.GetWindowText(stats);
        EXPECT_TRUE(stats.IsEmpty());
        // Saved first, whatever came of the start.
        EXPECT_EQ(AfxGetApp()->GetProfileString(L"relay-test", L"RemoteIP"), CString(c.remoteIP));
        ExpectIdle();
    }
}

TEST_F(StartStopTest, StopWhileArmedClosesBothSocketsAndThePortBindsAgain) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(IDC_START);
        ASSERT_TRUE(boxes.empty());
        EXPECT_NE(dlg->m_sockLocal, INVALID_SOCKET);
        EXPECT_NE(dlg->m_sockRemote, INVALID_SOCKET);
        EXPECT_TRUE(dlg->GetErrorText().IsEmpty());
        EXPECT_FALSE(StartEnabled());
        EXPECT_TRUE(StopEnabled());

        Click(IDC_STOP);
        EXPECT_TRUE(StartEnabled());
        EXPECT_FALSE(StopEnabled());
        EXPECT_EQ(AfxGetApp()->GetProfileInt(L"relay-test", L"LocalPort", 0), localPort);
        ExpectIdle();
    }
    dlg->StopRelay();
    dlg->StopRelay();
    ExpectIdle();
    // A notification reaching an idle relay finds no socket to capture from.
    dlg->SendMessage(WM_LOCAL_SOCKET_EVENT, 0, FD_READ);
    ExpectIdle();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(StartStopTest, FirstDatagramFixesTheClientAndStartsTheRun) {
    Click(IDC_START);
    const std::vector<std::uint8_t> first = Payload(1535, 1);
    client.SendTo(localPort, first);
    ASSERT_TRUE(CaptureStarted());
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_EQ(boxes[0].caption, CString(AfxGetApp()->m_pszAppName));

    std::vector<std::uint8_t> got;
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, first);
    // Read before the counters were zeroed, written after.
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_cntTotal[6].load() == 1; }));
    EXPECT_EQ(dlg->m_cntTotal[7].load(), 1535);
    EXPECT_EQ(dlg->m_cntTotal[0].load(), 0);

    // The answer goes back to the captured client; another sender is shut out.
    peer.SendTo(PortOf(dlg->m_sockRemote), Payload(20, 2));
    ASSERT_TRUE(client.Receive(got));
    EXPECT_EQ(got, Payload(20, 2));
    UdpEndpoint stranger;
    stranger.SendTo(localPort, Payload(30, 3));
    client.SendTo(localPort, Payload(40, 4));
    ASSERT_TRUE(peer.Receive(got));
    EXPECT_EQ(got, Payload(40, 4));

    // A further notification while running changes nothing.
    dlg->SendMessage(WM_LOCAL_SOCKET_EVENT, static_cast<WPARAM>(dlg->m_sockLocal), FD_READ);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(dlg->m_threadLocal.joinable());
    EXPECT_TRUE(dlg->m_bRunning.load());

    Click(IDC_STOP);
    EXPECT_TRUE(StartEnabled());
    EXPECT_FALSE(StopEnabled());
    ExpectIdle();
    EXPECT_EQ(boxes.size(), 1u);
}

// A failed capture shows its step, closes everything, returns the captured
// packet unsent, and leaves the buttons of a run until STOP.
TEST_F(StartStopTest, FailedCaptureShowsTheStepAndLeavesTheRunButtons) {
    struct Case {
        const char* name;
        size_t firstSize;  // sent by the client; 0: a notification is posted instead
        LPARAM notification;
        CString text;
    };
    CString oversize;
    oversize.Format(L"ERROR on step 2 !!!\r\nError on read first packet from client\r\nerr=%d.", EMSGSIZE);
    const Case cases[] = {
        {"DatagramOver1535Bytes", 1536, 0, oversize},
        {"NotificationWithAnError", 0, MAKELPARAM(FD_READ, 10), L"ERROR on step 0 !!!\r\n"},
        {"NotificationOfAnotherEvent", 0, MAKELPARAM(0x08, 0), L"ERROR on step 0 !!!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Click(IDC_START);
        if (c.firstSize != 0) {
            client.SendTo(localPort, Payload(c.firstSize, 5));
        } else {
            dlg->PostMessage(WM_LOCAL_SOCKET_EVENT, static_cast<WPARAM>(dlg->m_sockLocal), c.notification);
        }
        ASSERT_TRUE(PumpUntilBox(1));
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, L"Init SRT client connection");
        EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
        ExpectIdle();
        EXPECT_FALSE(peer.HasDatagram());
        EXPECT_FALSE(StartEnabled());
        EXPECT_TRUE(StopEnabled());

        Click(IDC_STOP);
        EXPECT_TRUE(StartEnabled());
        EXPECT_FALSE(StopEnabled());
    }
}

TEST_F(StartStopTest, SilenceForThreeSecondsEndsTheRunWithABox) {
    Click(IDC_START);
    client.SendTo(localPort, Payload(10, 6));
    ASSERT_TRUE(CaptureStarted());
    ASSERT_TRUE(PumpUntilBox(2, 6000));
    EXPECT_EQ(boxes[1].caption, L"Lagwell ERROR");
    EXPECT_EQ(boxes[1].type & MB_ICONMASK, MB_ICONERROR);
    // Both sides fall silent together; either may be the one reported.
    EXPECT_TRUE(boxes[1].text == L"No data from Client(Local) during 3 seconds" ||
                boxes[1].text == L"No data from Remote during 3 seconds")
        << ToUtf8(boxes[1].text);
    EXPECT_TRUE(StartEnabled());
    EXPECT_FALSE(StopEnabled());
    ExpectIdle();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Address space in use now, in bytes.
rlim_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// One line that says what a failed worker start left behind.
std::string Outcome(const std::vector<MessageBoxRecord>& boxes, CLagwellDlg& dlg, size_t freePackets) {
    std::string line = "outcome:";
    for (const MessageBoxRecord& box : boxes) {
        CString text = box.text;
        line += " [" + ToUtf8(box.caption) + "|" + ToUtf8(text) + "|icon " + std::to_string(box.type & MB_ICONMASK) + "]";
    }
    line += " sockets " + std::to_string(dlg.m_sockLocal) + "," + std::to_string(dlg.m_sockRemote);
    line += " running " + std::to_string(dlg.m_bRunning.load());
    line += " threads " + std::to_string(dlg.m_threadLocal.joinable()) + std::to_string(dlg.m_threadRemote.joinable());
    line += " free " + std::to_string(freePackets);
    line += " start " + std::to_string(dlg.m_btnStart.IsWindowEnabled()) + " stop " +
            std::to_string(dlg.m_btnStop.IsWindowEnabled());
    return line;
}

// With the address space capped just above what is in use, a worker's stack
// cannot be mapped and starting its thread fails. It runs in a fresh process
// (a death test re-running this program), where no ended thread has left a
// stack in the C library's cache to be reused without mapping. The cap is
// lifted as soon as the box appears, before anything else runs.
TEST_F(StartStopTest, WorkerThatCannotStartEndsTheRunWithABox) {
    if (kSanitized) {
        GTEST_SKIP() << "sanitizers reserve address space beyond any cap worth setting";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        rlimit saved{};
        getrlimit(RLIMIT_AS, &saved);
        SetMessageBoxHandler([this, &saved](const MessageBoxRecord& box) {
            setrlimit(RLIMIT_AS, &saved);
            boxes.push_back(box);
            return IDOK;
        });
        Click(IDC_START);
        rlimit capped = saved;
        capped.rlim_cur = AddressSpaceInUse() + 2 * 1024 * 1024;
        setrlimit(RLIMIT_AS, &capped);
        client.SendTo(localPort, Payload(10, 7));
        PumpUntilBox(1);
        setrlimit(RLIMIT_AS, &saved);
        PumpMessagesFor(100);
        std::fprintf(stderr, "%s\n", Outcome(boxes, *dlg, FreeCount()).c_str());
        std::exit(0);
    };
    CString message;
    message.Format(L"ERROR on step 4 !!!\r\nCan't start worker thread\r\nerr=%d.", EAGAIN);
    const std::string expected = "outcome: [Init SRT client connection|" + ToUtf8(message) + "|icon " +
                                 std::to_string(MB_ICONERROR) +
                                 "] sockets -1,-1 running 0 threads 00 free 1000 start 0 stop 1";
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), ::testing::HasSubstr(expected));
}

}  // namespace
}  // namespace relaytest
