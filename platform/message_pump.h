// Running the window thread's messages from code that has no loop of its own
// (tests, the headless front end). Window thread only.
#pragma once

#include <functional>

#include "platform/win_types.h"

// Handles timers, posted messages and socket notifications for about ms
// milliseconds.
void PumpMessagesFor(DWORD ms);

// Handles messages until done() is true (checked after each batch) or
// timeoutMs has passed; the last value of done().
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);
