// The link dialog from the window menu: what it shows in each direction's
// column when it opens, each box and the slots line setting its value in
// force in both directions or in its own ("Same both ways"), the rate's gap
// between none and 8 kbit/s, slots text that does not parse, the main
// window's boxes and the dialog following each other and a schedule's
// steps, and chosen slots through a whole run: in the report's drop figure
// and in the section saved at STOP.
#include "app/link_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

class LinkDialogTest : public testsupport::DialogFixture {
protected:
    // Chooses "Link..." in the window menu, as the user does.
    LinkDialog* OpenLink() {
        for (QAction* action : window->WindowMenu().actions()) {
            if (action->text() == "&Link...") action->trigger();
        }
        return window->findChild<LinkDialog*>();
    }

    template <class Widget>
    Widget* InLink(const QString& name) const {
        auto* widget = window->findChild<LinkDialog*>()->findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    QSpinBox* Number(const QString& name) const { return InLink<QSpinBox>(name); }
    QSpinBox* Number(const char* name) const { return Number(QString::fromLatin1(name)); }
    QLineEdit* Slots(const char* name = "dropSlots") const { return InLink<QLineEdit>(QString::fromLatin1(name)); }
    QString SlotsError(const char* name = "dropSlotsError") const {
        return InLink<QLabel>(QString::fromLatin1(name))->text();
    }
    QCheckBox* SameBothWays() const { return InLink<QCheckBox>(QStringLiteral("sameBothWays")); }
    QString WaysBack() const { return Control<QLabel>("waysBack")->text(); }
    Impairments InForce() const { return window->Engine().InForce(); }

    // Types text over a spin box's whole text, key by key.
    static void Retype(QSpinBox* box, const char* text) {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    static DropSlots SlotsOf(const char* text) {
        std::string error;
        return *DropSlots::Parse(text, error);
    }
};

TEST_F(LinkDialogTest, TheMenuOpensOneDialogWithTheStoredValuesOfEachWayInForce) {
    SectionValues stored;
    stored.impairments.l2r.delayMs = 250;
    stored.impairments.r2l.delayMs = 40;
    stored.impairments.l2r.drop = 30;
    stored.impairments.r2l.drop = 0;
    stored.impairments.l2r.jitterMs = 20;
    stored.impairments.r2l.jitterMs = 5;
    stored.impairments.l2r.seed = stored.impairments.r2l.seed = 7;
    stored.impairments.l2r.rateKbit = 512;
    stored.impairments.r2l.rateKbit = 0;
    stored.impairments.l2r.queueMs = stored.impairments.r2l.queueMs = 40;
    stored.impairments.l2r.dropSlots = SlotsOf("9,0,5-7");
    ASSERT_TRUE(SectionStore().Save("lab", stored));
    Open(QStringLiteral("lab"));

    LinkDialog* link = OpenLink();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->isWindow()) << "a window of its own";
    EXPECT_FALSE(link->isModal());
    const struct {
        const char* box;
        int value;
    } shown[] = {{"delay", 250}, {"delayBack", 40}, {"drop", 30},  {"dropBack", 0}, {"jitter", 20}, {"jitterBack", 5},
                 {"seed", 7},    {"seedBack", 7},   {"rate", 512}, {"rateBack", 0}, {"queue", 40},  {"queueBack", 40}};
    for (const auto& s : shown) EXPECT_EQ(Number(s.box)->value(), s.value) << s.box;
    EXPECT_EQ(Slots()->text(), "0,5-7,9") << "the list as it is in force";
    EXPECT_EQ(Slots("dropSlotsBack")->text(), "");
    EXPECT_TRUE(SlotsError().isEmpty());
    EXPECT_FALSE(SameBothWays()->isChecked()) << "the ways differ";
    EXPECT_EQ(InForce(), Limited(stored.impairments)) << "showing sets nothing";
    // The main window's boxes show the way out, and that the way back differs.
    EXPECT_EQ(Text("delay"), "250");
    EXPECT_EQ(WaysBack(), "Back: drop 0, 40 ms");
    EXPECT_FALSE(Control("delay")->toolTip().isEmpty());

    // Each box of both columns takes its row's range.
    for (const ImpairmentRow& row : kImpairmentRows) {
        for (const QString& name : {QString::fromLatin1(row.name), QString::fromLatin1(row.name) + "Back"}) {
            QSpinBox* box = Number(name);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->minimum(), row.low) << row.name;
            EXPECT_EQ(box->maximum(), row.high) << row.name;
        }
    }

    // Closed and chosen again: the same dialog, shown again.
    link->close();
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(OpenLink(), link);
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(window->findChildren<LinkDialog*>().size(), 1);
    EXPECT_TRUE(window->isVisible()) << "the main window goes on";
}

