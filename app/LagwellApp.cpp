#include "app/LagwellApp.h"

#include "app/LagwellDlg.h"
#include "platform/winsock.h"
#include "res/lagwell_resources.h"

CString SectionFromCommandLine(LPCWSTR lpCmdLine) {
    return (lpCmdLine && lpCmdLine[0] != L'\0') ? CString(lpCmdLine) : CString(L"#1");
}

BOOL CLagwellApp::InitInstance() {
    CWinApp::InitInstance();
    RegisterLagwellResources();

    // Named before the dialog exists, so its first settings load already
    // reads the right store.
    SetRegistryKey(L"Marlpit-Works");

    // Started before the dialog and released after it, so every socket is
    // closed and every worker joined first.
    WSAStartup(0x0202);
    {
        CLagwellDlg dlg(SectionFromCommandLine(m_lpCmdLine));
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
    }
    WSACleanup();

    // The program ends with the dialog.
    return FALSE;
}
