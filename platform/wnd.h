// CWnd and message maps: windows that handle numbered messages through a
// table of handlers, as the program's logic expects.
//
// Threads: every member of CWnd runs on the window thread (the thread that
// created the toolkit's application object), except PostMessage and the free
// function PostMessageW, which any thread may call: the message is queued and
// handled later on the window thread through the message map, also while a
// modal dialog or message box runs its own loop.
#pragma once

#include "platform/cstring.h"
#include "platform/win_types.h"

class CWnd;
class CMenu;
struct CRect;
using CScrollBar = CWnd;  // the sender of WM_HSCROLL, as a window

// One message-map entry. For WM_COMMAND, nID and nCode select the control
// and its notification; for other messages both are 0.
using AFX_PMSG = LRESULT (*)(CWnd* target, WPARAM wParam, LPARAM lParam);
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    AFX_PMSG pfn;
};
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root
    const AFX_MSGMAP_ENTRY* lpEntries;     // ends with an entry whose pfn is null
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
};

// Thread-safe: queues the message for the window; FALSE when the handle does
// not name a live window (the message is then dropped).
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;  // releases a window still attached, without WM_DESTROY
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;  // the window while it exists, else null
    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object bound to a window handle (the window's own object, or the
    // control object bound with DDX_Control); null if none.
    static CWnd* FromHandle(HWND window);

    // Dispatches through the message map; unmapped messages go to
    // DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // For a single-line edit, setting the text raises EN_CHANGE at the parent
    // before the call returns, exactly as typing does.
    void SetWindowText(LPCWSTR text);
    void GetWindowText(CString& text) const;
    BOOL EnableWindow(BOOL enable = TRUE);  // the previous state: TRUE if it was disabled
    BOOL IsWindowEnabled() const;
    void SetFocus();
    CWnd* GetFocus() const;  // the focused window of this window's dialog, or null
    CWnd* GetDlgItem(int id) const;

    // WM_TIMER with nIDEvent every nElapse ms until KillTimer; setting an
    // identifier again restarts it. The callback must be null.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC callback);
    BOOL KillTimer(UINT_PTR nIDEvent);  // harmless when the timer does not run

    // Modal box owned by this window: a nested loop keeps timers and posted
    // messages flowing. A null caption shows the application's name. See
    // platform/message_box.h for the handler that tests install.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // The window menu. On Linux it opens from the dialog's background (right
    // click) or with Alt+Space; its items are sent as WM_SYSCOMMAND.
    CMenu* GetSystemMenu(BOOL revert);
    BOOL IsIconic() const;
    void GetClientRect(CRect* rect) const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Default handling of the message being dispatched.
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Base handlers: each passes the current message to Default().
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnDestroy();
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    HCURSOR OnQueryDragIcon();

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    CurrentMessage m_current{0, 0, 0};
    friend class WindowHost;
};

// Message-map macros. In the class: DECLARE_MESSAGE_MAP(). In the source:
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialogEx)
//       ON_BN_CLICKED(IDC_GO, &CMyDlg::OnGo)
//   END_MESSAGE_MAP()
#define DECLARE_MESSAGE_MAP()                             \
protected:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();         \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                               \
        using ThisClass [[maybe_unused]] = theClass;                                \
        using TheBaseClass = baseClass;                                             \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                   \
    {0, 0, 0, nullptr}};                                                    \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                            \
    }

#define ON_COMMAND_CODE_(code, id, memberFxn)                                     \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id),                  \
     [](CWnd* w, WPARAM, LPARAM) -> LRESULT { (static_cast<ThisClass*>(w)->*(memberFxn))(); return 0; }},
#define ON_COMMAND(id, memberFxn) ON_COMMAND_CODE_(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_COMMAND_CODE_(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_COMMAND_CODE_(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_COMMAND_CODE_(EN_KILLFOCUS, id, memberFxn)

#define ON_MESSAGE(message, memberFxn) \
    {static_cast<UINT>(message), 0, 0, \
     [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT { return (static_cast<ThisClass*>(w)->*(memberFxn))(wp, lp); }},

#define ON_WM_SYSCOMMAND()                                                     \
    {WM_SYSCOMMAND, 0, 0, [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {       \
         static_cast<ThisClass*>(w)->OnSysCommand(static_cast<UINT>(wp), lp); \
         return 0;                                                             \
     }},
#define ON_WM_PAINT() \
    {WM_PAINT, 0, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnPaint(); return 0; }},
#define ON_WM_QUERYDRAGICON()                                                                       \
    {WM_QUERYDRAGICON, 0, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT {                              \
         return reinterpret_cast<LRESULT>(static_cast<ThisClass*>(w)->OnQueryDragIcon());         \
     }},
#define ON_WM_TIMER()                                                                                \
    {WM_TIMER, 0, 0, [](CWnd* w, WPARAM wp, LPARAM) -> LRESULT {                                     \
         static_cast<ThisClass*>(w)->OnTimer(static_cast<UINT_PTR>(wp));                           \
         return 0;                                                                                   \
     }},
#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, 0, [](CWnd* w, WPARAM, LPARAM) -> LRESULT { static_cast<ThisClass*>(w)->OnDestroy(); return 0; }},
#define ON_WM_HSCROLL()                                                                                        \
    {WM_HSCROLL, 0, 0, [](CWnd* w, WPARAM wp, LPARAM lp) -> LRESULT {                                          \
         static_cast<ThisClass*>(w)->OnHScroll(LOWORD(wp), HIWORD(wp),                                        \
                                               CWnd::FromHandle(reinterpret_cast<HWND>(lp)));                 \
         return 0;                                                                                             \
     }},
