// Controls of a dialog built from a template: their notifications to the
// dialog, what code may change without notifying, and binding objects.
#include <QAbstractSlider>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

#include "platform/paint.h"
#include "support/dialog_fixture.h"

namespace {

using ControlsTest = DialogFixture;

// GetWindowText() fills its argument; this returns the text so that it can be used within an
// expectation.
CString TextOf(const CWnd& wnd) {
    CString text;
    wnd.GetWindowText(text);
    return text;
}

// The count is read again right after SetWindowText(), with no messages pumped between, so the
// notification has to come from within the call. The second "42" shows that an unchanged text
// notifies too.
TEST_F(ControlsTest, SettingEditTextRaisesEnChangeBeforeReturningEvenForTheSameText) {
    for (const wchar_t* text : {L"42", L"42", L""}) {
        const size_t before = dlg.Commands(IDC_TEST_EDIT, EN_CHANGE).size();
        dlg.m_edit.SetWindowText(text);
        const auto changes = dlg.Commands(IDC_TEST_EDIT, EN_CHANGE);
        ASSERT_EQ(changes.size(), before + 1) << ToUtf8(text);
        EXPECT_EQ(changes.back().editText, text) << "the handler sees the new text";
    }
}

TEST_F(ControlsTest, TypingRaisesEnChangeForEachKey) {
    QTest::keyClicks(W(dlg.m_edit), "123");
    const auto changes = dlg.Commands(IDC_TEST_EDIT, EN_CHANGE);
    // An ASSERT, because the indexing below needs the three entries, one for each key.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].editText, L"1");
    EXPECT_EQ(changes[2].editText, L"123");
}

// The letter and the minus sign are refused one by one, while the digits around them are kept:
// "1a2-" leaves "12".
TEST_F(ControlsTest, NumberEditAcceptsOnlyDigitsTyped) {
    QTest::keyClicks(W(dlg.m_edit2), "1a2-");
    EXPECT_EQ(TextOf(dlg.m_edit2), L"12");
}

TEST_F(ControlsTest, MultiLineEditTakesTextFromCodeWithoutEnChange) {
    // Line breaks are "\r\n" as they go in and as they come out.
    dlg.m_log.SetWindowText(L"line one\r\nline two\r\n");
    EXPECT_EQ(TextOf(dlg.m_log), L"line one\r\nline two\r\n");
    // Two line breaks make three blocks, the last one empty.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(W(dlg.m_log))->blockCount(), 3);
    // Unlike the single-line edit above, this one stays silent when code sets its text.
    EXPECT_TRUE(dlg.Commands(IDC_TEST_LOG, EN_CHANGE).empty());
    EXPECT_TRUE(static_cast<QPlainTextEdit*>(W(dlg.m_log))->isReadOnly());
}

// The slider runs from 0 to 1000, so 5000 ends at 1000 and -3 at 0. The check for scroll messages
// comes last and so covers SetPos(), the TBM_SETPOS message and the range change alike.
TEST_F(ControlsTest, SliderMovedByCodeIsClampedAndRaisesNoScroll) {
    struct Case {
        int set;
        int expected;
    };
    for (const Case c : {Case{500, 500}, Case{5000, 1000}, Case{-3, 0}, Case{250, 250}}) {
        dlg.m_slider.SetPos(c.set);
        EXPECT_EQ(dlg.m_slider.GetPos(), c.expected) << c.set;
    }
    EXPECT_EQ(dlg.m_slider.SendMessage(TBM_SETPOS, TRUE, 700), 0);
    EXPECT_EQ(dlg.m_slider.SendMessage(TBM_GETPOS), 700);
    // The position was 700, outside the new range, so it has to become 100.
    dlg.m_slider.SetRange(0, 100);  // moves the thumb to the new end
    EXPECT_EQ(dlg.m_slider.GetPos(), 100);
    EXPECT_TRUE(dlg.Of(WM_HSCROLL).empty());
}

// From 10, the right arrow gives 11, Page Up adds 200 for 211, and End goes to 1000. The high word
// of wParam carries the position after the key, and lParam the slider's handle, which leads back
// to the bound object.
TEST_F(ControlsTest, SliderMovedByTheUserRaisesScrollWithPositionAndSender) {
    dlg.m_slider.SetPos(10);
    QWidget* slider = W(dlg.m_slider);
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_PageUp);
    QTest::keyClick(slider, Qt::Key_End);
    const auto scrolls = dlg.Of(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(HIWORD(scrolls[0].wParam), 11);
    EXPECT_EQ(HIWORD(scrolls[1].wParam), 11 + 200) << "a page is a fifth of the range";
    EXPECT_EQ(HIWORD(scrolls[2].wParam), 1000);
    EXPECT_EQ(CWnd::FromHandle(reinterpret_cast<HWND>(scrolls[0].lParam)), &dlg.m_slider);
    EXPECT_EQ(dlg.m_slider.GetPos(), 1000);
}

TEST_F(ControlsTest, SliderClickAndDragRaiseScrollAndReleaseEndsIt) {
    QWidget* slider = W(dlg.m_slider);
    dlg.m_slider.SetPos(0);
    // Three pixels in from the right edge, well away from the thumb at 0.
    const QPoint far(slider->width() - 3, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, {}, far);
    ASSERT_FALSE(dlg.Of(WM_HSCROLL).empty()) << "a click on the groove moves the thumb";
    // Only a move is asked for, since how far a click on the groove goes is up to the widget
    // style.
    EXPECT_GT(dlg.m_slider.GetPos(), 0);

    // Drops the click's messages so that the drag is judged alone; the SetPos() that follows adds
    // none.
    dlg.events.clear();
    dlg.m_slider.SetPos(0);
    // Close to the left edge, where the thumb sits at position 0, so that the press takes hold of
    // it and the move drags it.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, slider->height() / 2));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
    const auto scrolls = dlg.Of(WM_HSCROLL);
    // At least one message for the drag and one for the release; the number of tracking messages
    // in between is left open.
    ASSERT_GE(scrolls.size(), 2u);
    EXPECT_EQ(LOWORD(scrolls.front().wParam), SB_THUMBTRACK);
    EXPECT_EQ(LOWORD(scrolls.back().wParam), SB_ENDSCROLL);
    EXPECT_EQ(HIWORD(scrolls.back().wParam), dlg.m_slider.GetPos());
    EXPECT_GT(dlg.m_slider.GetPos(), 0);
}

TEST_F(ControlsTest, EditLosingFocusRaisesEnKillFocus) {
    // Focus changes reach the widgets only in an active window, so this comes before the first
    // SetFocus().
    Activate();
    dlg.m_edit.SetFocus();
    EXPECT_EQ(dlg.GetFocus(), &dlg.m_edit);
    EXPECT_TRUE(dlg.Commands(IDC_TEST_EDIT, EN_KILLFOCUS).empty());
    dlg.m_edit2.SetFocus();
    EXPECT_EQ(dlg.Commands(IDC_TEST_EDIT, EN_KILLFOCUS).size(), 1u);
    EXPECT_EQ(dlg.GetFocus(), &dlg.m_edit2);
    // Leaves the second edit by a real Tab key, so its notification doesn't depend on SetFocus()
    // being called.
    QTest::keyClick(W(dlg.m_edit2), Qt::Key_Tab);
    EXPECT_EQ(dlg.Commands(IDC_TEST_EDIT2, EN_KILLFOCUS).size(), 1u);
    EXPECT_EQ(dlg.GetFocus(), &dlg.m_slider) << "tab order is template order";
}

TEST_F(ControlsTest, ClickingAButtonRaisesBnClickedUnlessDisabled) {
    QTest::mouseClick(W(dlg.m_go), Qt::LeftButton);
    EXPECT_EQ(dlg.Commands(IDC_TEST_GO, BN_CLICKED).size(), 1u);

    // EnableWindow() returns whether the window was disabled before the call, so FALSE here and
    // TRUE below are not failures.
    EXPECT_EQ(dlg.m_go.EnableWindow(FALSE), FALSE) << "it was enabled";
    EXPECT_FALSE(dlg.m_go.IsWindowEnabled());
    QTest::mouseClick(W(dlg.m_go), Qt::LeftButton);
    // Still the one click from before: the disabled button added none.
    EXPECT_EQ(dlg.Commands(IDC_TEST_GO, BN_CLICKED).size(), 1u);
    EXPECT_EQ(dlg.m_go.EnableWindow(TRUE), TRUE) << "it was disabled";
}

TEST_F(ControlsTest, BoundObjectsAreFoundByHandleAndIdentifier) {
    EXPECT_EQ(dlg.GetDlgItem(IDC_TEST_EDIT), &dlg.m_edit);
    EXPECT_EQ(dlg.GetDlgItem(IDC_TEST_SLIDER), &dlg.m_slider);
    EXPECT_EQ(CWnd::FromHandle(dlg.m_go.m_hWnd), &dlg.m_go);
    EXPECT_EQ(CWnd::FromHandle(dlg.m_hWnd), &dlg);
    EXPECT_EQ(dlg.GetDlgItem(4242), nullptr);
    // An unbound control is handed out as an object the window owns.
    CWnd* label = dlg.GetDlgItem(-1);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(TextOf(*label), L"Value:");
    // A second lookup must give the same object, not another wrapper for the same control.
    EXPECT_EQ(dlg.GetDlgItem(-1), label);
}

TEST_F(ControlsTest, WindowAndButtonTextsRoundTrip) {
    EXPECT_EQ(TextOf(dlg), L"Test dialog");
    dlg.SetWindowText(L"Renamed");
    // Read from the Qt widget itself, so the text is known to have reached the real window.
    EXPECT_EQ(W(dlg)->windowTitle(), QStringLiteral("Renamed"));
    dlg.m_go.SetWindowText(L"Run");
    EXPECT_EQ(TextOf(dlg.m_go), L"Run");
}

TEST_F(ControlsTest, LayoutFollowsDialogUnitsOfTheDialogFont) {
    const QFontMetrics fm(W(dlg)->font());
    // The average character width is taken over the 52 letters and rounded to whole pixels. A
    // horizontal dialog unit is a quarter of it, a vertical one an eighth of the font's height.
    const double avgWidth = std::lround(
        fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0);
    const double height = fm.height();
    struct Case {
        QWidget* widget;
        int x, y, cx, cy;
    };
    // The numbers are the template's, in dialog units. With an average width of 8 and a height of
    // 16, the edit at 50, 5 sized 60 by 14 would lie at 100, 10 and measure 120 by 28 pixels. One
    // pixel of tolerance allows for rounding.
    for (const Case& c : {Case{W(dlg.m_edit), 50, 5, 60, 14}, Case{W(dlg.m_slider), 5, 25, 190, 15},
                          Case{W(dlg.m_log), 5, 65, 190, 50}}) {
        const QRect g = c.widget->geometry();
        EXPECT_NEAR(g.x(), c.x * avgWidth / 4, 1);
        EXPECT_NEAR(g.y(), c.y * height / 8, 1);
        EXPECT_NEAR(g.width(), c.cx * avgWidth / 4, 1);
        EXPECT_NEAR(g.height(), c.cy * height / 8, 1);
    }
    CRect client;
    dlg.GetClientRect(&client);
    EXPECT_NEAR(client.Width(), 200 * avgWidth / 4, 1);
    EXPECT_NEAR(client.Height(), 120 * height / 8, 1);
    EXPECT_EQ(W(dlg)->minimumSize(), W(dlg)->maximumSize()) << "no WS_THICKFRAME: fixed size";
}

TEST_F(ControlsTest, DestroyWindowSendsWmDestroyWhileControlsLiveThenUnbindsAll) {
    dlg.m_edit.SetWindowText(L"bye");
    // Both handles are kept because the objects lose theirs; the checks below need them to show
    // that the old handles lead nowhere.
    const HWND window = dlg.m_hWnd;
    const HWND edit = dlg.m_edit.m_hWnd;
    ASSERT_TRUE(dlg.DestroyWindow());
    const auto destroys = dlg.Of(WM_DESTROY);
    ASSERT_EQ(destroys.size(), 1u);
    // The edit's text was read when WM_DESTROY arrived, so the control must still have been alive
    // then.
    EXPECT_EQ(destroys[0].editText, L"bye");
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_edit.m_hWnd, nullptr);
    EXPECT_EQ(dlg.m_slider.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandle(window), nullptr);
    EXPECT_EQ(WidgetOf(edit), nullptr);
    // A second call has no window left to destroy: it returns false and sends no other WM_DESTROY.
    EXPECT_FALSE(dlg.DestroyWindow());
    EXPECT_EQ(dlg.Of(WM_DESTROY).size(), 1u);
}

}  // namespace
