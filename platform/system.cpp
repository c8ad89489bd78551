#include "platform/system.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cwchar>

namespace {

std::atomic<DWORD> g_tickOffset{0};

// What GetCurrentThread hands out: like Windows' pseudo handle, it stands for
// "the calling thread" wherever it is used, so it is never a real thread id.
HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<DWORD>(ms) + g_tickOffset.load(std::memory_order_relaxed);
}

void SetTickCountOffset(DWORD offset) { g_tickOffset.store(offset, std::memory_order_relaxed); }

DWORD GetTickCountOffset() { return g_tickOffset.load(std::memory_order_relaxed); }

void Sleep(DWORD milliseconds) {
    const int savedErrno = errno;
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handled on this thread must not cut the sleep short.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
    }
    errno = savedErrno;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

// Linux has no per-thread priority for normal threads but a per-thread nice
// value (setpriority on the thread's id); each Windows step above normal is one
// nice step down. Raising needs a privilege an ordinary user usually lacks.
BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != kCurrentThreadPseudoHandle) {
        return FALSE;
    }
    const int nice = std::clamp(-priority, -20, 19);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0 ? TRUE : FALSE;
}

// Leaves errno alone: a trace written between a failed call and
// WSAGetLastError must not change the error it reports.
void OutputDebugStringW(const wchar_t* text) {
    const int savedErrno = errno;
    std::string line = ToUtf8(CString(text));
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    // One write per line keeps lines of different threads apart.
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    errno = savedErrno;
}

std::string WideCharToMultiByte(const CString& text) {
    std::string out;
    out.reserve(text.str().size());
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (wchar_t wc : text.str()) {
        const size_t n = std::wcrtomb(bytes, wc, &state);
        if (n == static_cast<size_t>(-1)) {
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(bytes, n);
        }
    }
    return out;
}
