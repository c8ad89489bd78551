// Resources as data: dialog templates (positions in dialog units), the string
// table and icons. The program registers its own at start-up; the window
// framework builds dialogs from these templates.
//
// Dialog units are turned into pixels with the dialog font's average
// character size, as Windows does: x * avgWidth / 4, y * height / 8.
#pragma once

#include <vector>

#include "platform/win_types.h"

// Window styles.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_FIXEDSYS = 0x0008;
// Static styles.
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_NOPREFIX = 0x80;
// Edit styles.
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
// Trackbar styles.
constexpr DWORD TBS_HORZ = 0x0;
constexpr DWORD TBS_TOP = 0x4;
constexpr DWORD TBS_NOTICKS = 0x10;

// Control kinds, by their Windows class names.
constexpr const wchar_t* WC_STATIC = L"Static";
constexpr const wchar_t* WC_EDIT = L"Edit";
constexpr const wchar_t* WC_BUTTON = L"Button";
constexpr const wchar_t* WC_TRACKBAR = L"msctls_trackbar32";

struct DialogItemTemplate {
    int id;                       // -1 for static texts
    const wchar_t* windowClass;   // one of the WC_* kinds
    const wchar_t* text;          // for SS_ICON: the icon's resource number as text, e.g. L"128"
    short x, y, cx, cy;           // dialog units
    DWORD style;                  // WS_*, and the kind's own styles
};

struct DialogTemplate {
    UINT id;
    const wchar_t* caption;
    short cx, cy;                 // dialog units
    DWORD style;
    DWORD exStyle;
    const wchar_t* fontName;
    int pointSize;
    std::vector<DialogItemTemplate> items;  // template order = tab order
};

// Icons: one image per file; the files are Qt resource paths (":/...") or
// file paths, one per size.
struct IconResource {
    UINT id;
    std::vector<const char*> imageFiles;
};

// Registration keeps the pointer: the template must live for the whole run
// (a static object). Registering an identifier again replaces it.
void RegisterDialogTemplate(const DialogTemplate* dialogTemplate);
void RegisterStringResource(UINT id, const wchar_t* text);
void RegisterIconResource(const IconResource* icon);

const DialogTemplate* FindDialogTemplate(UINT id);
const wchar_t* FindStringResource(UINT id);  // null if none
HICON LoadIconResource(UINT id);             // null if none
