// CDialog's life cycle (DoModal, Create, EndDialog, DestroyWindow), data
// exchange, and the control classes' messages. Window thread only.
#include "platform/dialog.h"

#include <QEventLoop>
#include <QWidget>

#include "platform/resources.h"
#include "platform/window_host.h"

// clang-format off
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()
// clang-format on

CDialog::CDialog(UINT nIDTemplate, CWnd*) : m_nIDTemplate(nIDTemplate) {}

// A window still open goes with its object. The derived part is already destroyed here, so virtual
// calls would reach CDialog's own versions.
CDialog::~CDialog() {
    if (WindowHost* host = HostOf(m_hWnd)) DestroyDialogHost(host, false);
}

// Returns what EndDialog was given, or -1 when the template is not found, when this object already
// has a window, or when no EndDialog call replaced the starting value.
INT_PTR CDialog::DoModal() {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || m_hWnd) return -1;
    m_nModalResult = -1;
    // Set before WM_INITDIALOG goes out, so that an EndDialog call in that handler can clear it
    // again.
    m_bModalLoop = true;
    WindowHost* host = CreateDialogHost(*dialogTemplate, this);
    // Handlers may destroy the window, so the handle is kept and the host looked up anew after
    // each step that runs them.
    const HWND window = host->handle;
    host->widget->setWindowModality(Qt::ApplicationModal);
    if (DispatchToWindow(window, WM_INITDIALOG, 0, 0)) FocusFirstTabStop(HostOf(window));

    // EndDialog during OnInitDialog ends the dialog before it is shown.
    if (m_bModalLoop && (host = HostOf(window)) != nullptr) {
        host->widget->show();
        QEventLoop loop;
        host->modalLoop = &loop;
        loop.exec();
        // The loop is a local of this block: a host that outlives it must not keep the pointer, or
        // a later EndDialog would use a dead loop.
        if ((host = HostOf(window)) != nullptr) host->modalLoop = nullptr;
    }
    m_bModalLoop = false;
    DestroyDialogHost(HostOf(window), true);
    return m_nModalResult;
}

BOOL CDialog::Create(CWnd*) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate || m_hWnd) return FALSE;
    m_nModalResult = -1;
    WindowHost* host = CreateDialogHost(*dialogTemplate, this);
    const HWND window = host->handle;
    const LRESULT focusFirst = DispatchToWindow(window, WM_INITDIALOG, 0, 0);
    // The WM_INITDIALOG handler may have destroyed the window; then nothing is left to show.
    if ((host = HostOf(window)) == nullptr) return FALSE;
    host->widget->show();
    if (focusFirst) FocusFirstTabStop(host);
    return TRUE;
}

BOOL CDialog::DestroyWindow() {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return FALSE;
    DestroyDialogHost(host, true);
    return TRUE;
}

// Only records the result and stops the loop; DoModal destroys the window afterwards. A dialog
// made by Create runs no loop, so its window stays until DestroyWindow.
void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bModalLoop = false;
    // The loop returns once the message being handled now is done.
    if (WindowHost* host = HostOf(m_hWnd); host && host->modalLoop) host->modalLoop->exit();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// TRUE carries control contents into the members, as OnOK asks; FALSE fills the controls, as
// OnInitDialog asks.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx{bSaveAndValidate, this};
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_CLOSE:
            // Closing takes the Cancel button's route through the message map, so both end in
            // OnCancel.
            return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        default:
            return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// Binds rControl to the first control with this id; with no window or no match rControl stays
// unchanged. The dialog keeps a plain pointer to it.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    WindowHost* dialog = HostOf(pDX->m_pDlgWnd->m_hWnd);
    if (!dialog) return;
    for (auto& control : dialog->controls) {
        if (control->id != nIDC) continue;
        control->object = &rControl;
        rControl.m_hWnd = control->handle;
        return;
    }
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw) {
    // The minimum is set without a redraw, so the slider is redrawn at most once, with both limits
    // in place.
    SendMessage(TBM_SETRANGEMIN, FALSE, nMin);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(bRedraw), nMax);
}

int CSliderCtrl::GetPos() const { return static_cast<int>(const_cast<CSliderCtrl*>(this)->SendMessage(TBM_GETPOS)); }

void CSliderCtrl::SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem) {
    // The text is copied, and a null one is stored as empty.
    m_items.push_back({nFlags, nIDNewItem, CString(lpszNewItem)});
    return TRUE;
}
