// Window timers: one QTimer per (window, identifier), a child of the window's
// widget so it goes with the window. Window thread only.
#include <QTimer>
#include <QWidget>

#include "platform/window_host.h"
#include "platform/wnd.h"

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC callback) {
    WindowHost* host = HostOf(m_hWnd);
    if (!host || callback) return 0;
    QTimer*& timer = host->timers[nIDEvent];
    if (!timer) {
        timer = new QTimer(host->widget);
        timer->setTimerType(Qt::PreciseTimer);
        const HWND window = m_hWnd;
        QObject::connect(timer, &QTimer::timeout, timer,
                         [window, nIDEvent] { DispatchToWindow(window, WM_TIMER, nIDEvent, 0); });
    }
    timer->start(static_cast<int>(nElapse));
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    WindowHost* host = HostOf(m_hWnd);
    if (!host) return FALSE;
    auto it = host->timers.find(nIDEvent);
    if (it == host->timers.end() || !it->second->isActive()) return FALSE;
    // Stopped, not deleted: KillTimer is often called from the timer's own
    // handler, inside the QTimer's signal.
    it->second->stop();
    return TRUE;
}
