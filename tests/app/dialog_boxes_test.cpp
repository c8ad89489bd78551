// The delay box, the drop box and the slider: what is typed or moved, what
// the relay's delay and drop become, and what the boxes and the slider show.
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QSlider>

#include "support/dialog_fixture.h"

namespace lagwell {

namespace {

class DialogBoxesTest : public testsupport::DialogFixture {
protected:
    QSlider* Slider() const { return Control<QSlider>("dropSlider"); }
    int Delay() const { return window->Engine().InForce().l2r.delayMs; }
    int Drop() const { return window->Engine().InForce().l2r.drop; }

    // Focus changes need the window to be the active one.
    void Activate() {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(DialogBoxesTest, DelayBoxFollowsItsTextAndIsTidiedWhenTheFocusLeaves) {
    const struct {
        const char* text;
        int inForce;
        const char* afterFocusLeaves;
    } cases[] = {
        {"250", 250, "250"}, {"5000", 1000, "1000"}, {"", 0, "0"},
        {"0042", 42, "42"},  {"-5", 0, "0"},         {"12ab", 12, "12"},
    };
    Open();
    Activate();
    for (const auto& c : cases) {
        Control("delay")->setFocus();
        SetText("delay", QString::fromLatin1(c.text));
        EXPECT_EQ(Delay(), c.inForce) << c.text;
        EXPECT_EQ(Text("delay"), c.text) << "untouched while the focus stays";
        QTest::keyClick(Control("delay"), Qt::Key_Tab);
        EXPECT_EQ(Text("delay"), c.afterFocusLeaves) << c.text;
        EXPECT_EQ(Delay(), c.inForce) << c.text;
    }
}

TEST_F(DialogBoxesTest, DropBoxMovesTheSliderAndKeepsItsText) {
    const struct {
        const char* text;
        int inForce;
    } cases[] = {{"0042", 42}, {"", 0}, {"1000", 1000}, {"5000", 1000}, {"7", 7}, {"-3", 0}};
    Open();
    for (const auto& c : cases) {
        SetText("drop", QString::fromLatin1(c.text));
        EXPECT_EQ(Drop(), c.inForce) << c.text;
        EXPECT_EQ(Slider()->value(), c.inForce) << c.text;
        EXPECT_EQ(Text("drop"), c.text) << "the box keeps the text as it was set";
    }
}

TEST_F(DialogBoxesTest, TypedTextIsHandledKeyByKeyAndNumberBoxesTakeDigitsOnly) {
    Open();
    QLineEdit* delay = Control("delay");
    delay->clear();
    QTest::keyClick(delay, Qt::Key_2);
    EXPECT_EQ(Delay(), 2);
    QTest::keyClicks(delay, "a5-");
    EXPECT_EQ(delay->text(), "25");
    EXPECT_EQ(Delay(), 25);

    for (const char* box : {"localPort", "remotePort", "drop"}) {
        Control(box)->clear();
        QTest::keyClicks(Control(box), "1a2- 3");
        EXPECT_EQ(Text(box), "123") << box;
    }
    // The addresses are text.
    Control("localAddress")->clear();
    QTest::keyClicks(Control("localAddress"), "host-1.lan");
    EXPECT_EQ(Text("localAddress"), "host-1.lan");
}

TEST_F(DialogBoxesTest, AFullDelayOrDropBoxRefusesMoreCharacters) {
    Open();
    for (const char* name : {"delay", "drop"}) {
        QLineEdit* box = Control(name);
        box->clear();
        QTest::keyClicks(box, "1000");
        EXPECT_EQ(box->text(), "1000") << name << ": the largest value fits";
        QTest::keyClicks(box, "99999999999999");
        const QString full = box->text();
        EXPECT_TRUE(full.startsWith("1000")) << name;
        EXPECT_LT(full.size(), 18) << name << ": the box took every character";
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(full), box->width()) << name;
        QTest::keyClick(box, Qt::Key_9);
        EXPECT_EQ(box->text(), full) << name;
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_7);
        EXPECT_EQ(box->text(), full.chopped(1) + "7") << name << ": room again after a deletion";
    }
    // The address and port boxes scroll instead.
    QTest::keyClicks(Control("localAddress"), QString(40, QLatin1Char('x')));
    EXPECT_TRUE(Text("localAddress").endsWith(QString(40, QLatin1Char('x'))));
}

TEST_F(DialogBoxesTest, UserMovesOfTheSliderRewriteTheDropBox) {
    Open();
    QSlider* slider = Slider();
    slider->setFocus();
    const struct {
        Qt::Key key;
        int drop;
    } moves[] = {{Qt::Key_Right, 1}, {Qt::Key_PageUp, 201}, {Qt::Key_Left, 200}, {Qt::Key_End, 1000}};
    for (const auto& m : moves) {
        QTest::keyClick(slider, m.key);
        EXPECT_EQ(Drop(), m.drop);
        EXPECT_EQ(Text("drop"), QString::number(m.drop));
    }
    // A move that leaves the thumb where it was changes nothing, not even a
    // box text the user left untidy.
    SetText("drop", QStringLiteral("01000"));
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(Text("drop"), "01000");
}

TEST_F(DialogBoxesTest, ClickingAndDraggingTheSliderRewriteTheDropBox) {
    Open();
    QSlider* slider = Slider();
    const int middle = slider->height() / 2;
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 3, middle));
    EXPECT_GT(Drop(), 0) << "a click on the groove moves the thumb";
    EXPECT_EQ(Text("drop"), QString::number(Drop()));

    SetText("drop", QStringLiteral("0"));
    ASSERT_EQ(slider->value(), 0);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, middle));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, middle));
    EXPECT_GT(Drop(), 0) << "the box follows the thumb while it is dragged";
    EXPECT_EQ(Text("drop"), QString::number(Drop()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, middle));
    EXPECT_EQ(Drop(), slider->value());
    EXPECT_EQ(Text("drop"), QString::number(Drop()));
}

TEST_F(DialogBoxesTest, StatisticsBoxIsReadOnlyAndResetClearsIt) {
    Open();
    auto* statistics = Control<QPlainTextEdit>("statistics");
    EXPECT_TRUE(statistics->isReadOnly());
    EXPECT_TRUE(window->StatisticsText().isEmpty());
    statistics->setPlainText(QStringLiteral("old report"));
    Click("resetStatistics");
    EXPECT_TRUE(window->StatisticsText().isEmpty());
}

}  // namespace

}  // namespace lagwell