// "Same both ways", on for a fresh section: either column sets both ways
// and the other column follows.
TEST_F(LinkDialogTest, EachBoxOfEitherColumnSetsBothWaysAsItIsTypedWhileTheWaysAreTheSame) {
    const struct {
        const char* box;
        const char* other;
        int LinkValues::*field;
        int value;
    } cases[] = {
        {"jitter", "jitterBack", &LinkValues::jitterMs, 35}, {"jitterBack", "jitter", &LinkValues::jitterMs, 1000},
        {"seed", "seedBack", &LinkValues::seed, 2147483647}, {"seedBack", "seed", &LinkValues::seed, 0},
        {"rateBack", "rate", &LinkValues::rateKbit, 2000},   {"rate", "rateBack", &LinkValues::rateKbit, 0},
        {"queueBack", "queue", &LinkValues::queueMs, 10000}, {"queue", "queueBack", &LinkValues::queueMs, 1},
        {"delayBack", "delay", &LinkValues::delayMs, 80},    {"drop", "dropBack", &LinkValues::drop, 40},
    };
    Open();
    SetText("delay", QStringLiteral("250"));
    SetText("drop", QStringLiteral("30"));
    OpenLink();
    EXPECT_TRUE(SameBothWays()->isChecked());
    for (const auto& c : cases) {
        const Impairments before = InForce();
        Retype(Number(c.box), QByteArray::number(c.value).constData());
        Impairments expected = before;
        expected.l2r.*c.field = expected.r2l.*c.field = c.value;
        EXPECT_EQ(InForce(), expected) << c.box << " " << c.value;
        EXPECT_EQ(Number(c.other)->value(), c.value) << c.box << ": the other column follows";
    }
    // The main window's boxes follow the dialog's delay and drop.
    EXPECT_EQ(Text("delay"), "80");
    EXPECT_EQ(Text("drop"), "40");
    EXPECT_EQ(Control<QSlider>("dropSlider")->value(), 40);
    EXPECT_EQ(WaysBack(), "");

    Slots("dropSlotsBack")->setText(QStringLiteral("4-6"));
    EXPECT_EQ(Slots()->text(), "4-6");
    EXPECT_EQ(InForce().l2r.dropSlots, SlotsOf("4-6"));
    EXPECT_EQ(InForce().r2l.dropSlots, SlotsOf("4-6"));
    EXPECT_TRUE(InForce().Alike());
}

TEST_F(LinkDialogTest, UncheckedEachColumnSetsItsOwnWayAndCheckingMakesTheWayBackAsTheWayOut) {
    Open();
    SetText("delay", QStringLiteral("80"));
    OpenLink();
    SameBothWays()->click();
    ASSERT_FALSE(SameBothWays()->isChecked());
    EXPECT_TRUE(InForce().Alike()) << "unchecking sets nothing";

    Retype(Number("delayBack"), "20");
    Retype(Number("jitter"), "15");
    Slots("dropSlotsBack")->setText(QStringLiteral("0-9"));
    Slots("dropSlots")->setText(QStringLiteral("12-10"));
    EXPECT_FALSE(SlotsError().isEmpty());
    EXPECT_TRUE(SlotsError("dropSlotsErrorBack").isEmpty()) << "each line its own error";
    Impairments expected;
    expected.l2r.delayMs = 80;
    expected.r2l.delayMs = 20;
    expected.l2r.jitterMs = 15;
    expected.r2l.dropSlots = SlotsOf("0-9");
    EXPECT_EQ(InForce(), expected);
    EXPECT_EQ(Number("delay")->value(), 80);
    EXPECT_EQ(Number("jitterBack")->value(), 0);
    EXPECT_EQ(Text("delay"), "80") << "the main window's box shows the way out";
    EXPECT_EQ(WaysBack(), "Back: 20 ms");

    // Typing in the main window's delay box sets both ways; the open dialog
    // shows it.
    SetText("delay", QStringLiteral("60"));
    EXPECT_EQ(InForce().l2r.delayMs, 60);
    EXPECT_EQ(InForce().r2l.delayMs, 60);
    EXPECT_EQ(Number("delay")->value(), 60);
    EXPECT_EQ(Number("delayBack")->value(), 60);
    EXPECT_EQ(WaysBack(), "");
    EXPECT_FALSE(SameBothWays()->isChecked()) << "the jitter and the slots still differ";

    SameBothWays()->click();
    EXPECT_TRUE(SameBothWays()->isChecked());
    EXPECT_TRUE(InForce().Alike());
    EXPECT_EQ(InForce().r2l.jitterMs, 15);
    EXPECT_EQ(InForce().r2l.dropSlots, std::nullopt);
    EXPECT_EQ(Number("jitterBack")->value(), 15);
    EXPECT_EQ(Slots("dropSlotsBack")->text(), "");
}

