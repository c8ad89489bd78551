// The control window: construction, control binding, the message map,
// initialisation, and the handlers that keep the delay box, the drop box and
// the drop slider in step with the settings in force. The relay's own
// handlers (START, STOP, timer, socket event, worker error, destruction) are
// in relay/. Window thread only.
#include "app/LagwellDlg.h"

#include "app/str_to_number.h"
#include "platform/app.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/resources.h"

CLagwellDlg::CLagwellDlg(CString strSection)
    : CDialogEx(IDD_LAGWELL_DIALOG, nullptr), m_strSection(std::move(strSection)) {
    CWinApp* app = AfxGetApp();
    m_hIcon = app ? app->LoadIcon(IDR_MAINFRAME) : LoadIconResource(IDR_MAINFRAME);
}

// A window that went without WM_DESTROY (never shown, or torn down by its
// owner) must still not leave a worker running or a socket open.
CLagwellDlg::~CLagwellDlg() { StopRelay(); }

void CLagwellDlg::DoDataExchange(CDataExchange* pDX) {
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LOCAL_IP, m_editLocalIP);
    DDX_Control(pDX, IDC_LOCAL_PORT, m_editLocalPort);
    DDX_Control(pDX, IDC_REMOTE_IP, m_editRemoteIP);
    DDX_Control(pDX, IDC_REMOTE_PORT, m_editRemotePort);
    DDX_Control(pDX, IDC_DELAY, m_editDelay);
    DDX_Control(pDX, IDC_DROP, m_editDrop);
    DDX_Control(pDX, IDC_DROP_SLIDER, m_sliderDrop);
    DDX_Control(pDX, IDC_START, m_btnStart);
    DDX_Control(pDX, IDC_STOP, m_btnStop);
    DDX_Control(pDX, IDC_STATS, m_editStats);
}

BEGIN_MESSAGE_MAP(CLagwellDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_START, &CLagwellDlg::OnBnClickedStart)
    ON_BN_CLICKED(IDC_STOP, &CLagwellDlg::OnBnClickedStop)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_WM_HSCROLL()
    ON_EN_CHANGE(IDC_DROP, &CLagwellDlg::OnEnChangeDrop)
    ON_EN_CHANGE(IDC_DELAY, &CLagwellDlg::OnEnChangeDelay)
    ON_EN_KILLFOCUS(IDC_DELAY, &CLagwellDlg::OnEnKillfocusDelay)
    ON_MESSAGE(WM_LOCAL_SOCKET_EVENT, &CLagwellDlg::OnLocalSocketEvent)
    ON_MESSAGE(WM_WORKER_ERROR, &CLagwellDlg::OnWorkerError)
    ON_BN_CLICKED(IDC_RESET_STATS, &CLagwellDlg::OnBnClickedResetStats)
END_MESSAGE_MAP()

BOOL CLagwellDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    if (!InitRelay()) {
        MessageBox(L"ERROR !!!", nullptr, MB_ICONERROR);
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

bool CLagwellDlg::InitRelay() {
    CreatePacketPool();

    CString strLocalIP, strRemoteIP;
    UINT nLocalPort = 0, nRemotePort = 0;
    LoadSettings(strLocalIP, nLocalPort, strRemoteIP, nRemotePort);

    CString text;
    m_editLocalIP.SetWindowText(strLocalIP);
    text.Format(L"%d", static_cast<int>(nLocalPort));
    m_editLocalPort.SetWindowText(text);
    m_editRemoteIP.SetWindowText(strRemoteIP);
    text.Format(L"%d", static_cast<int>(nRemotePort));
    m_editRemotePort.SetWindowText(text);

    // Runs OnEnChangeDelay, which limits the delay in force to 1000 while the
    // box still shows the loaded figure.
    text.Format(L"%d", m_nDelayMS.load());
    m_editDelay.SetWindowText(text);

    m_sliderDrop.SetRange(0, kDropMapSlots, FALSE);
    m_sliderDrop.SetPos(m_nDrop1000.load());
    // Runs OnEnChangeDrop, which turns a negative loaded count into 0.
    text.Format(L"%d", m_nDrop1000.load());
    m_editDrop.SetWindowText(text);

    m_editStats.SetWindowText(L"");
    m_btnStart.EnableWindow(TRUE);
    m_btnStop.EnableWindow(FALSE);
    return true;
}

void CLagwellDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CDialogEx dlgAbout(IDD_ABOUTBOX);
        dlgAbout.DoModal();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

// The minimised window shows the icon centred in its client area.
void CLagwellDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CLagwellDlg::OnQueryDragIcon() { return m_hIcon; }

// Every move of the thumb, by drag, key or click, lands here; moves made by
// code do not.
void CLagwellDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    CDialogEx::OnHScroll(nSBCode, nPos, pScrollBar);
    const int nPosition = m_sliderDrop.GetPos();
    if (nPosition == m_nDrop1000.load()) return;
    // Stored first, so the EN_CHANGE raised by the text below finds the
    // value unchanged and leaves the slider alone.
    m_nDrop1000.store(nPosition);
    CString text;
    text.Format(L"%d", nPosition);
    m_editDrop.SetWindowText(text);
}

// The box keeps what the user typed; the count in force is limited to the
// map's 1000 slots.
void CLagwellDlg::OnEnChangeDrop() {
    CString text;
    m_editDrop.GetWindowText(text);
    int nDrop = StrToNumber(text);
    if (nDrop > kDropMapSlots) nDrop = kDropMapSlots;
    if (nDrop != m_nDrop1000.load()) {
        m_nDrop1000.store(nDrop);
        m_sliderDrop.SetPos(nDrop);
    }
}

// The delay in force follows every keystroke, limited to 1000 ms; the box
// itself is tidied only when the focus leaves it.
void CLagwellDlg::OnEnChangeDelay() {
    CString text;
    m_editDelay.GetWindowText(text);
    const int nDelay = StrToNumber(text);
    m_nDelayMS.store(nDelay < 1000 ? nDelay : 1000);
}

void CLagwellDlg::OnEnKillfocusDelay() {
    CString text;
    text.Format(L"%d", m_nDelayMS.load());
    m_editDelay.SetWindowText(text);
}
