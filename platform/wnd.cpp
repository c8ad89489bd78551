// CWnd: message-map dispatch, default handling and the members that act on
// the window's widget. Window thread only, except PostMessage.
#include "platform/wnd.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <algorithm>

#include "platform/paint.h"
#include "platform/window_host.h"

namespace {

// Searches the most derived map first and then its bases, so a derived class's entry hides a base
// entry for the same message. An entry with a null pfn ends each table. WM_COMMAND must also match
// the control and the notification: wParam 0x03000005 finds only an entry with nID 5 and nCode
// 0x0300 (EN_CHANGE).
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message, WPARAM wParam) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND && (e->nID != LOWORD(wParam) || e->nCode != HIWORD(wParam))) continue;
            return e;
        }
    }
    return nullptr;
}

QString ToQString(LPCWSTR text) { return text ? QString::fromWCharArray(text) : QString(); }

// The object a control's handle is handed out as: the bound one, else one the
// window owns for its life.
CWnd* ObjectFor(WindowHost& host) {
    if (!host.object) {
        host.ownedObject = std::make_unique<CWnd>();
        // Binding the new object makes later lookups return the same pointer and lets messages for
        // the control reach it. The pointer belongs to the host, so callers must not delete it.
        host.ownedObject->m_hWnd = host.handle;
        host.object = host.ownedObject.get();
    }
    return host.object;
}

// A control leads to its dialog, a dialog to itself and null to null, so the callers below work
// from either kind of window.
WindowHost* DialogOf(WindowHost* host) { return host && host->dialog ? host->dialog : host; }

// Only for hosts of kind Slider, which DefWindowProc checks; the cast relies on it. After a change
// the page step is worked out again: a range of 0 to 100 gives 20, and a range of 0 to 3 gives 0,
// raised to 1.
LRESULT SliderMessage(WindowHost& host, UINT message, LPARAM lParam) {
    auto* slider = static_cast<QSlider*>(host.widget);
    if (message == TBM_GETPOS) return slider->value();
    // Moves made by code raise no WM_HSCROLL; the flag tells the slider's
    // signal handlers so (setting the range may move the value too).
    const bool saved = host.codeChange;
    host.codeChange = true;
    const int value = static_cast<int>(lParam);
    if (message == TBM_SETPOS) slider->setValue(value);
    if (message == TBM_SETRANGEMIN) slider->setMinimum(value);
    if (message == TBM_SETRANGEMAX) slider->setMaximum(value);
    // A trackbar's page is a fifth of its range.
    slider->setPageStep(std::max(1, (slider->maximum() - slider->minimum()) / 5));
    // Put back rather than cleared, so a call nested in another change made by code does not end
    // the outer one's marking early.
    host.codeChange = saved;
    return 0;
}

}  // namespace

CWnd::~CWnd() {
    WindowHost* host = HostOf(m_hWnd);
    // An object that is no longer the bound one must leave the window alone.
    if (host && host->object == this) {
        if (host->dialog) {
            // A control's widget belongs to its dialog and lives on; only the binding is cut, so
            // that messages no longer reach a dead object.
            host->object = nullptr;
        } else {
            // No WM_DESTROY is sent: the derived part of this object is already gone, and its
            // handlers could not run.
            DestroyDialogHost(host, false);
        }
    }
    m_hWnd = nullptr;
}

// Finds only an object already bound; unlike GetDlgItem it makes none, so a live control may still
// give null.
CWnd* CWnd::FromHandle(HWND window) {
    WindowHost* host = HostOf(window);
    return host ? host->object : nullptr;
}

// The root of every chain: the null base function stops FindEntry, and the single entry is just
// the terminator, so nothing matches here and the message goes to DefWindowProc.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers may send messages of their own; Default() must still see the
    // message its handler was called for.
    const CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    const AFX_MSGMAP_ENTRY* entry = FindEntry(GetMessageMap(), message, wParam);
    const LRESULT result = entry ? entry->pfn(this, wParam, lParam) : DefWindowProc(message, wParam, lParam);
    // Written after the handler returns, so a handler must not delete the object it runs on.
    m_current = saved;
    return result;
}

// Runs the handler at once on the caller's stack and opens no DispatchScope, unlike messages that
// come through DispatchToWindow.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

// Only queues; the handler runs later on the window thread. FALSE means the handle was not live.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(m_hWnd, message, wParam, lParam);
}

// Repeats the message with its original parameters, whatever the handler did with its own copies.
// It makes sense only while a handler runs.
LRESULT CWnd::Default() { return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return 0;
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    // Goes back through the message map so that a WM_CLOSE handler decides; this
                    // function has no case for WM_CLOSE and closes nothing by itself.
                    return SendMessage(WM_CLOSE);
                case SC_MINIMIZE:
                    host->widget->showMinimized();
                    return 0;
                case SC_RESTORE:
                    host->widget->showNormal();
                    return 0;
                default:
                    return 0;
            }
        case WM_SETICON:
            // A null icon handle leaves the present icon in place. wParam is not looked at, so
            // ICON_SMALL and ICON_BIG set the same window icon.
            if (const QIcon* icon = IconOf(reinterpret_cast<HICON>(lParam))) host->widget->setWindowIcon(*icon);
            return 0;
        case TBM_GETPOS:
        case TBM_SETPOS:
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            // These numbers start at WM_USER, where a dialog may have messages of its own, so the
            // kind must be checked before the widget is treated as a slider.
            return host->kind == ControlKind::Slider ? SliderMessage(*host, message, lParam) : 0;
        default:
            return 0;
    }
}

