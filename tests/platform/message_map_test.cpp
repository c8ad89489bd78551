// Message-map dispatch without a window: the derived map first, then the base
// maps; WM_COMMAND matched on control and code; Default() and unmatched
// messages reach DefWindowProc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wnd.h"

namespace {

constexpr UINT WM_DOUBLE = WM_USER + 7;

class BaseWnd : public CWnd {
public:
    // The tests compare this whole list, so both the choice of handler and the order of calls are
    // checked.
    std::vector<std::string> log;
    void OnGoBase() { log.push_back("base go"); }
    void OnStopBase() { log.push_back("base stop"); }
    void OnTimer(UINT_PTR id) {
        log.push_back("base timer " + std::to_string(id));
        // The base call passes the message on to DefWindowProc, so one WM_TIMER logs two lines:
        // "base timer 5", then "default 275 5".
        CWnd::OnTimer(id);
    }
    // Logs nothing; the tests see it only through its result, 21 giving 42.
    LRESULT OnDouble(WPARAM, LPARAM lParam) { return lParam * 2; }

protected:
    // The end of the chain for messages no entry takes. The result -5 cannot be confused with that
    // of a handler in these tests.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM) override {
        log.push_back("default " + std::to_string(message) + " " + std::to_string(wParam));
        return -5;
    }
    DECLARE_MESSAGE_MAP()
};

// Reuses control 10 of the base map, so its own entry must win there, while control 11 still has
// to be found in BaseWnd.
class DerivedWnd : public BaseWnd {
public:
    void OnGoDerived() { log.push_back("derived go"); }
    void OnChange() { log.push_back("derived change"); }

protected:
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_BN_CLICKED(10, &BaseWnd::OnGoBase)
    ON_BN_CLICKED(11, &BaseWnd::OnStopBase)
    ON_WM_TIMER()
    ON_MESSAGE(WM_DOUBLE, &BaseWnd::OnDouble)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
    ON_BN_CLICKED(10, &DerivedWnd::OnGoDerived)
    ON_EN_CHANGE(10, &DerivedWnd::OnChange)
END_MESSAGE_MAP()
// clang-format on

TEST(MessageMap, DispatchesToTheFirstMatchingEntryFromDerivedToBase) {
    struct Case {
        UINT message;
        WPARAM wParam;
        std::vector<std::string> log;
    };
    // In the expected text 273 is WM_COMMAND, 275 is WM_TIMER and 1123 is WM_USER (1024) + 99.
    // BN_CLICKED is 0, so control 12 clicked gives a plain wParam of 12. Control 11 with EN_CHANGE
    // falls through because the base entry for 11 wants BN_CLICKED.
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), {"derived go"}},
        {WM_COMMAND, MAKEWPARAM(10, EN_CHANGE), {"derived change"}},
        {WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), {"base stop"}},
        {WM_COMMAND, MAKEWPARAM(11, EN_CHANGE), {"default 273 " + std::to_string(MAKEWPARAM(11, EN_CHANGE))}},
        {WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), {"default 273 12"}},
        {WM_TIMER, 5, {"base timer 5", "default 275 5"}},
        {WM_USER + 99, 3, {"default 1123 3"}},
    };
    for (const Case& c : cases) {
        DerivedWnd wnd;
        wnd.WindowProc(c.message, c.wParam, 0);
        EXPECT_EQ(wnd.log, c.log) << "message " << c.message << " wParam " << c.wParam;
    }
}

TEST(MessageMap, HandlerResultAndDefaultResultAreReturned) {
    DerivedWnd wnd;
    EXPECT_EQ(wnd.SendMessage(WM_DOUBLE, 0, 21), 42);
    EXPECT_EQ(wnd.SendMessage(WM_USER + 99), -5);
}

// Default() in a handler works on the message that handler was called for,
// even after the handler sent another message.
class NestingWnd : public BaseWnd {
public:
    // The nested WM_DOUBLE must not replace the current message: Default() still has to pass on
    // WM_TIMER with its id. BaseWnd::OnTimer is not called, so "default 275 9" is the only line
    // logged.
    void OnTimer(UINT_PTR) {
        SendMessage(WM_DOUBLE, 0, 1);
        Default();
    }

protected:
    DECLARE_MESSAGE_MAP()
};

// clang-format off
BEGIN_MESSAGE_MAP(NestingWnd, BaseWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()
// clang-format on

TEST(MessageMap, DefaultUsesTheMessageOfItsOwnHandler) {
    NestingWnd wnd;
    wnd.WindowProc(WM_TIMER, 9, 0);
    EXPECT_EQ(wnd.log, std::vector<std::string>{"default 275 9"});
}

}  // namespace
