// Stopping a run: the one way back to Idle, safe in every state and more
// than once. Window thread only.
#include "app/LagwellDlg.h"

// The flag is cleared before the joins, so each worker ends within one pass;
// the sockets close only after both workers have ended; the queues are
// emptied last, when the workers have already returned what they held.
// Nothing here holds a lock across a join.
void CLagwellDlg::StopRelay() {
    if (m_sockLocal != INVALID_SOCKET) {
        WSAAsyncSelect(m_sockLocal, GetSafeHwnd(), 0, 0);
    }
    KillTimer(IDT_STATS);
    m_bRunning.store(false, std::memory_order_release);
    if (m_threadLocal.joinable()) {
        m_threadLocal.join();
    }
    if (m_threadRemote.joinable()) {
        m_threadRemote.join();
    }
    for (SOCKET* sock : {&m_sockLocal, &m_sockRemote}) {
        if (*sock != INVALID_SOCKET) {
            shutdown(*sock, SD_BOTH);
            closesocket(*sock);
            *sock = INVALID_SOCKET;
        }
    }
    ReturnQueuedPackets();
}

void CLagwellDlg::OnBnClickedStop() {
    StopRelay();
    m_btnStart.EnableWindow(TRUE);
    m_btnStop.EnableWindow(FALSE);
    SaveSettings();
}

// The text shown is the one in place now: when both workers failed, the
// later of their two texts.
LRESULT CLagwellDlg::OnWorkerError(WPARAM, LPARAM) {
    StopRelay();
    m_btnStart.EnableWindow(TRUE);
    m_btnStop.EnableWindow(FALSE);
    MessageBox(GetErrorText(), L"Lagwell ERROR", MB_ICONERROR);
    return 0;
}

// The workers are joined and the sockets closed before the packets go.
void CLagwellDlg::OnDestroy() {
    CDialogEx::OnDestroy();
    StopRelay();
    ClearPacketLists();
}
