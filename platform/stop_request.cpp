/*
 * Turns SIGINT and SIGTERM into a number kept in one atomic, which polling callers read. Nothing
 * resets it, so a stop stays requested; a later signal only replaces the number.
 */
#include "platform/stop_request.h"

#include <atomic>
#include <csignal>

namespace {
// Lock-free, so the signal handler may store into it.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) { g_stopSignal.store(signal); }
}  // namespace

void InstallStopRequestHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested(int* signal) {
    const int s = g_stopSignal.load();
    // Written even when no stop has come, as 0.
    if (signal) *signal = s;
    return s != 0;
}
