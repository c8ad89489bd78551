// The delay box, the drop box and the slider: what is typed or moved, what
// the relay's delay and drop become, and what the boxes and the slider show.
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <string>

#include "app/link_dialog.h"
#include "relay/drop_slots.h"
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
        // ASSERT_TRUE fits only a function that returns void, and a failure leaves this helper,
        // not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(DialogBoxesTest, DelayAndDropBoxesFollowTheirTextAndAreTidiedWhenTheFocusLeaves) {
    const struct {
        const char* box;
        const char* text;
        int inForce;
        const char* afterFocusLeaves;
    } cases[] = {
        {"delay", "250", 250, "250"}, {"delay", "5000", 1000, "1000"},
        {"delay", "", 0, "0"},        {"delay", "0042", 42, "42"},
        {"delay", "-5", 0, "0"},      {"delay", "12ab", 12, "12"},
        {"drop", "0042", 42, "42"},   {"drop", "", 0, "0"},
        {"drop", "-3", 0, "0"},
    };
    Open();
    Activate();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        const int LinkValues::*field = std::string(c.box) == "delay" ? &LinkValues::delayMs : &LinkValues::drop;
        Control(c.box)->setFocus();
        SetText(c.box, QString::fromLatin1(c.text));
        EXPECT_EQ(window->Engine().InForce().r2l.*field, c.inForce);
        EXPECT_EQ(window->Engine().InForce().l2r.*field, c.inForce);
        EXPECT_EQ(Text(c.box), c.text) << "untouched while the focus stays";
        QTest::keyClick(Control(c.box), Qt::Key_Tab);
        EXPECT_EQ(Text(c.box), c.afterFocusLeaves);
        EXPECT_EQ(window->Engine().InForce().r2l.*field, c.inForce);
        EXPECT_EQ(window->Engine().InForce().l2r.*field, c.inForce);
    }
}

// A count above the most is in force as the most, and the box says so at
// once; any other text stays as it was set until the focus leaves.
TEST_F(DialogBoxesTest, DropBoxMovesTheSliderAndShowsACountAboveTheMostAsTheMost) {
    const struct {
        const char* text;
        int inForce;
        const char* shown;
    } cases[] = {{"0042", 42, "0042"},   {"", 0, ""},    {"1000", 1000, "1000"}, {"5000", 1000, "1000"}, {"7", 7, "7"},
                 {"1001", 1000, "1000"}, {"-3", 0, "-3"}};
    Open();
    for (const auto& c : cases) {
        SetText("drop", QString::fromLatin1(c.text));
        EXPECT_EQ(Drop(), c.inForce) << c.text;
        EXPECT_EQ(Slider()->value(), c.inForce) << c.text;
        EXPECT_EQ(Text("drop"), c.shown) << c.text;
    }
    // Typed key by key: the fourth digit of 2500 makes it the most.
    Control("drop")->clear();
    QTest::keyClicks(Control("drop"), "250");
    EXPECT_EQ(Text("drop"), "250");
    QTest::keyClick(Control("drop"), Qt::Key_0);
    EXPECT_EQ(Text("drop"), "1000");
    EXPECT_EQ(Drop(), 1000);
}

