// Painting a window in its WM_PAINT handler. Window thread only.
#pragma once

#include "platform/wnd.h"

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Valid only inside the WM_PAINT handler of the window it is made for.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    BOOL DrawIcon(int x, int y, HICON hIcon);
    // The value passed as wParam of WM_ICONERASEBKGND.
    WPARAM GetSafeHdc() const { return reinterpret_cast<WPARAM>(this); }

private:
    struct Impl;
    Impl* m_impl;
};

// SM_CXICON and SM_CYICON: the large icon's size in pixels; 0 for others.
int GetSystemMetrics(int index);
