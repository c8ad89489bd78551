// Who answers message boxes. By default a real modal box is shown; tests and
// the headless front end install a handler that records the box and answers
// it. Window thread only.
#pragma once

#include <functional>

#include "platform/cstring.h"
#include "platform/win_types.h"

struct MessageBoxRecord {
    HWND owner;
    CString text;
    CString caption;  // already resolved: the application's name for a null caption
    UINT type;        // MB_* buttons and icon
};

// The handler returns the answer (IDOK ...). An empty handler brings back the
// real box.
using MessageBoxHandler = std::function<int(const MessageBoxRecord&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
