// CPaintDC: a QPainter on the window's widget, open only while that widget's
// paint event is dispatched as WM_PAINT. Window thread only.
#include "platform/paint.h"

#include <QIcon>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "platform/window_host.h"

namespace {

// DispatchPaint marks one widget as being painted for the length of a WM_PAINT, and a CPaintDC
// made meanwhile opens a QPainter only if its window has that widget. Otherwise it holds no
// painter and DrawIcon returns FALSE.
constexpr int kLargeIconSize = 32;
QWidget* g_paintWidget = nullptr;

}  // namespace

struct CPaintDC::Impl {
    std::unique_ptr<QPainter> painter;
};

QWidget* CurrentPaintWidget() { return g_paintWidget; }

void DispatchPaint(QWidget* widget, HWND window) {
    // Put back afterwards rather than cleared, so a paint dispatched inside another leaves the
    // outer widget current.
    QWidget* saved = g_paintWidget;
    g_paintWidget = widget;
    DispatchToWindow(window, WM_PAINT, 0, 0);
    g_paintWidget = saved;
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_impl(new Impl) {
    WindowHost* host = pWnd ? HostOf(pWnd->m_hWnd) : nullptr;
    if (host && host->widget == g_paintWidget) m_impl->painter = std::make_unique<QPainter>(host->widget);
}

CPaintDC::~CPaintDC() { delete m_impl; }

BOOL CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
    const QIcon* icon = IconOf(hIcon);
    if (!m_impl->painter || !icon) return FALSE;
    icon->paint(m_impl->painter.get(), QRect(x, y, kLargeIconSize, kLargeIconSize));
    return TRUE;
}

int GetSystemMetrics(int index) { return index == SM_CXICON || index == SM_CYICON ? kLargeIconSize : 0; }
