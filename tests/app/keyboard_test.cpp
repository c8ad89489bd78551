// Enter, Escape, Tab and the close box in the real window.
#include <QPlainTextEdit>
#include <QSlider>

#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using KeyboardTest = testsupport::DialogFixture;

// Each case presses one key in one control and expects the window to close with the matching
// result. Escape rejects even from the START button, where Enter would press the button instead.
TEST_F(KeyboardTest, EnterOffAButtonAcceptsEscapeRejects) {
    const struct {
        const char* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QDialog::DialogCode result;
    } cases[] = {
        {"localAddress", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"localPort", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"remoteAddress", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"remotePort", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"delay", Qt::Key_Enter, Qt::KeypadModifier, QDialog::Accepted},
        {"drop", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"dropSlider", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"statistics", Qt::Key_Return, Qt::NoModifier, QDialog::Accepted},
        {"delay", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
        {"start", Qt::Key_Escape, Qt::NoModifier, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        // The case before closed the window, so each one opens it again.
        Open();
        QWidget* control = Control<QWidget>(c.control);
        control->setFocus();
        // -1 is neither Accepted (1) nor Rejected (0). A dialog's result starts at 0, so without
        // this an Escape that set nothing would still match.
        window->setResult(-1);
        QTest::keyClick(control, c.key, c.modifiers);
        EXPECT_EQ(window->result(), c.result) << c.control;
        EXPECT_FALSE(window->isVisible()) << c.control;
        EXPECT_TRUE(boxes.empty()) << c.control;
    }
}

TEST_F(KeyboardTest, EnterOnAButtonPressesIt) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Open();
        // The test sends no datagram, so the relay only has to arm, and nothing needs to listen on
        // the remote port.
        UseLoopback(testsupport::UdpEndpoint::FreePort(), 9);
        window->setResult(-1);
        QTest::keyClick(Control<QPushButton>("start"), key);
        // Still -1, so the key reached the button alone and did not also accept the dialog.
        EXPECT_EQ(window->result(), -1) << "the window goes on";
        EXPECT_TRUE(window->Engine().IsArmed());
        EXPECT_TRUE(Enabled("stop"));
        QTest::keyClick(Control<QPushButton>("stop"), key);
        EXPECT_FALSE(window->Engine().IsArmed());
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(KeyboardTest, TheCloseBoxRejectsAndStopsTheRelay) {
    Open();
    UseLoopback(testsupport::UdpEndpoint::FreePort(), 9);
    Click("start");
    // Were the relay not armed, the checks on the engine after the close would prove nothing.
    ASSERT_TRUE(window->Engine().IsArmed());
    window->close();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Engine().IsArmed());
    EXPECT_EQ(window->Engine().LocalSocket(), -1);
}

// From the first box, seven Tabs reach START (scripts/screenshot.sh counts
// on it): the window starts with the focus on the first box, and the tab
// order is the template's order, less the disabled STOP.
TEST_F(KeyboardTest, TabFollowsTheTemplateOrder) {
    Open();
    window->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // START is at index 7, hence the seven Tabs. The first box stands at both ends, so the last
    // Tab checks that the order wraps round.
    const char* order[] = {"localAddress", "localPort", "remoteAddress", "remotePort",      "delay",       "drop",
                           "dropSlider",   "start",     "statistics",    "resetStatistics", "localAddress"};
    EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(order[0])) << "the first tab stop has the focus";
    for (size_t i = 1; i < std::size(order); ++i) {
        // The key goes to whichever control has the focus now, so each Tab carries on from where
        // the one before really landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(order[i])) << order[i];
    }
}

}  // namespace

}  // namespace lagwell
