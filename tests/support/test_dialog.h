// A small dialog for the window framework's tests: one control of each kind,
// and a message map that records every message it is sent, with the thread
// it arrived on and what the first edit showed at that moment.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "platform/dialog.h"

constexpr UINT IDD_TEST_DIALOG = 9001;
constexpr int IDC_TEST_EDIT = 100;
constexpr int IDC_TEST_EDIT2 = 101;
constexpr int IDC_TEST_LOG = 102;  // multi-line, read-only
constexpr int IDC_TEST_SLIDER = 103;
constexpr int IDC_TEST_GO = 104;
constexpr int IDC_TEST_OTHER = 105;
constexpr UINT WM_TEST_POSTED = WM_USER + 50;
constexpr UINT WM_TEST_SOCKET = WM_USER + 51;

// Registers the template; harmless to call again.
void RegisterTestDialog();

class CTestDlg : public CDialogEx {
public:
    CTestDlg() : CDialogEx(IDD_TEST_DIALOG) {}

    struct Event {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        CString editText;  // IDC_TEST_EDIT's text when the message arrived
        std::thread::id thread;
    };
    std::vector<Event> events;
    // Runs after an event is recorded, inside the handler.
    std::function<void(const Event&)> onEvent;

    CEdit m_edit;
    CEdit m_edit2;
    CEdit m_log;
    CSliderCtrl m_slider;
    CButton m_go;
    CButton m_other;

    // Events with this message (and, for WM_COMMAND, this control and code).
    std::vector<Event> Of(UINT message) const;
    std::vector<Event> Commands(int id, WORD code) const;

    BOOL OnInitDialog() override;
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnEditChange();
    void OnLogChange();
    void OnEditKillFocus();
    void OnEdit2KillFocus();
    void OnGo();
    void OnOther();
    LRESULT OnPosted(WPARAM wParam, LPARAM lParam);
    LRESULT OnSocket(WPARAM wParam, LPARAM lParam);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

private:
    void Record(UINT message, WPARAM wParam, LPARAM lParam);
};
