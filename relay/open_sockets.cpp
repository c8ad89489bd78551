// START: save the settings, open both sockets and arm the notification of
// the client's first datagram. Window thread only, while no worker exists.
#include <cstdint>
#include <string>

#include "app/LagwellDlg.h"
#include "app/str_to_number.h"
#include "platform/system.h"

namespace {

// Only the low 16 bits of the port number reach the address. Text that
// inet_addr cannot read gives INADDR_NONE, passed on as it is: what bind or
// connect then report decides the step.
sockaddr_in MakeAddress(const std::string& ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    address.sin_addr.s_addr = inet_addr(ip.c_str());
    return address;
}

}  // namespace

void CLagwellDlg::OnBnClickedStart() {
    SaveSettings();

    CString text;
    m_editLocalIP.GetWindowText(text);
    const std::string strLocalIP = WideCharToMultiByte(text);
    m_editRemoteIP.GetWindowText(text);
    const std::string strRemoteIP = WideCharToMultiByte(text);
    m_editLocalPort.GetWindowText(text);
    const int nLocalPort = StrToNumber(text);
    m_editRemotePort.GetWindowText(text);
    const int nRemotePort = StrToNumber(text);

    m_editStats.SetWindowText(L"");

    int nStep = 0;
    if (OpenSockets(strLocalIP, nLocalPort, strRemoteIP, nRemotePort, nStep)) {
        m_btnStart.EnableWindow(FALSE);
        m_btnStop.EnableWindow(TRUE);
        return;
    }
    CString message;
    message.Format(L"ERROR on step %d !!!\r\n%s", nStep, GetErrorText().GetString());
    MessageBox(message, L"START", MB_ICONERROR);
    StopRelay();
}

// At the first failure: the step code, the step's text with the socket
// error, and false; whatever is already open stays open for StopRelay.
bool CLagwellDlg::OpenSockets(std::string strLocalIP, int nLocalPort, std::string strRemoteIP, int nRemotePort,
                              int& nStep) {
    auto fail = [this, &nStep](int step, const wchar_t* format) {
        const int err = WSAGetLastError();
        nStep = step;
        CString text;
        text.Format(format, err);
        SetErrorText(text);
        return false;
    };

    SetErrorText(CString());

    m_sockLocal = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_sockLocal == INVALID_SOCKET) {
        return fail(11, L"Can't create socket for local port\r\nerr=%d.");
    }
    DWORD bytes = 0;
    if (WSAIoctl(m_sockLocal, SIO_GET_EXTENSION_FUNCTION_POINTER, &WSAID_WSARECVMSG, sizeof(GUID), &m_pfnWSARecvMsg,
                 sizeof(m_pfnWSARecvMsg), &bytes, nullptr, nullptr) == SOCKET_ERROR) {
        return fail(12, L"Can't obtain address of func 'WSARecvMsg'\r\nerr=%d.");
    }
    const int reuse = 1;
    if (setsockopt(m_sockLocal, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) == SOCKET_ERROR) {
        return fail(13, L"Can't set socket option 'REUSEADDR'\r\nerr=%d.");
    }
    const sockaddr_in local = MakeAddress(strLocalIP, nLocalPort);
    if (bind(m_sockLocal, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == SOCKET_ERROR) {
        return fail(14, L"Can't bind socket to local port\r\nerr=%d.");
    }

    m_sockRemote = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_sockRemote == INVALID_SOCKET) {
        return fail(21, L"Can't create socket for remote server\r\nerr=%d.");
    }
    const sockaddr_in remote = MakeAddress(strRemoteIP, nRemotePort);
    if (connect(m_sockRemote, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == SOCKET_ERROR) {
        return fail(22, L"Can't connect socket to remote server\r\nerr=%d.");
    }

    // Cleared before arming, so that the first notification is acted on.
    m_bRunning.store(false, std::memory_order_release);
    WSAAsyncSelect(m_sockLocal, GetSafeHwnd(), WM_LOCAL_SOCKET_EVENT, FD_READ);
    nStep = 999;
    return true;
}
