// Enter, Escape, Tab and the close box in the real window.
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>

#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

class KeyboardTest : public testsupport::DialogFixture {
protected:
    // Armed on loopback: a relay runs until STOP.
    void OpenAndStart() {
        Open();
        UseLoopback(UdpEndpoint::FreePort(), 9);
        Click("start");
        ASSERT_TRUE(window->Engine().IsArmed());
    }
    bool Ended() const { return window->result() == QDialog::Rejected && !window->isVisible(); }
};

// Enter during a run once closed the window at once: the run ended and
// nothing was saved. Now it ends the entry and the window goes on.
TEST_F(KeyboardTest, EnterInABoxOrOnTheSliderKeepsTheWindowAndTheRun) {
    const struct {
        const char* control;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"localAddress", Qt::Key_Return, Qt::NoModifier},  {"localPort", Qt::Key_Return, Qt::NoModifier},
        {"remoteAddress", Qt::Key_Return, Qt::NoModifier}, {"remotePort", Qt::Key_Return, Qt::NoModifier},
        {"delay", Qt::Key_Enter, Qt::KeypadModifier},      {"drop", Qt::Key_Return, Qt::NoModifier},
        {"dropSlider", Qt::Key_Return, Qt::NoModifier},    {"statistics", Qt::Key_Return, Qt::NoModifier},
    };
    OpenAndStart();
    window->setResult(-1);
    for (const auto& c : cases) {
        QWidget* control = Control<QWidget>(c.control);
        control->setFocus();
        QTest::keyClick(control, c.key, c.modifiers);
        EXPECT_EQ(window->result(), -1) << c.control;
        EXPECT_TRUE(window->isVisible()) << c.control;
        EXPECT_TRUE(window->Engine().IsArmed()) << c.control;
    }
    EXPECT_TRUE(boxes.empty());
}

// Enter applies what was typed, as typing does, and the box shows the
// value in force, as when the focus leaves it.
TEST_F(KeyboardTest, EnterInTheDelayOrDropBoxShowsTheValueInForce) {
    const struct {
        const char* box;
        const char* typed;
        const char* shown;
        int LinkValues::*field;
        int inForce;
    } cases[] = {
        {"delay", "0042", "42", &LinkValues::delayMs, 42}, {"delay", "5000", "1000", &LinkValues::delayMs, 1000},
        {"delay", "", "0", &LinkValues::delayMs, 0},       {"drop", "007", "7", &LinkValues::drop, 7},
        {"drop", "", "0", &LinkValues::drop, 0},
    };
    Open();
    for (const auto& c : cases) {
        QLineEdit* box = Control(c.box);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, c.typed);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(box->text(), c.shown) << c.box << " " << c.typed;
        EXPECT_EQ(window->Engine().InForce().r2l.*c.field, c.inForce);
        EXPECT_EQ(window->Engine().InForce().l2r.*c.field, c.inForce) << c.box << " " << c.typed;
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(KeyboardTest, EnterOnAButtonPressesIt) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        Open();
        UseLoopback(UdpEndpoint::FreePort(), 9);
        window->setResult(-1);
        QTest::keyClick(Control<QPushButton>("start"), key);
        EXPECT_EQ(window->result(), -1) << "the window goes on";
        EXPECT_TRUE(window->Engine().IsArmed());
        EXPECT_TRUE(Enabled("stop"));
        QTest::keyClick(Control<QPushButton>("stop"), key);
        EXPECT_FALSE(window->Engine().IsArmed());
        EXPECT_TRUE(window->isVisible());
    }
}

// Escape wherever the focus is, the close box and the window menu's Close.
const struct {
    const char* name;
    std::function<void(RelayWindow&)> close;
} kWaysToClose[] = {
    {"Escape in a box", [](RelayWindow& w) { QTest::keyClick(w.Control<QLineEdit>("delay"), Qt::Key_Escape); }},
    {"Escape on the slider", [](RelayWindow& w) { QTest::keyClick(w.Control<QSlider>("dropSlider"), Qt::Key_Escape); }},
    {"the close box", [](RelayWindow& w) { w.close(); }},
    {"Close in the window menu", [](RelayWindow& w) { w.WindowMenu().actions().at(3)->trigger(); }},
};

TEST_F(KeyboardTest, WithoutARelayEscapeAndTheCloseBoxEndTheWindowAtOnce) {
    for (const auto& way : kWaysToClose) {
        Open();
        way.close(*window);
        EXPECT_TRUE(Ended()) << way.name;
        EXPECT_TRUE(boxes.empty()) << way.name;
    }
}

// While a relay runs (armed, or relaying a captured client) each way asks
// first; No keeps the window and the run, Yes stops the relay and ends.
TEST_F(KeyboardTest, WhileARelayRunsEscapeAndTheCloseBoxAskFirst) {
    UdpEndpoint echo;
    echo.StartEcho();
    UdpEndpoint client;
    for (const bool captured : {false, true}) {
        for (const auto& way : kWaysToClose) {
            SCOPED_TRACE(std::string(way.name) + (captured ? ", relaying" : ", armed"));
            const std::uint16_t localPort = UdpEndpoint::FreePort();
            Open();
            UseLoopback(localPort, echo.Port());
            Click("start");
            if (captured) {
                client.SendTo(localPort, "first");
                ASSERT_TRUE(WaitFor([&] { return HasBox(kLoopStartedText); }, 3000));
            }
            boxes.clear();
            window->setResult(-1);

            answer = QMessageBox::No;
            way.close(*window);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Stop the relay and quit?");
            EXPECT_EQ(boxes[0].caption, "Lagwell");
            EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->result(), -1);
            EXPECT_TRUE(captured ? window->Engine().IsRunning() : window->Engine().IsArmed());

            answer = QMessageBox::Yes;
            way.close(*window);
            EXPECT_EQ(boxes.size(), 2u);
            EXPECT_TRUE(Ended());
            EXPECT_FALSE(window->Engine().IsArmed());
            EXPECT_FALSE(window->Engine().IsRunning());
            EXPECT_EQ(window->Engine().LocalSocket(), -1);
            boxes.clear();
        }
    }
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
