// The dialog keys, the close box, and the modal life cycle: DoModal returns
// the code given to EndDialog after WM_DESTROY has been handled.
#include <QApplication>
#include <QTimer>

#include "platform/resources.h"
#include "support/dialog_fixture.h"

namespace {

using DialogKeysTest = DialogFixture;

TEST_F(DialogKeysTest, EnterPressesAFocusedButtonElseIsIdokAndEscapeIsIdcancel) {
    struct Case {
        const char* name;
        int control;  // where the key is pressed
        Qt::Key key;
        // Two rows expect -1: on Go the key only clicks the button, so no dialog result is
        // recorded.
        int result;  // m_nModalResult afterwards
        bool goClicked;
    };
    const Case cases[] = {
        {"Return on Go", IDC_TEST_GO, Qt::Key_Return, -1, true},
        {"keypad Enter on Go", IDC_TEST_GO, Qt::Key_Enter, -1, true},
        {"Return in an edit", IDC_TEST_EDIT, Qt::Key_Return, IDOK, false},
        {"Return on the slider", IDC_TEST_SLIDER, Qt::Key_Return, IDOK, false},
        {"Return in the log", IDC_TEST_LOG, Qt::Key_Return, IDOK, false},
        {"Escape in an edit", IDC_TEST_EDIT, Qt::Key_Escape, IDCANCEL, false},
        {"Escape on Go", IDC_TEST_GO, Qt::Key_Escape, IDCANCEL, false},
    };
    for (const Case& c : cases) {
        // A new dialog for each row, so neither the result nor the recorded commands carry over
        // from the row before.
        CTestDlg d;
        ASSERT_TRUE(d.Create());
        QTest::keyClick(W(*d.GetDlgItem(c.control)), c.key);
        EXPECT_EQ(d.m_nModalResult, c.result) << c.name;
        // The exact count also fails a key that both clicks Go and ends the dialog.
        EXPECT_EQ(d.Commands(IDC_TEST_GO, BN_CLICKED).size(), c.goClicked ? 1u : 0u) << c.name;
        EXPECT_NE(W(d), nullptr) << c.name << ": a modeless dialog only records the result";
    }
}

TEST_F(DialogKeysTest, CloseBoxIsIdcancelAndTheWindowStaysUntilDestroyed) {
    // QWidget::close returns false when the close event was refused, so the widget is still there
    // for the checks below.
    EXPECT_TRUE(W(dlg)->close() == false) << "the close is the dialog's to decide";
    EXPECT_EQ(dlg.m_nModalResult, IDCANCEL);
    EXPECT_NE(W(dlg), nullptr);
}

// Runs fn from the modal loop; nothing after guard has gone.
void Later(const QObject& guard, std::function<void()> fn) { QTimer::singleShot(20, &guard, std::move(fn)); }

TEST(DoModal, ReturnsTheEndDialogCodeAfterWmDestroy) {
    RegisterTestDialog();
    struct Case {
        const char* name;
        std::function<void(CTestDlg&)> act;
        INT_PTR result;
    };
    const Case cases[] = {
        {"Enter in an edit", [](CTestDlg& d) { QTest::keyClick(WidgetOf(d.m_edit.m_hWnd), Qt::Key_Return); }, IDOK},
        {"Escape", [](CTestDlg& d) { QTest::keyClick(WidgetOf(d.m_edit.m_hWnd), Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](CTestDlg& d) { WidgetOf(d.m_hWnd)->close(); }, IDCANCEL},
        {"window menu Close", [](CTestDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, IDCANCEL},
        {"posted message ending it", [](CTestDlg& d) { d.PostMessage(WM_TEST_POSTED, 0x10000, 0); }, 42},
    };
    for (const Case& c : cases) {
        CTestDlg d;
        // Only the last row posts WM_TEST_POSTED, so 42 can come from that row alone; the others
        // must end the dialog by their own route.
        d.onEvent = [&d](const CTestDlg::Event& e) {
            if (e.message == WM_TEST_POSTED) d.EndDialog(42);
        };
        // Copied while the dialog is open, because m_edit.m_hWnd is null again once DoModal
        // returns.
        HWND edit = nullptr;
        // Declared after d and edit, so it is destroyed before them; a timer still pending then
        // dies with it instead of running on dangling references.
        QObject guard;
        // Has to be queued before DoModal, which blocks; its loop is what fires the timer.
        Later(guard, [&] {
            edit = d.m_edit.m_hWnd;
            c.act(d);
        });
        EXPECT_EQ(d.DoModal(), c.result) << c.name;
        EXPECT_EQ(d.Of(WM_DESTROY).size(), 1u) << c.name;
        EXPECT_EQ(d.m_hWnd, nullptr) << c.name;
        EXPECT_EQ(d.m_edit.m_hWnd, nullptr) << c.name;
        // Proves that act really ran. The next check then shows that the old handle no longer
        // leads to a widget.
        EXPECT_NE(edit, nullptr) << c.name;
        EXPECT_EQ(WidgetOf(edit), nullptr) << c.name;
    }
}

TEST(DoModal, EndDialogDuringInitSkipsTheLoop) {
    RegisterTestDialog();
    struct EndsAtInit : CTestDlg {
        BOOL OnInitDialog() override {
            CTestDlg::OnInitDialog();
            // No timer is queued here, so nothing else would end the dialog if the modal loop did
            // start.
            EndDialog(7);
            return TRUE;
        }
    } d;
    EXPECT_EQ(d.DoModal(), 7);
    EXPECT_EQ(d.Of(WM_DESTROY).size(), 1u);
}

TEST(DoModal, UnknownTemplateGivesMinusOne) {
    // RegisterTestDialog is not called here; the id 4242 is expected to match no template, which
    // fails both DoModal and Create.
    CDialog d(4242);
    EXPECT_EQ(d.DoModal(), -1);
    EXPECT_FALSE(d.Create());
}

TEST(DoModal, InitReturningTrueFocusesTheFirstTabStopElseKeepsItsOwnChoice) {
    RegisterTestDialog();
    struct FocusesAtInit : CTestDlg {
        BOOL result = TRUE;
        BOOL OnInitDialog() override {
            CTestDlg::OnInitDialog();
            // Picks the second edit on purpose: returning TRUE must move the focus on to m_edit,
            // and returning FALSE must leave it here.
            m_edit2.SetFocus();
            return result;
        }
    };
    for (BOOL init : {TRUE, FALSE}) {
        FocusesAtInit d;
        d.result = init;
        CWnd* focused = nullptr;
        QObject guard;
        Later(guard, [&] {
            // Read inside the loop, after the initial focus is settled and before EndDialog takes
            // the windows away.
            focused = d.GetFocus();
            d.EndDialog(IDOK);
        });
        d.DoModal();
        EXPECT_EQ(focused, init ? static_cast<CWnd*>(&d.m_edit) : &d.m_edit2) << init;
    }
}

TEST(DialogLifetime, DestroyingTheObjectReleasesItsWindowWithoutWmDestroy) {
    RegisterTestDialog();
    HWND window = nullptr;
    HWND slider = nullptr;
    {
        CTestDlg d;
        ASSERT_TRUE(d.Create());
        // The handles are copied out so that they can still be looked up after d is gone.
        window = d.m_hWnd;
        slider = d.m_slider.m_hWnd;
        // Set after Create, so messages sent during creation do not count; from here on any
        // recorded message fails the test.
        d.onEvent = [](const CTestDlg::Event& e) { ADD_FAILURE() << "message " << e.message << " after release"; };
    }
    EXPECT_EQ(WidgetOf(window), nullptr);
    EXPECT_EQ(WidgetOf(slider), nullptr);
    EXPECT_FALSE(PostMessageW(window, WM_TEST_POSTED, 0, 0));
}

}  // namespace
