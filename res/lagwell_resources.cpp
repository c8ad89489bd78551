/*
 * Describes the main dialog, the About box and the icon in Win32 terms and hands them, with one
 * string, to the window framework. The tables are private to this file, so other code reaches them
 * only through what RegisterLagwellResources registers.
 */
#include "res/lagwell_resources.h"

#include "app/resource.h"
#include "platform/resources.h"

namespace {

// Each control's style starts from this: without WS_VISIBLE a control would be created hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Positions and sizes in dialog units; template order is the tab order.
const DialogTemplate kMainDialog{
    IDD_LAGWELL_DIALOG,
    L"Lagwell",
    257,
    171,
    DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
    WS_EX_APPWINDOW,
    L"MS Shell Dlg",
    8,
    {
        {IDC_STATIC, WC_STATIC, L"Local interface and port:", 7, 9, 97, 8, kChild | SS_RIGHT | WS_GROUP},
        {IDC_LOCAL_IP, WC_EDIT, L"", 108, 7, 90, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {IDC_STATIC, WC_STATIC, L":", 200, 9, 8, 8, kChild | SS_CENTER | WS_GROUP},
        {IDC_LOCAL_PORT, WC_EDIT, L"", 210, 7, 40, 14, kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
        {IDC_STATIC, WC_STATIC, L"Remote address and port:", 7, 25, 97, 8, kChild | SS_RIGHT | WS_GROUP},
        {IDC_REMOTE_IP, WC_EDIT, L"", 108, 23, 90, 14, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {IDC_STATIC, WC_STATIC, L":", 200, 25, 8, 8, kChild | SS_CENTER | WS_GROUP},
        {IDC_REMOTE_PORT, WC_EDIT, L"", 210, 23, 40, 14, kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL},
        {IDC_STATIC, WC_STATIC, L"Delay (ms):", 181, 43, 43, 8, kChild | SS_RIGHT | WS_GROUP},
        {IDC_DELAY, WC_EDIT, L"", 228, 41, 22, 14, kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER},
        {IDC_STATIC, WC_STATIC, L"Drop (0.1%):", 21, 44, 52, 8, kChild | SS_RIGHT | WS_GROUP},
        {IDC_DROP, WC_EDIT, L"", 79, 41, 22, 14, kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER},
        {IDC_DROP_SLIDER, WC_TRACKBAR, L"", 7, 56, 243, 15, kChild | WS_TABSTOP | TBS_HORZ | TBS_TOP | TBS_NOTICKS},
        {IDC_START, WC_BUTTON, L"START", 16, 79, 67, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
        {IDC_STOP, WC_BUTTON, L"STOP", 95, 79, 67, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
        {IDC_STATS, WC_EDIT, L"", 7, 96, 243, 68,
         kChild | WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL},
        {IDC_RESET_STATS, WC_BUTTON, L"Reset Statictics", 174, 79, 67, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    },
};

// There is no WS_THICKFRAME here, so the user cannot resize this box, unlike the main one. With
// SS_ICON the control's text names an icon resource and is not shown as text.
const DialogTemplate kAboutBox{
    IDD_ABOUTBOX,
    L"About Lagwell",
    170,
    62,
    DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    L"MS Shell Dlg",
    8,
    {
        {IDC_STATIC, WC_STATIC, L"128", 14, 14, 21, 20, kChild | SS_ICON},
        {IDC_STATIC, WC_STATIC, L"Lagwell, Version 1.0", 42, 14, 114, 8, kChild | SS_NOPREFIX | WS_GROUP},
        {IDOK, WC_BUTTON, L"OK", 113, 41, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    },
};

// LagwellIcon builds the same five paths from its list of sizes, so a size added or removed here
// has to change there as well.
const IconResource kMainIcon{
    IDR_MAINFRAME,
    {":/res/icons/lagwell-16.png", ":/res/icons/lagwell-24.png", ":/res/icons/lagwell-32.png",
     ":/res/icons/lagwell-48.png", ":/res/icons/lagwell-256.png"},
};

}  // namespace

// The templates and the icon are passed by address. They have static storage, so the pointers stay
// valid after this returns; tables local to the function would not.
void RegisterLagwellResources() {
    RegisterDialogTemplate(&kMainDialog);
    RegisterDialogTemplate(&kAboutBox);
    // In Win32 menu text the "&" is not shown: it makes the A after it the access key.
    RegisterStringResource(IDS_ABOUTBOX, L"&About Lagwell...");
    RegisterIconResource(&kMainIcon);
}
