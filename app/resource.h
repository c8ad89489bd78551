// Resource identifiers of the program: dialogs, controls, strings, icons,
// menu commands, timers and the program's own window messages.
#pragma once

#include "platform/win_types.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDS_ABOUTBOX = 101;
constexpr UINT IDD_LAGWELL_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;

constexpr int IDC_LOCAL_IP = 1000;
constexpr int IDC_LOCAL_PORT = 1001;
constexpr int IDC_REMOTE_IP = 1002;
constexpr int IDC_REMOTE_PORT = 1003;
constexpr int IDC_DELAY = 1004;
constexpr int IDC_DROP = 1005;
constexpr int IDC_DROP_SLIDER = 1006;
constexpr int IDC_START = 1007;
constexpr int IDC_STOP = 1008;
constexpr int IDC_STATS = 1009;
constexpr int IDC_RESET_STATS = 1011;
constexpr int IDC_STATIC = -1;

constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr UINT_PTR IDT_STATS = 101;

constexpr UINT WM_LOCAL_SOCKET_EVENT = WM_USER + 1;
constexpr UINT WM_WORKER_ERROR = WM_USER + 2;