// These base handlers ignore their arguments, because Default() takes the message from m_current.
// An override can call them to get the default handling.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

void CWnd::SetWindowText(LPCWSTR text) {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return;
    const QString value = ToQString(text);
    // The casts below depend on kind matching the class of the widget.
    switch (host->kind) {
        case ControlKind::Dialog:
            host->widget->setWindowTitle(value);
            break;
        case ControlKind::Edit: {
            // QLineEdit reports a change only when the text differs; an edit
            // control reports every setting of its text.
            auto* edit = static_cast<QLineEdit*>(host->widget);
            if (edit->text() == value) {
                NotifyDialog(*host, EN_CHANGE);
            } else {
                edit->setText(value);
            }
            break;
        }
        case ControlKind::MultiLineEdit:
            // A multi-line edit raises no EN_CHANGE for text set by code. Its
            // line breaks are "\r\n" outside, one line break inside.
            host->codeChange = true;
            static_cast<QPlainTextEdit*>(host->widget)->setPlainText(QString(value).replace("\r\n", "\n"));
            host->codeChange = false;
            break;
        case ControlKind::Static:
            static_cast<QLabel*>(host->widget)->setText(value);
            break;
        case ControlKind::Button:
            static_cast<QPushButton*>(host->widget)->setText(value);
            break;
        case ControlKind::Slider:
            break;
    }
}

// Undoes the line-break change of SetWindowText, so "a\nb" inside a multi-line edit is returned as
// "a\r\nb".
void CWnd::GetWindowText(CString& text) const {
    WindowHost* host = HostOf(m_hWnd);
    QString value;
    if (host) {
        switch (host->kind) {
            case ControlKind::Dialog:
                value = host->widget->windowTitle();
                break;
            case ControlKind::Edit:
                value = static_cast<QLineEdit*>(host->widget)->text();
                break;
            case ControlKind::MultiLineEdit:
                value = static_cast<QPlainTextEdit*>(host->widget)->toPlainText().replace("\n", "\r\n");
                break;
            case ControlKind::Static:
                value = static_cast<QLabel*>(host->widget)->text();
                break;
            case ControlKind::Button:
                value = static_cast<QPushButton*>(host->widget)->text();
                break;
            case ControlKind::Slider:
                break;
        }
    }
    // Assigned in every case: a window that is gone, or a slider, empties the caller's string.
    text = CString(value.toStdWString());
}

// Returns the former state, not success: TRUE if the window was disabled before. FALSE can mean it
// was enabled or that it no longer exists.
BOOL CWnd::EnableWindow(BOOL enable) {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return FALSE;
    const BOOL wasDisabled = host->widget->isEnabled() ? FALSE : TRUE;
    host->widget->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    WindowHost* host = HostOf(m_hWnd);
    // Qt counts a widget as disabled while its parent is, so a control in a disabled dialog gives
    // FALSE.
    return host && host->widget->isEnabled() ? TRUE : FALSE;
}

void CWnd::SetFocus() {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return;
    if (host->dialog) {
        host->widget->setFocus(Qt::OtherFocusReason);
    } else {
        // A dialog is brought to the front instead, and which of its controls has the focus is
        // left as it was.
        host->widget->activateWindow();
    }
}

CWnd* CWnd::GetFocus() const {
    WindowHost* dialog = DialogOf(HostOf(m_hWnd));
    if (!dialog) return nullptr;
    // The dialog's focus child, also while the window is not the active one.
    for (QWidget* w = dialog->widget->focusWidget(); w && w != dialog->widget; w = w->parentWidget()) {
        // The focus may sit on an inner widget that carries no handle; HostOf then gives null, and
        // the walk goes on to the parent until it meets a control of this dialog.
        if (WindowHost* host = HostOf(HandleOfWidget(w)); host && host->dialog == dialog) return ObjectFor(*host);
    }
    return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const {
    WindowHost* dialog = DialogOf(HostOf(m_hWnd));
    if (!dialog) return nullptr;
    // In template order, so the first control wins if several share an identifier.
    for (auto& control : dialog->controls) {
        if (control->id == id) return ObjectFor(*control);
    }
    return nullptr;
}

// With revert set, the menu is rebuilt and null is returned. Otherwise the pointer leads into the
// host itself and is valid only while the dialog lives.
CMenu* CWnd::GetSystemMenu(BOOL revert) {
    WindowHost* dialog = DialogOf(HostOf(m_hWnd));
    if (!dialog) return nullptr;
    if (revert) {
        ResetWindowMenu(dialog->windowMenu);
        return nullptr;
    }
    return &dialog->windowMenu;
}

BOOL CWnd::IsIconic() const {
    WindowHost* host = HostOf(m_hWnd);
    return host && host->widget->isMinimized() ? TRUE : FALSE;
}

void CWnd::GetClientRect(CRect* rect) const {
    WindowHost* host = HostOf(m_hWnd);
    *rect = CRect{};
    // The rectangle has been reset by now, so a window that is gone leaves no old values behind.
    // rect must not be null.
    if (!host) return;
    rect->right = host->widget->width();
    rect->bottom = host->widget->height();
}
