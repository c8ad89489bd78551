// The client's first datagram: it fixes the client's address and starts the
// run. Window thread only. The single read happens only after the socket
// layer has said a datagram waits, so the window thread never waits for the
// network here.
#include <cstring>
#include <system_error>
#include <thread>

#include "app/LagwellDlg.h"
#include "platform/system.h"

namespace {

// Step of a worker thread that could not be started; the capture's own
// steps end at 3.
constexpr int kStepWorkerStart = 4;
constexpr int kSourceAddressBytes = 128;

}  // namespace

LRESULT CLagwellDlg::OnLocalSocketEvent(WPARAM, LPARAM lParam) {
    // Only the first notification after START acts. One that reaches an idle
    // relay (no local socket) is stale: there is nothing to capture.
    if (m_bRunning.load(std::memory_order_acquire) || m_sockLocal == INVALID_SOCKET) {
        return 0;
    }
    m_bRunning.store(true, std::memory_order_release);
    WSAAsyncSelect(m_sockLocal, GetSafeHwnd(), 0, 0);

    int nStep = 0;
    const bool clean = HIWORD(static_cast<std::uintptr_t>(lParam)) == 0 &&
                       LOWORD(static_cast<std::uintptr_t>(lParam)) == FD_READ;
    if (!clean || !CaptureClient(nStep)) {
        CString message;
        message.Format(L"ERROR on step %d !!!\r\n%s", nStep, GetErrorText().GetString());
        MessageBox(message, L"Init SRT client connection", MB_ICONERROR);
        StopRelay();
        return 0;
    }

    ResetCounters();
    try {
        m_threadLocal = std::thread(&CLagwellDlg::WorkLoop, this, true);
        m_threadRemote = std::thread(&CLagwellDlg::WorkLoop, this, false);
    } catch (const std::system_error& e) {
        // Stop first: the worker that did start is joined and the sockets
        // closed before the box's loop runs. The buttons stay as after a
        // failed capture.
        CString text;
        text.Format(L"Can't start worker thread\r\nerr=%d.", e.code().value());
        SetErrorText(text);
        StopRelay();
        CString message;
        message.Format(L"ERROR on step %d !!!\r\n%s", kStepWorkerStart, text.GetString());
        MessageBox(message, L"Init SRT client connection", MB_ICONERROR);
        return 0;
    }
    SetTimer(IDT_STATS, 1000, nullptr);
    // The workers and the timer already run while this box is open.
    MessageBox(L"Local to Remote LOOP started !!!", nullptr, MB_OK);
    return 0;
}

// Reads the first datagram with the sender's address into a packet taken
// from m_listFree, queues that packet for the remote side whatever the read
// gave (StopRelay returns it on failure), and connects the local socket to
// the sender.
bool CLagwellDlg::CaptureClient(int& nStep) {
    alignas(sockaddr_in) unsigned char source[kSourceAddressBytes];
    std::memset(source, 0, sizeof(source));

    CPacketList held;
    int nL2R = 0;
    int nR2L = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutexLists);
        if (!m_listFree.empty()) {
            held.splice(held.end(), m_listFree, m_listFree.begin());
        } else {
            nL2R = static_cast<int>(m_listLocalToRemote.size());
            nR2L = static_cast<int>(m_listRemoteToLocal.size());
        }
    }
    if (held.empty()) {
        nStep = 1;
        CString text;
        text.Format(L"INTERNAL ERROR - no free packets into m_listFree !!!!!\r\nL->R=%d + R->L=%d", nL2R, nR2L);
        SetErrorText(text);
        return false;
    }
    CSrtPacket& packet = *held.front();

    WSABUF buffer{static_cast<unsigned long>(CSrtPacket::kMaxDatagram), reinterpret_cast<char*>(packet.m_data)};
    WSAMSG msg{reinterpret_cast<sockaddr*>(source), kSourceAddressBytes, &buffer, 1, WSABUF{0, nullptr}, 0};
    DWORD received = 0;
    const int result = m_pfnWSARecvMsg(m_sockLocal, &msg, &received, nullptr, nullptr);
    const int readErr = WSAGetLastError();

    CString debug;
    debug.Format(L"First WSARecvMsg return %d, ln=%d\n", result, static_cast<int>(received));
    OutputDebugStringW(debug);

    packet.m_nLength = static_cast<std::int32_t>(received);
    packet.m_dwTick = GetTickCount();
    {
        std::lock_guard<std::mutex> lock(m_mutexLists);
        m_listLocalToRemote.splice(m_listLocalToRemote.end(), held);
    }

    if (result != 0) {
        nStep = 2;
        CString text;
        text.Format(L"Error on read first packet from client\r\nerr=%d.", readErr);
        SetErrorText(text);
        return false;
    }
    // The whole buffer's length, not the length the read reported.
    if (connect(m_sockLocal, reinterpret_cast<const sockaddr*>(source), kSourceAddressBytes) == SOCKET_ERROR) {
        const int err = WSAGetLastError();
        nStep = 3;
        CString text;
        text.Format(L"Can't connect local socket to client\r\nerr=%d.", err);
        SetErrorText(text);
        return false;
    }
    nStep = 999;
    return true;
}
