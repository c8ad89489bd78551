// The live-window table and the posted-message queue.
//
// PostMessageW runs on any thread, so both the table (to reject dead handles)
// and the queue sit behind g_mutex, a std::mutex: Qt's own locks are invisible
// to ThreadSanitizer, and the other thread must never call into Qt. After
// queueing, the poster writes to an eventfd; a QSocketNotifier on it, living
// on the window thread, drains the queue there. Because the notifier belongs
// to the window thread's event dispatcher, posted messages are also handled
// while a nested loop (a modal dialog, a message box) runs.
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/qt_bridge.h"
#include "platform/window_host.h"

namespace {

struct PostedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

constexpr const char* kHandleProperty = "lagwellHwnd";

std::mutex g_mutex;
std::unordered_map<HWND, WindowHost*> g_live;  // guarded by g_mutex; written on the window thread only
std::deque<PostedMessage> g_queue;             // guarded by g_mutex
std::uintptr_t g_lastSerial = 0;               // window thread only

// Created once on the window thread; written by any thread after a post.
int g_wakeFd = -1;
QPointer<QSocketNotifier> g_wakeNotifier;  // window thread only
int g_dispatchDepth = 0;                   // window thread only

bool PopFor(PostedMessage& out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_queue.empty()) return false;
    out = g_queue.front();
    g_queue.pop_front();
    return true;
}

// Handles the messages queued when the wake-up came, one at a time, so a
// handler that destroys a window or ends a notification also drops the
// messages behind it; messages posted meanwhile wake the notifier again.
void DrainQueue() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(g_wakeFd, &count, sizeof count);
    size_t pending = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        pending = g_queue.size();
    }
    PostedMessage msg{};
    for (; pending > 0 && PopFor(msg); --pending) DispatchToWindow(msg.window, msg.message, msg.wParam, msg.lParam);
}

void EnsureWakeNotifier() {
    if (g_wakeFd < 0) g_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (g_wakeNotifier || g_wakeFd < 0) return;
    g_wakeNotifier = new QSocketNotifier(g_wakeFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_wakeNotifier.data(), &QSocketNotifier::activated, [] { DrainQueue(); });
}

}  // namespace

HWND RegisterHost(WindowHost* host) {
    EnsureWakeNotifier();
    host->handle = reinterpret_cast<HWND>(++g_lastSerial);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live[host->handle] = host;
    return host->handle;
}

void UnregisterHost(WindowHost* host) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.erase(host->handle);
    std::erase_if(g_queue, [host](const PostedMessage& m) { return m.window == host->handle; });
}

WindowHost* HostOf(HWND window) {
    if (!window) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_live.find(window);
    return it == g_live.end() ? nullptr : it->second;
}

void TagWidget(QWidget* widget, HWND window) {
    widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
}

HWND HandleOfWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    return reinterpret_cast<HWND>(widget->property(kHandleProperty).value<quintptr>());
}

QWidget* WidgetOf(HWND window) {
    WindowHost* host = HostOf(window);
    return host ? host->widget : nullptr;
}

void DropPostedMessages(HWND window, UINT message, WPARAM wParam) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::erase_if(g_queue, [&](const PostedMessage& m) {
        return m.window == window && m.message == message && m.wParam == wParam;
    });
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_live.contains(window)) return FALSE;
        g_queue.push_back({window, message, wParam, lParam});
    }
    // A live window means the window thread has made the eventfd already.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(g_wakeFd, &one, sizeof one);
    return TRUE;
}

DispatchScope::DispatchScope() { ++g_dispatchDepth; }
DispatchScope::~DispatchScope() { --g_dispatchDepth; }
bool DispatchScope::Active() { return g_dispatchDepth > 0; }

LRESULT DispatchToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowHost* host = HostOf(window);
    if (!host || !host->object) return 0;
    DispatchScope scope;
    return host->object->WindowProc(message, wParam, lParam);
}

void NotifyDialog(const WindowHost& control, WORD code) {
    if (!control.dialog) return;
    DispatchToWindow(control.dialog->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                     reinterpret_cast<LPARAM>(control.handle));
}
