// WSAAsyncSelect: a QSocketNotifier on the window thread turns a waiting
// datagram into one posted message per arming.
//
// Threads: arming and ending run on the window thread. The table is guarded
// by g_mutexWatches only so that closesocket, which calls EndWatch through
// g_pfnEndReadNotification, stays race-free when a worker closes a socket
// that was never watched; a watched socket is closed on the window thread.
#include <fcntl.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/async_select_hook.h"
#include "platform/qt_bridge.h"
#include "platform/window_host.h"
#include "platform/winsock.h"

namespace {

struct Watch {
    QPointer<QSocketNotifier> notifier;  // a child of the window's widget: gone with the window
    HWND window;
    UINT message;
};

std::mutex g_mutexWatches;
std::map<SOCKET, Watch> g_watches;  // guarded by g_mutexWatches

void EndWatch(SOCKET s) {
    Watch watch;
    {
        std::lock_guard<std::mutex> lock(g_mutexWatches);
        auto it = g_watches.find(s);
        if (it == g_watches.end()) return;
        watch = it->second;
        g_watches.erase(it);
    }
    delete watch.notifier.data();
    DropPostedMessages(watch.window, watch.message, static_cast<WPARAM>(s));
}

}  // namespace

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events) {
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return SOCKET_ERROR;
    EndWatch(s);
    if (events == 0 || message == 0) return 0;
    QWidget* widget = WidgetOf(window);
    if (!widget) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    if (!(events & FD_READ)) return 0;

    auto* notifier = new QSocketNotifier(static_cast<qintptr>(s), QSocketNotifier::Read, widget);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, s, window, message] {
        notifier->setEnabled(false);
        PostMessageW(window, message, static_cast<WPARAM>(s), MAKELPARAM(static_cast<WORD>(FD_READ), 0));
    });
    {
        std::lock_guard<std::mutex> lock(g_mutexWatches);
        g_watches[s] = {notifier, window, message};
    }
    // Written once: closesocket may read it on any thread.
    if (g_pfnEndReadNotification != &EndWatch) g_pfnEndReadNotification = &EndWatch;
    return 0;
}
