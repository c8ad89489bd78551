// System services: the millisecond tick, sleeping, thread priority, the
// debugger's output and the wide-to-narrow conversion. All functions may be
// called from any thread.
#pragma once

#include <string>

#include "platform/cstring.h"
#include "platform/win_types.h"

// Milliseconds of a monotonic clock, cut to 32 bits, plus the tick offset.
// Wraps every 49.7 days; compare two ticks by their signed 32-bit difference.
DWORD GetTickCount();

// Added to every tick. Tests set it to bring the 32-bit wrap within seconds
// (e.g. 0xFFFFFFFF - GetTickCount() - 2000 puts the wrap two seconds ahead).
// An atomic, so it may be changed while workers run.
void SetTickCountOffset(DWORD offset);
DWORD GetTickCountOffset();

void Sleep(DWORD milliseconds);

// Thread priority: best effort, failure is silently ignored (an unprivileged
// process on Linux may not raise it).
using HANDLE = void*;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
HANDLE GetCurrentThread();
BOOL SetThreadPriority(HANDLE thread, int priority);

// One line on standard error, UTF-8; a trailing line break in the text is not
// doubled.
void OutputDebugStringW(const wchar_t* text);

// Wide text to the narrow text of the current locale (what Windows calls the
// thread's ANSI code page). Characters the locale cannot show become '?'.
std::string WideCharToMultiByte(const CString& text);