TEST_F(DialogBoxesTest, TypedTextIsHandledKeyByKeyAndNumberBoxesTakeDigitsOnly) {
    Open();
    QLineEdit* delay = Control("delay");
    delay->clear();
    QTest::keyClick(delay, Qt::Key_2);
    EXPECT_EQ(Delay(), 2);
    // The letter and the minus are refused one by one, so only the 5 joins the 2.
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

// The drop box is filled with leading zeros: digits after 1000 would make
// a count above the most, which the box shows as the most.
TEST_F(DialogBoxesTest, AFullDelayOrDropBoxRefusesMoreCharacters) {
    Open();
    const struct {
        const char* name;
        const char* largest;
        const char* more;
    } cases[] = {{"delay", "1000", "99999999999999"}, {"drop", "1000", nullptr}, {"drop", "0", "0000000000000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* box = Control(c.name);
        box->clear();
        QTest::keyClicks(box, c.largest);
        EXPECT_EQ(box->text(), c.largest) << "the largest value fits";
        if (!c.more) continue;
        QTest::keyClicks(box, c.more);
        const QString full = box->text();
        EXPECT_TRUE(full.startsWith(c.largest));
        EXPECT_LT(full.size(), 18) << "the box took every character";
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(full), box->width());
        QTest::keyClick(box, Qt::Key_0);
        EXPECT_EQ(box->text(), full);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_7);
        EXPECT_EQ(box->text(), full.chopped(1) + "7") << "room again after a deletion";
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
    // Each move starts where the one before ended, from a drop of 0: Right adds 1, Page Up adds
    // 200, Left takes 1 away and End goes to 1000.
    for (const auto& m : moves) {
        QTest::keyClick(slider, m.key);
        EXPECT_EQ(Drop(), m.drop);
        EXPECT_EQ(Text("drop"), QString::number(m.drop));
    }
    // A move that leaves the thumb where it was changes nothing, not even a
    // box text the user left untidy.
    SetText("drop", QStringLiteral("01000"));
    // "01000" has already put the slider at 1000, so End has nowhere to go.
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
    // The press at x = 4 is meant to land on the thumb, which is at the left end while the value
    // is 0.
    ASSERT_EQ(slider->value(), 0);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(4, middle));
    QTest::mouseMove(slider, QPoint(slider->width() / 2, middle));
    // The button is still down here, so a value applied only at the release would fail.
    EXPECT_GT(Drop(), 0) << "the box follows the thumb while it is dragged";
    EXPECT_EQ(Text("drop"), QString::number(Drop()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, middle));
    EXPECT_EQ(Drop(), slider->value());
    EXPECT_EQ(Text("drop"), QString::number(Drop()));
}

// The drop box keeps its count while chosen slots replace it, and says so:
// slots stored with the section, or chosen in the link dialog.
TEST_F(DialogBoxesTest, TheDropBoxTellsWhenChosenSlotsReplaceItsCount) {
    SectionValues stored;
    std::string error;
    stored.impairments.l2r.drop = stored.impairments.r2l.drop = 40;
    stored.impairments.l2r.dropSlots = stored.impairments.r2l.dropSlots = DropSlots::Parse("0,5-9", error);
    ASSERT_TRUE(SectionStore().Save("slots", stored));
    const auto noted = [this] { return Control<QLabel>("dropSlotsNote")->isVisible(); };

    Open(QStringLiteral("slots"));
    EXPECT_EQ(Text("drop"), "40");
    EXPECT_TRUE(noted());
    EXPECT_FALSE(Control("drop")->toolTip().isEmpty());

    Open();
    EXPECT_FALSE(noted());
    EXPECT_TRUE(Control("drop")->toolTip().isEmpty());
    window->WindowMenu().actions().at(5)->trigger();  // Link...
    auto* slotsBox = window->findChild<LinkDialog*>()->findChild<QLineEdit*>("dropSlots");
    ASSERT_NE(slotsBox, nullptr);
    slotsBox->setText(QStringLiteral("1-3"));
    EXPECT_TRUE(noted());
    slotsBox->setText(QStringLiteral("1-"));
    EXPECT_TRUE(noted()) << "a text that does not parse changes nothing";
    slotsBox->setText(QString());
    EXPECT_FALSE(noted());
}

TEST_F(DialogBoxesTest, StatisticsBoxIsReadOnlyAndResetClearsIt) {
    Open();
    auto* statistics = Control<QPlainTextEdit>("statistics");
    EXPECT_TRUE(statistics->isReadOnly());
    EXPECT_TRUE(window->StatisticsText().isEmpty());
    // Read-only bars the user's edits, not setPlainText(), so the box can be filled without
    // running the relay.
    statistics->setPlainText(QStringLiteral("old report"));
    Click("resetStatistics");
    EXPECT_TRUE(window->StatisticsText().isEmpty());
}

}  // namespace

}  // namespace lagwell
