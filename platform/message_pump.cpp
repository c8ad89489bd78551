// Running the window thread's event loop for a while, for code without a
// loop of its own. Window thread only.
#include "platform/message_pump.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "platform/system.h"

namespace {

// Waits for and handles events for up to ms milliseconds.
void PumpSlice(DWORD ms) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

DWORD Elapsed(DWORD start) { return GetTickCount() - start; }

}  // namespace

void PumpMessagesFor(DWORD ms) {
    const DWORD start = GetTickCount();
    // A handler may leave the slice early (a nested loop exiting all loops),
    // so the tick clock decides when the time is up.
    for (DWORD elapsed = 0; elapsed < ms; elapsed = Elapsed(start)) PumpSlice(ms - elapsed);
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    constexpr DWORD kSliceMs = 5;
    const DWORD start = GetTickCount();
    for (DWORD elapsed = 0; elapsed < timeoutMs; elapsed = Elapsed(start)) {
        if (done()) return true;
        PumpSlice(std::min(kSliceMs, timeoutMs - elapsed));
    }
    return done();
}
