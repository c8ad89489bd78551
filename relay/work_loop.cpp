// The direction worker: the whole body of one worker thread.
//
// A worker reads the datagrams arriving on its socket into packets taken from
// m_listFree, queues the ones its drop map keeps for the other worker, and
// sends on its socket what the other worker queued for it once each packet is
// due. It owns at most two packets outside the lists (the one ready for the
// next receive and the one waiting to be sent), each kept as a one-node list
// so that every hand-over is a splice: relaying allocates nothing.
//
// Locks: only m_mutexLists, held for one splice or one reading of the sizes,
// never across a socket call, a sleep, a message or the formatting of a text.
// m_strError is written through SetErrorText after m_mutexLists is released.
// The worker never waits for the window thread, and within one pass (at most
// a 10 ms sleep) after m_bRunning is cleared it returns its packets and ends.
#include <algorithm>
#include <cstdint>

#include "app/LagwellDlg.h"
#include "platform/system.h"

namespace {

constexpr DWORD kIdleSleepMs = 10;
constexpr std::int32_t kNoDataLimitMs = 3000;

// Counter indexes within a side's block of m_cntTotal.
constexpr int kReadPackets = 0;
constexpr int kReadBytes = 1;
constexpr int kWrittenPackets = 2;
constexpr int kWrittenBytes = 3;

std::int32_t TickDiff(DWORD later, DWORD earlier) { return static_cast<std::int32_t>(later - earlier); }

class DirectionWorker {
public:
    DirectionWorker(CLagwellDlg& dlg, bool bLocal)
        : m_dlg(dlg),
          m_sock(bLocal ? dlg.m_sockLocal : dlg.m_sockRemote),
          m_listFill(bLocal ? dlg.m_listLocalToRemote : dlg.m_listRemoteToLocal),
          m_listDrain(bLocal ? dlg.m_listRemoteToLocal : dlg.m_listLocalToRemote),
          m_cnt(&dlg.m_cntTotal[bLocal ? 0 : 4]),
          m_side(bLocal ? L"Client(Local)" : L"Remote"),
          m_sideShort(bLocal ? L"Local" : L"Remote") {}

    void Run() {
        m_nMapDrop = m_dlg.BuildDropMap(m_map);
        m_dwLastData = GetTickCount();
        while (m_dlg.m_bRunning.load(std::memory_order_acquire)) {
            if (!Pass()) {
                break;
            }
        }
        ReturnHeld();
    }

private:
    // One pass: at most one datagram read and one sent, then the idle wait.
    // False when the worker has stopped on an error.
    bool Pass() {
        DWORD sleepCap = kIdleSleepMs;
        if (m_recv.empty() && !TakeFreePacket()) {
            return false;
        }
        if (ws::select_readable(m_sock) > 0) {
            CSrtPacket& packet = *m_recv.front();
            const int n = ws::recv(m_sock, reinterpret_cast<char*>(packet.m_data), CSrtPacket::kMaxDatagram, 0);
            if (n < 0) {
                const int err = WSAGetLastError();
                if (IsConnectionLostError(err)) {
                    StopOnReadError(err);
                    return false;
                }
            } else if (n > 0) {
                OnDatagramRead(packet, n);
                sleepCap = 0;
            }
        }

        DWORD sleepMs = sleepCap;
        if (m_send.empty()) {
            TakeQueuedPacket();
        }
        if (!m_send.empty()) {
            CSrtPacket& packet = *m_send.front();
            const std::int32_t remaining = TickDiff(packet.m_dwTick, GetTickCount());
            if (remaining > 0) {
                sleepMs = std::min<DWORD>(sleepCap, static_cast<DWORD>(remaining));
            } else {
                const int sent = ws::send(m_sock, reinterpret_cast<const char*>(packet.m_data), packet.m_nLength, 0);
                if (sent < 0) {
                    StopOnWriteError(sent, WSAGetLastError());
                    return false;
                }
                m_cnt[kWrittenPackets].fetch_add(1);
                m_cnt[kWrittenBytes].fetch_add(packet.m_nLength);
                std::lock_guard<std::mutex> lock(m_dlg.m_mutexLists);
                m_dlg.m_listFree.splice(m_dlg.m_listFree.end(), m_send);
                sleepMs = 0;
            }
        }

        if (sleepMs > 0) {
            if (TickDiff(GetTickCount(), m_dwLastData) > kNoDataLimitMs) {
                StopOnNoData();
                return false;
            }
            Sleep(sleepMs);
        }
        return true;
    }

