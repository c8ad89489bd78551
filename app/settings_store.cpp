// The six settings of a section, read once when the window opens and written
// at every START and STOP. Window thread only.
#include "app/LagwellDlg.h"
#include "app/settings_defaults.h"
#include "app/str_to_number.h"
#include "platform/app.h"

namespace {
constexpr LPCWSTR kLocalIP = L"LocalIP";
constexpr LPCWSTR kLocalPort = L"LocalPort";
constexpr LPCWSTR kRemoteIP = L"RemoteIP";
constexpr LPCWSTR kRemotePort = L"RemotePort";
constexpr LPCWSTR kDelayMS = L"DelayMS";
constexpr LPCWSTR kDrop1000 = L"Drop1000";
}  // namespace

void CLagwellDlg::LoadSettings(CString& strLocalIP, UINT& nLocalPort, CString& strRemoteIP, UINT& nRemotePort) {
    CWinApp* app = AfxGetApp();
    strLocalIP = app->GetProfileString(m_strSection, kLocalIP, kDefaultAddress);
    nLocalPort = app->GetProfileInt(m_strSection, kLocalPort, kDefaultLocalPort);
    strRemoteIP = app->GetProfileString(m_strSection, kRemoteIP, kDefaultAddress);
    nRemotePort = app->GetProfileInt(m_strSection, kRemotePort, kDefaultRemotePort);
    m_nDelayMS.store(static_cast<int>(app->GetProfileInt(m_strSection, kDelayMS, m_nDelayMS.load())));
    // The drop map has 1000 slots: a stored count above that means "drop all".
    // A negative one is left for the drop box's change handling, which reads
    // it as 0.
    const int nDrop = static_cast<int>(app->GetProfileInt(m_strSection, kDrop1000, m_nDrop1000.load()));
    m_nDrop1000.store(nDrop > kDropMapSlots ? kDropMapSlots : nDrop);
}

void CLagwellDlg::SaveSettings() {
    CString strLocalIP, strLocalPort, strRemoteIP, strRemotePort;
    m_editLocalIP.GetWindowText(strLocalIP);
    m_editLocalPort.GetWindowText(strLocalPort);
    m_editRemoteIP.GetWindowText(strRemoteIP);
    m_editRemotePort.GetWindowText(strRemotePort);

    // Each write stands alone; one that fails does not stop the others.
    CWinApp* app = AfxGetApp();
    app->WriteProfileString(m_strSection, kLocalIP, strLocalIP);
    app->WriteProfileInt(m_strSection, kLocalPort, StrToNumber(strLocalPort));
    app->WriteProfileString(m_strSection, kRemoteIP, strRemoteIP);
    app->WriteProfileInt(m_strSection, kRemotePort, StrToNumber(strRemotePort));
    app->WriteProfileInt(m_strSection, kDelayMS, m_nDelayMS.load());
    app->WriteProfileInt(m_strSection, kDrop1000, m_nDrop1000.load());
}