// A schedule's steps change the values from elsewhere: the open dialog
// shows both ways and whether they are alike.
TEST_F(LinkDialogTest, AScheduleStepShowsInBothColumns) {
    UdpEndpoint echo;
    UdpEndpoint client;
    echo.StartEcho();
    const std::uint16_t localPort = UdpEndpoint::FreePort();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("steps.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0.1 delay 80/20\n0.3 jitter 7\n0.5 delay 50\n");
    file.close();
    Open(QStringLiteral("scheduled"));
    UseLoopback(localPort, echo.Port());
    ASSERT_TRUE(window->LoadSchedule(path));
    OpenLink();
    ASSERT_TRUE(SameBothWays()->isChecked());

    Click("start");
    client.SendTo(localPort, "first");
    ASSERT_TRUE(WaitFor([&] { return HasBox(kLoopStartedText); }, 3000));
    ASSERT_TRUE(WaitFor([&] { return Number("delayBack")->value() == 20; }, 3000));
    EXPECT_EQ(Number("delay")->value(), 80);
    EXPECT_FALSE(SameBothWays()->isChecked());
    EXPECT_EQ(Text("delay"), "80");
    EXPECT_EQ(WaysBack(), "Back: 20 ms");

    ASSERT_TRUE(WaitFor([&] { return Number("jitterBack")->value() == 7; }, 3000));
    EXPECT_EQ(Number("jitter")->value(), 7);
    EXPECT_FALSE(SameBothWays()->isChecked()) << "the delays still differ";

    ASSERT_TRUE(WaitFor([&] { return Number("delayBack")->value() == 50; }, 3000));
    EXPECT_EQ(Number("delay")->value(), 50);
    EXPECT_TRUE(SameBothWays()->isChecked()) << "alike again";
    EXPECT_EQ(WaysBack(), "");
    Click("stop");
}

// A share is shown and typed in percent with up to three decimals, as the
// flags take it; a fourth decimal is refused.
TEST_F(LinkDialogTest, SharesAreTypedInPercentWithTheirDecimals) {
    SectionValues stored;
    stored.impairments.l2r.lossPct = stored.impairments.r2l.lossPct = 2500;
    ASSERT_TRUE(SectionStore().Save("lab", stored));
    Open(QStringLiteral("lab"));
    OpenLink();
    EXPECT_EQ(Number("loss")->text(), "2.5");
    Retype(Number("corrupt"), "0.125");
    EXPECT_EQ(InForce().l2r.corruptPct, 125);
    EXPECT_EQ(InForce().r2l.corruptPct, 125);
    Retype(Number("duplicate"), "1.2345");
    EXPECT_EQ(InForce().l2r.duplicatePct, 1234) << "the fourth decimal is refused as it is typed";
}

// The bursty model and the distribution as text: in force as soon as the
// line holds a value, both ways; what is no value changes nothing.
TEST_F(LinkDialogTest, TextRowsApplyOnceTheyHoldAValue) {
    Open();
    LinkDialog* link = OpenLink();
    auto* model = link->findChild<QLineEdit*>("loss-gemodel");
    auto* distribution = link->findChild<QLineEdit*>("jitter-dist");
    ASSERT_TRUE(model && distribution);
    EXPECT_EQ(model->text(), "none");
    EXPECT_EQ(distribution->text(), "uniform");
    model->setText("1,25");
    EXPECT_EQ(InForce().l2r.lossGemodel, (GilbertElliott{1000, 25000, 100000, 0}));
    EXPECT_EQ(InForce().r2l.lossGemodel, InForce().l2r.lossGemodel);
    const Impairments before = InForce();
    model->setText("1,");
    distribution->setText("gauss");
    EXPECT_EQ(InForce(), before) << "no value yet";
    distribution->setText("pareto");
    EXPECT_EQ(InForce().r2l.jitterDist, JitterDistribution::kPareto);
    model->setText("none");
    EXPECT_FALSE(InForce().l2r.lossGemodel);
}