    bool TakeFreePacket() {
        int nL2R = 0;
        int nR2L = 0;
        {
            std::lock_guard<std::mutex> lock(m_dlg.m_mutexLists);
            if (!m_dlg.m_listFree.empty()) {
                m_recv.splice(m_recv.end(), m_dlg.m_listFree, m_dlg.m_listFree.begin());
                return true;
            }
            nL2R = static_cast<int>(m_dlg.m_listLocalToRemote.size());
            nR2L = static_cast<int>(m_dlg.m_listRemoteToLocal.size());
        }
        CString debug;
        debug.Format(L"WorkLoop(%s) ERROR - no free packets : L->R=%d + R->L=%d\n", m_side, nL2R, nR2L);
        CString text;
        text.Format(L"%s ERROR - no free packets : L->R=%d + R->L=%d.", m_side, nL2R, nR2L);
        Report(debug, text);
        return false;
    }

    // The delay in force when the packet leaves the queue decides its due
    // tick; the queue is first-in first-out and only its head is held, so a
    // lowered delay never lets a packet overtake the one ahead of it.
    void TakeQueuedPacket() {
        const std::int32_t delay = m_dlg.m_nDelayMS.load();
        {
            std::lock_guard<std::mutex> lock(m_dlg.m_mutexLists);
            if (m_listDrain.empty()) {
                return;
            }
            m_send.splice(m_send.end(), m_listDrain, m_listDrain.begin());
        }
        m_send.front()->m_dwTick += static_cast<DWORD>(delay);
    }

    void OnDatagramRead(CSrtPacket& packet, int n) {
        m_cnt[kReadPackets].fetch_add(1);
        m_cnt[kReadBytes].fetch_add(n);
        const DWORD now = GetTickCount();
        m_dwLastData = now;
        const bool drop = m_map[static_cast<size_t>(m_nCycle)] != 0;
        ++m_nCycle;
        if (!drop) {
            packet.m_nLength = n;
            packet.m_dwTick = now;
            std::lock_guard<std::mutex> lock(m_dlg.m_mutexLists);
            m_listFill.splice(m_listFill.end(), m_recv);
        }
        // A changed drop count takes effect at the start of the next cycle.
        if (m_nCycle == kDropMapSlots) {
            m_nCycle = 0;
            if (m_dlg.m_nDrop1000.load() != m_nMapDrop) {
                m_nMapDrop = m_dlg.BuildDropMap(m_map);
            }
        }
    }

    // err is read once, right after the failed call: formatting and the
    // debug output may change the thread's error number before the second
    // text is made.
    void StopOnReadError(int err) {
        CString debug;
        debug.Format(L"WorkLoop(%s) ERROR on read : ln=%d, err=%d\n", m_side, -1, err);
        CString text;
        text.Format(L"ERROR on read from %s : ln=%d  err=%d.", m_side, -1, err);
        Report(debug, text);
    }

    void StopOnWriteError(int sent, int err) {
        CString debug;
        debug.Format(L"WorkLoop(%s) ERROR on write : ln=%d, err=%d\n", m_sideShort, sent, err);
        CString text;
        text.Format(L"ERROR on write to %s : ln=%d  err=%d.", m_side, sent, err);
        Report(debug, text);
    }

    void StopOnNoData() {
        CString debug;
        debug.Format(L"WorkLoop(%s) STOP - no data during 3 seconds\n", m_sideShort);
        CString text;
        text.Format(L"No data from %s during 3 seconds", m_side);
        Report(debug, text);
    }

    void Report(const CString& debug, const CString& text) {
        OutputDebugStringW(debug);
        m_dlg.SetErrorText(text);
        m_dlg.PostMessage(WM_WORKER_ERROR, 0, 0);
    }

    // The receive packet first, then the one waiting to be sent.
    void ReturnHeld() {
        for (CPacketList* held : {&m_recv, &m_send}) {
            std::lock_guard<std::mutex> lock(m_dlg.m_mutexLists);
            m_dlg.m_listFree.splice(m_dlg.m_listFree.end(), *held);
        }
    }

    CLagwellDlg& m_dlg;
    const SOCKET m_sock;
    CPacketList& m_listFill;
    CPacketList& m_listDrain;
    std::atomic<std::int64_t>* const m_cnt;  // this side's four counters
    const wchar_t* const m_side;             // side word of the user texts
    const wchar_t* const m_sideShort;        // side word of the write and no-data debug lines

    CPacketList m_recv;  // 0 or 1 packet, ready for the next receive
    CPacketList m_send;  // 0 or 1 packet, taken from m_listDrain, waiting to be due
    DropMap m_map{};
    int m_nMapDrop = 0;  // the count m_map was built for
    int m_nCycle = 0;    // slot of m_map the next datagram read consults
    DWORD m_dwLastData = 0;
};

}  // namespace

void CLagwellDlg::WorkLoop(bool bLocal) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    DirectionWorker(*this, bLocal).Run();
}
