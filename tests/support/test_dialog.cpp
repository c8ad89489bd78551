/*
 * Builds a dialog from a template in memory and keeps a log of the messages that reach its
 * handlers. The template has to be registered before a dialog that uses its id is created.
 * DoDataExchange then binds the controls, and the mapped handlers pass their message to Record,
 * which appends an Event and calls the test's hook. Tests read the log back through Of and
 * Commands.
 */
#include "support/test_dialog.h"

#include "platform/resources.h"

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The controls have to fit the 200 by 120 area: the slider ends at 5 + 190 = 195 across, the log
// at 65 + 50 = 115 down.
const DialogTemplate kTestDialog{
    IDD_TEST_DIALOG,
    L"Test dialog",
    200,
    120,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
    0,
    L"MS Shell Dlg",
    8,
    {
        {-1, WC_STATIC, L"Value:", 5, 7, 40, 8, kChild | SS_RIGHT},
        {IDC_TEST_EDIT, WC_EDIT, L"", 50, 5, 60, 14, kChild | WS_BORDER | WS_TABSTOP},
        {IDC_TEST_EDIT2, WC_EDIT, L"", 120, 5, 60, 14, kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER},
        {IDC_TEST_SLIDER, WC_TRACKBAR, L"", 5, 25, 190, 15, kChild | WS_TABSTOP | TBS_NOTICKS},
        {IDC_TEST_GO, WC_BUTTON, L"Go", 5, 45, 50, 14, kChild | WS_TABSTOP},
        {IDC_TEST_OTHER, WC_BUTTON, L"Other", 60, 45, 50, 14, kChild | WS_TABSTOP},
        {IDC_TEST_LOG, WC_EDIT, L"", 5, 65, 190, 50, kChild | WS_BORDER | ES_MULTILINE | ES_READONLY},
    },
};

}  // namespace

// The template has static storage, so the pointer handed over stays valid until the program ends.
void RegisterTestDialog() { RegisterDialogTemplate(&kTestDialog); }

// clang-format off
BEGIN_MESSAGE_MAP(CTestDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_EN_CHANGE(IDC_TEST_EDIT, &CTestDlg::OnEditChange)
    ON_EN_CHANGE(IDC_TEST_LOG, &CTestDlg::OnLogChange)
    ON_EN_KILLFOCUS(IDC_TEST_EDIT, &CTestDlg::OnEditKillFocus)
    ON_EN_KILLFOCUS(IDC_TEST_EDIT2, &CTestDlg::OnEdit2KillFocus)
    ON_BN_CLICKED(IDC_TEST_GO, &CTestDlg::OnGo)
    ON_BN_CLICKED(IDC_TEST_OTHER, &CTestDlg::OnOther)
    ON_MESSAGE(WM_TEST_POSTED, &CTestDlg::OnPosted)
    ON_MESSAGE(WM_TEST_SOCKET, &CTestDlg::OnSocket)
END_MESSAGE_MAP()
// clang-format on

void CTestDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    // Record reads the text through m_edit, so this binding must exist before the first recorded
    // message.
    DDX_Control(pDX, IDC_TEST_EDIT, m_edit);
    DDX_Control(pDX, IDC_TEST_EDIT2, m_edit2);
    DDX_Control(pDX, IDC_TEST_LOG, m_log);
    DDX_Control(pDX, IDC_TEST_SLIDER, m_slider);
    DDX_Control(pDX, IDC_TEST_GO, m_go);
    DDX_Control(pDX, IDC_TEST_OTHER, m_other);
}

BOOL CTestDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    // Needs m_slider bound to its control, hence after the base call.
    m_slider.SetRange(0, 1000);
    return TRUE;
}

std::vector<CTestDlg::Event> CTestDlg::Of(UINT message) const {
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.message == message) out.push_back(e);
    return out;
}

// Matches the whole wParam, id in the low word and code in the high word: IDC_TEST_EDIT (100) with
// EN_CHANGE (0x0300) is 0x03000064.
std::vector<CTestDlg::Event> CTestDlg::Commands(int id, WORD code) const {
    std::vector<Event> out;
    for (const Event& e : Of(WM_COMMAND))
        if (e.wParam == MAKEWPARAM(static_cast<WORD>(id), code)) out.push_back(e);
    return out;
}

void CTestDlg::Record(UINT message, WPARAM wParam, LPARAM lParam) {
    CString text;
    m_edit.GetWindowText(text);
    const Event event{message, wParam, lParam, text, std::this_thread::get_id()};
    events.push_back(event);
    // A copy: the hook may run a nested loop that records more events.
    if (onEvent) onEvent(event);
}

void CTestDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // Recorded before the base acts on it, so a command that closes the dialog is logged ahead of
    // WM_DESTROY. nID keeps its low four bits, which Windows uses internally.
    Record(WM_SYSCOMMAND, nID, lParam);
    CDialogEx::OnSysCommand(nID, lParam);
}

void CTestDlg::OnTimer(UINT_PTR nIDEvent) { Record(WM_TIMER, nIDEvent, 0); }

void CTestDlg::OnDestroy() {
    // The controls are still there while WM_DESTROY is handled.
    Record(WM_DESTROY, 0, 0);
    CDialogEx::OnDestroy();
}

void CTestDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // Packs the arguments back into one wParam: code 4 at position 1000 gives 0x03E80004. The
    // position is cut to 16 bits, which the slider's range of 0 to 1000 fits.
    Record(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(nSBCode), static_cast<WORD>(nPos)),
           reinterpret_cast<LPARAM>(pScrollBar ? pScrollBar->m_hWnd : nullptr));
}

void CTestDlg::OnEditChange() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, EN_CHANGE), 0); }
void CTestDlg::OnLogChange() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_LOG, EN_CHANGE), 0); }
void CTestDlg::OnEditKillFocus() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT, EN_KILLFOCUS), 0); }
void CTestDlg::OnEdit2KillFocus() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_EDIT2, EN_KILLFOCUS), 0); }
void CTestDlg::OnGo() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_GO, BN_CLICKED), 0); }
void CTestDlg::OnOther() { Record(WM_COMMAND, MAKEWPARAM(IDC_TEST_OTHER, BN_CLICKED), 0); }

LRESULT CTestDlg::OnPosted(WPARAM wParam, LPARAM lParam) {
    Record(WM_TEST_POSTED, wParam, lParam);
    return 0;
}

LRESULT CTestDlg::OnSocket(WPARAM wParam, LPARAM lParam) {
    Record(WM_TEST_SOCKET, wParam, lParam);
    return 0;
}
