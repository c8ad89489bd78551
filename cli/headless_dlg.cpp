#include "cli/headless_dlg.h"

CHeadlessDlg::CHeadlessDlg(CString strSection, ReportSink onReport)
    : CLagwellDlg(std::move(strSection)), m_onReport(std::move(onReport)) {}

BEGIN_MESSAGE_MAP(CHeadlessDlg, CLagwellDlg)
    ON_WM_TIMER()
END_MESSAGE_MAP()

void CHeadlessDlg::OnTimer(UINT_PTR nIDEvent) {
    CLagwellDlg::OnTimer(nIDEvent);
    CString report;
    m_editStats.GetWindowText(report);
    if (m_onReport && !report.IsEmpty()) m_onReport(report);
}

// Setting a box's text raises its change notification exactly as typing
// does; the box then loses the focus, as when the user tabs on.
void CHeadlessDlg::Type(int nIDBox, const CString& text) {
    CWnd* box = GetDlgItem(nIDBox);
    if (!box) return;
    box->SetWindowText(text);
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nIDBox), EN_KILLFOCUS), reinterpret_cast<LPARAM>(box->m_hWnd));
}

void CHeadlessDlg::Press(int nIDButton) {
    CWnd* button = GetDlgItem(nIDButton);
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nIDButton), BN_CLICKED),
                reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
}
