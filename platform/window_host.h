// The window framework's own bookkeeping behind a window handle. Internal to
// platform/*.cpp; the layers above see only HWND and CWnd.
//
// A handle is a serial number, never reused, that the live-window table maps
// to its WindowHost. Every toolkit callback (signals, events, timers, posted
// messages) carries the handle, not the host, and looks it up when it runs,
// so a callback that fires after its window was destroyed finds nothing and
// does nothing.
//
// Threads: everything here is window thread only, except the live-window
// table and the posted-message queue, which window_registry.cpp guards with
// one std::mutex so PostMessageW may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/dialog.h"
#include "platform/resources.h"
#include "platform/win_types.h"

class QEventLoop;
class QIcon;
class QTimer;
class QWidget;

enum class ControlKind { Dialog, Static, Edit, MultiLineEdit, Button, Slider };

struct WindowHost {
    HWND handle = nullptr;
    ControlKind kind = ControlKind::Dialog;
    // The dialog's top-level widget, or a control's widget (a child of the
    // dialog's widget, deleted with it).
    QWidget* widget = nullptr;
    CWnd* object = nullptr;                             // the bound object, or null
    int id = 0;                                         // a control's identifier
    WindowHost* dialog = nullptr;                       // a control's dialog; null for a dialog
    std::vector<std::unique_ptr<WindowHost>> controls;  // a dialog's controls, in template order
    std::map<UINT_PTR, QTimer*> timers;                 // children of widget; stopped, never deleted, by KillTimer
    std::unique_ptr<CWnd> ownedObject;                  // made by GetDlgItem/GetFocus when nothing was bound
    CMenu windowMenu;                                   // a dialog's window menu
    QEventLoop* modalLoop = nullptr;                    // DoModal's loop while it runs
    bool codeChange = false;                            // a slider's or multi-line edit's value is being set by code
    bool destroying = false;                            // DestroyDialogHost has begun
};

// The live-window table.
HWND RegisterHost(WindowHost* host);
// Removes the host from the table and drops the messages still queued for it.
void UnregisterHost(WindowHost* host);
WindowHost* HostOf(HWND window);  // null when not live
// Records the window's handle on its widget; HandleOfWidget reads it back
// (null for widgets the framework did not make).
void TagWidget(QWidget* widget, HWND window);
HWND HandleOfWidget(const QWidget* widget);

// Drops queued messages for window with this message and wParam.
void DropPostedMessages(HWND window, UINT message, WPARAM wParam);

// Marks a dispatch that the toolkit started (a signal, event, timer or posted
// message): a window destroyed inside one must not have its widgets deleted
// under the toolkit's feet, so deletion is deferred to the event loop.
class DispatchScope {
public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
    static bool Active();
};

// Sends the message through the window's bound object within a
// DispatchScope; 0 and nothing done when the window is gone or unbound.
LRESULT DispatchToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A WM_COMMAND notification from a control to its dialog.
void NotifyDialog(const WindowHost& control, WORD code);

// Dialog windows (dialog_window.cpp). CreateDialogHost builds the widgets
// from the template and binds dialog to the new window. DestroyDialogHost
// sends WM_DESTROY first when sendDestroy is set, then stops the timers,
// unbinds every object and deletes the window.
WindowHost* CreateDialogHost(const DialogTemplate& dialogTemplate, CDialog* dialog);
void DestroyDialogHost(WindowHost* host, bool sendDestroy);
void FocusFirstTabStop(WindowHost* host);
void ResetWindowMenu(CMenu& menu);
void ShowWindowMenu(WindowHost* host, int globalX, int globalY);

// The toolkit icon behind an icon handle (resources.cpp); null for null.
const QIcon* IconOf(HICON icon);

// The widget whose paint event is being dispatched as WM_PAINT; null outside
// one (paint.cpp).
QWidget* CurrentPaintWidget();
void DispatchPaint(QWidget* widget, HWND window);
