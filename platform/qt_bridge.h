// For tests and the front ends' main files only: the Qt widget behind a
// window handle, to act on it as a user would (clicks, keys, focus).
#pragma once

#include "platform/win_types.h"

class QWidget;

// Null when the handle names no live window.
QWidget* WidgetOf(HWND window);
