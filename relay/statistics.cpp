// Traffic counters and the once-a-second report. Window thread only; the
// workers add to m_cntTotal at the same time, without a lock.
#include "app/LagwellDlg.h"

namespace {
constexpr int kCounters = 8;
}

void CLagwellDlg::ResetCounters() {
    for (int i = 0; i < kCounters; ++i) {
        m_cntTotal[i].exchange(0);
        m_cntPrev[i].exchange(0);
    }
}

// The snapshot stores the value loaded for this report, never a fresh load,
// so whatever a worker adds meanwhile shows in the next report. The counts
// are read in one short hold of m_mutexLists; formatting happens after it.
CString CLagwellDlg::FormatStatistics() {
    const int nDrop = m_nDrop1000.load();
    const int nDelay = m_nDelayMS.load();
    long long total[kCounters];
    long long last[kCounters];
    for (int i = 0; i < kCounters; ++i) {
        total[i] = m_cntTotal[i].load();
        last[i] = total[i] - m_cntPrev[i].load();
        m_cntPrev[i].exchange(total[i]);
    }
    int nL2R = 0;
    int nR2L = 0;
    int nFree = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutexLists);
        nL2R = static_cast<int>(m_listLocalToRemote.size());
        nR2L = static_cast<int>(m_listRemoteToLocal.size());
        nFree = static_cast<int>(m_listFree.size());
    }
    CString text;
    text.Format(L"Drop %d packets per 1000 packets\r\n"
                L"Delay %d ms\r\n"
                L"FIFO: Local->Remote %d, Remote->Local %d, Free %d.\r\n"
                L"Last L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
                L"Last R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
                L"Total L->R rd/wr %lld/%lld bytes in %lld/%lld packs\r\n"
                L"Total R->L rd/wr %lld/%lld bytes in %lld/%lld packs\r\n",
                nDrop, nDelay, nL2R, nR2L, nFree,
                last[1], last[7], last[0], last[6],
                last[5], last[3], last[4], last[2],
                total[1], total[7], total[0], total[6],
                total[5], total[3], total[4], total[2]);
    return text;
}

void CLagwellDlg::UpdateStatistics() { m_editStats.SetWindowText(FormatStatistics()); }

// Every WM_TIMER makes a report; IDT_STATS is the only timer the dialog sets.
void CLagwellDlg::OnTimer(UINT_PTR nIDEvent) {
    UpdateStatistics();
    CDialogEx::OnTimer(nIDEvent);
}

void CLagwellDlg::OnBnClickedResetStats() {
    ResetCounters();
    m_editStats.SetWindowText(L"");
}
