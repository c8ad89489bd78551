// CWnd::MessageBox: the installed handler, or a real modal QMessageBox whose
// nested loop keeps timers and posted messages flowing. Window thread only.
#include "platform/message_box.h"

#include <QMessageBox>
#include <QWidget>

#include "platform/app.h"
#include "platform/qt_bridge.h"
#include "platform/wnd.h"

namespace {

// The caption is resolved once into a MessageBoxRecord, so an installed handler and the Qt box
// work from the same data. The helpers then translate both ways: MB_* bits to an icon and buttons
// on the way in, the button clicked to an ID* code on the way out.
MessageBoxHandler g_handler;  // window thread only

// An empty application name counts as missing, just like a null one or no application object.
CString DefaultCaption() {
    const CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName && *app->m_pszAppName) return CString(app->m_pszAppName);
    return CString(L"Lagwell");
}

QMessageBox::Icon IconFor(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons ButtonsFor(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_YESNO:
            return QMessageBox::Yes | QMessageBox::No;
        default:
            return QMessageBox::Ok;
    }
}

// A result that is none of the four buttons becomes IDOK for an MB_OK box and IDCANCEL otherwise,
// so an MB_YESNO caller can get IDCANCEL too.
int AnswerOf(int button, UINT type) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = std::move(handler); }

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    const MessageBoxRecord record{m_hWnd, CString(text), caption ? CString(caption) : DefaultCaption(), type};
    if (g_handler) {
        // A copy: the handler may replace itself.
        const MessageBoxHandler handler = g_handler;
        return handler(record);
    }
    QWidget* owner = WidgetOf(m_hWnd);
    // window() climbs from a control to its top-level window; a handle with no live widget gives a
    // box without a parent.
    QMessageBox box(IconFor(type), QString::fromStdWString(record.caption.str()),
                    QString::fromStdWString(record.text.str()), ButtonsFor(type), owner ? owner->window() : nullptr);
    return AnswerOf(box.exec(), type);
}