TEST_F(LinkDialogTest, RateSkipsTheValuesBetweenNoneAndTheLeast) {
    Open();
    // Leaving a box by Tab needs the dialog to be the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(OpenLink()));
    QSpinBox* rate = Number("rate");
    ASSERT_EQ(InForce().l2r.rateKbit, 0);

    // On the way to a larger rate, "1" applies nothing.
    Retype(rate, "1");
    EXPECT_EQ(InForce().l2r.rateKbit, 0);
    QTest::keyClicks(rate, "6");
    EXPECT_EQ(InForce().l2r.rateKbit, 16);

    // Left between none and 8, it becomes 8.
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        Retype(rate, "0");
        rate->setFocus();
        Retype(rate, "5");
        EXPECT_EQ(InForce().l2r.rateKbit, 0);
        QTest::keyClick(rate, leave);
        EXPECT_EQ(rate->value(), 8);
        EXPECT_EQ(InForce().l2r.rateKbit, 8);
        EXPECT_TRUE(window->findChild<LinkDialog*>()->isVisible()) << "Enter keeps the dialog open";
    }

    // Steps jump the gap both ways.
    const struct {
        Qt::Key key;
        int rate;
    } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Up, 8}, {Qt::Key_Up, 9}, {Qt::Key_Down, 8}, {Qt::Key_Down, 0}};
    for (const auto& s : steps) {
        QTest::keyClick(rate, s.key);
        EXPECT_EQ(rate->value(), s.rate);
        EXPECT_EQ(InForce().l2r.rateKbit, s.rate);
    }
}

TEST_F(LinkDialogTest, SlotsTextThatDoesNotParseShowsWhyAndChangesNothing) {
    Open();
    OpenLink();
    Slots()->setText(QStringLiteral("3, 10-12"));
    ASSERT_EQ(InForce().l2r.dropSlots, SlotsOf("3,10-12"));
    EXPECT_EQ(Slots()->text(), "3, 10-12") << "the text stays as typed";

    for (const char* bad : {"12-10", "1000", "x", "1,", "1,,2", "-3"}) {
        Slots()->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(SlotsError().isEmpty()) << bad;
        EXPECT_EQ(InForce().l2r.dropSlots, SlotsOf("3,10-12")) << bad;
    }

    // An error of several lines in the narrow column is shown whole.
    Slots()->setText(QStringLiteral("3, 10-12, 700-699"));
    auto* error = InLink<QLabel>(QStringLiteral("dropSlotsError"));
    ASSERT_GT(error->heightForWidth(error->width()), 2 * error->fontMetrics().lineSpacing());
    EXPECT_TRUE(WaitFor([&] { return error->height() >= error->heightForWidth(error->width()); }, 1000))
        << error->height() << " for " << error->heightForWidth(error->width());

    Slots()->setText(QStringLiteral("999"));
    EXPECT_TRUE(SlotsError().isEmpty()) << "good text clears the error";
    EXPECT_EQ(InForce().l2r.dropSlots, SlotsOf("999"));

    // Chosen again from the menu, the dialog shows what is in force, not
    // text left bad.
    Slots()->setText(QStringLiteral("7-"));
    OpenLink();
    EXPECT_EQ(Slots()->text(), "999");
    EXPECT_TRUE(SlotsError().isEmpty());

    for (const char* none : {"", "  \t"}) {
        Slots()->setText(QStringLiteral("1"));
        Slots()->setText(QString::fromLatin1(none));
        EXPECT_EQ(InForce().l2r.dropSlots, std::nullopt) << "no slot chosen: the drop count rules";
        EXPECT_TRUE(SlotsError().isEmpty());
    }
}

TEST_F(LinkDialogTest, ChosenSlotsDropInTheReportAndAreSavedAtStop) {
    UdpEndpoint echo;
    UdpEndpoint client;
    echo.StartEcho();
    const std::uint16_t localPort = UdpEndpoint::FreePort();
    Open(QStringLiteral("slots"));
    UseLoopback(localPort, echo.Port());
    OpenLink();
    Slots()->setText(QStringLiteral("0,5-9,500"));
    Retype(Number("jitter"), "15");

    Click("start");
    ASSERT_TRUE(boxes.empty());
    client.SendTo(localPort, "first");
    ASSERT_TRUE(WaitFor([&] { return HasBox(kLoopStartedText); }, 3000));
    // The drop box keeps the count, which the slots replace.
    SetText("drop", QStringLiteral("300"));
    EXPECT_EQ(InForce().l2r.drop, 300);
    EXPECT_EQ(InForce().l2r.dropSlots, SlotsOf("0,5-9,500"));
    ASSERT_TRUE(WaitFor([&] { return !window->StatisticsText().isEmpty(); }, 2500));
    EXPECT_TRUE(window->StatisticsText().startsWith("Drop 7 packets per 1000 packets\r\n"))
        << window->StatisticsText().toStdString();
    Click("stop");

    const Impairments saved = SectionStore().Load("slots").impairments;
    EXPECT_EQ(saved.l2r.dropSlots, SlotsOf("0,5-9,500"));
    EXPECT_EQ(saved.l2r.jitterMs, 15);
    EXPECT_EQ(saved.l2r.drop, 300);
}

}  // namespace

}  // namespace lagwell
