// CLagwellDlg: the control window and, as its members, every piece of relay
// state.
//
// Threads. The window thread runs every handler, START, the client capture,
// StopRelay, the settings store and the report. Two workers run WorkLoop,
// one per socket, from a client capture until StopRelay joins them.
// What they share:
//   - m_mutexLists guards the three packet lists and nothing else; it is held
//     for one list operation, never across a socket call, a sleep, a thread
//     start or join, a message box or a window message.
//   - m_bRunning, m_nDelayMS, m_nDrop1000: atomics written by the window
//     thread only, read by the workers.
//   - m_cntTotal: atomics added to by the workers, read and zeroed by the
//     window thread. m_cntPrev: window thread only.
//   - m_strError: guarded by m_mutexError (both workers may fail at once).
//   - m_sockLocal, m_sockRemote: written by the window thread only while no
//     worker runs; each worker reads its socket once when it starts.
// Everything else is window thread only.
//
// Members are public so that tests and the headless front end drive the very
// handlers the window's controls drive.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "app/resource.h"
#include "platform/dialog.h"
#include "platform/winsock.h"
#include "relay/drop_map.h"
#include "relay/packet.h"

class CLagwellDlg : public CDialogEx {
public:
    explicit CLagwellDlg(CString strSection);
    ~CLagwellDlg() override;

    enum { IDD = IDD_LAGWELL_DIALOG };

    // Controls (bound in DoDataExchange).
    HICON m_hIcon = nullptr;
    CEdit m_editLocalIP;
    CEdit m_editLocalPort;
    CEdit m_editRemoteIP;
    CEdit m_editRemotePort;
    CEdit m_editDelay;
    CSliderCtrl m_sliderDrop;
    CEdit m_editDrop;
    CEdit m_editStats;
    CButton m_btnStart;
    CButton m_btnStop;

    // Relay state.
    CString m_strSection;                       // constructor only
    std::atomic<std::int32_t> m_nDelayMS{100};  // window thread writes; workers read
    std::atomic<std::int32_t> m_nDrop1000{0};   // window thread writes, limited to 0..1000; workers read
    LPFN_WSARECVMSG m_pfnWSARecvMsg = nullptr;  // window thread only
    CString m_strError;                         // guarded by m_mutexError
    std::thread m_threadLocal;                  // window thread only
    std::thread m_threadRemote;                 // window thread only
    std::atomic<bool> m_bRunning{false};        // window thread writes; workers read
    SOCKET m_sockLocal = INVALID_SOCKET;
    SOCKET m_sockRemote = INVALID_SOCKET;
    std::array<std::atomic<std::int64_t>, 8> m_cntTotal{};  // workers add; window thread reads and zeroes
    std::array<std::atomic<std::int64_t>, 8> m_cntPrev{};   // window thread only
    std::mutex m_mutexLists;
    CPacketList m_listLocalToRemote;  // guarded by m_mutexLists
    CPacketList m_listRemoteToLocal;  // guarded by m_mutexLists
    CPacketList m_listFree;           // guarded by m_mutexLists
    std::mutex m_mutexError;          // guards m_strError; never held with m_mutexLists

    // Packet pool (window thread).
    void CreatePacketPool();
    void ReturnQueuedPackets();
    void ClearPacketLists();

    // Drop map: fills map from m_nDrop1000 (read once) and returns the count
    // it used. Worker threads.
    int BuildDropMap(DropMap& map);

    // Direction worker: the whole body of a worker thread.
    void WorkLoop(bool bLocal);

    // Counters and report (window thread).
    void ResetCounters();
    void UpdateStatistics();
    CString FormatStatistics();  // the report text UpdateStatistics shows; also takes the snapshot

    // Start, capture, stop (window thread).
    bool OpenSockets(std::string strLocalIP, int nLocalPort, std::string strRemoteIP, int nRemotePort, int& nStep);
    bool CaptureClient(int& nStep);
    void StopRelay();

    // Settings store (window thread).
    void LoadSettings(CString& strLocalIP, UINT& nLocalPort, CString& strRemoteIP, UINT& nRemotePort);
    void SaveSettings();

    // Error text shared by the workers and the window thread.
    void SetErrorText(const CString& text);
    CString GetErrorText();

    // Window.
    BOOL OnInitDialog() override;
    bool InitRelay();

    // Message handlers.
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnEnChangeDrop();
    void OnEnChangeDelay();
    void OnEnKillfocusDelay();
    LRESULT OnLocalSocketEvent(WPARAM wParam, LPARAM lParam);
    LRESULT OnWorkerError(WPARAM wParam, LPARAM lParam);
    void OnBnClickedResetStats();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};
