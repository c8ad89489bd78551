// The link dialog from the window menu: what it shows when it opens, each
// box and the slots line setting its one value in force, the rate's gap
// between none and 8 kbit/s, slots text that does not parse, and chosen
// slots through a whole run: in the report's drop figure and in the section
// saved at STOP.
#include "app/link_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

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

    QSpinBox* Number(const char* name) const {
        auto* box = window->findChild<LinkDialog*>()->findChild<QSpinBox*>(QString::fromLatin1(name));
        EXPECT_NE(box, nullptr) << name;
        return box;
    }
    QLineEdit* Slots() const { return window->findChild<LinkDialog*>()->findChild<QLineEdit*>("dropSlots"); }
    QString SlotsError() const {
        return window->findChild<LinkDialog*>()->findChild<QLabel*>("dropSlotsError")->text();
    }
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

TEST_F(LinkDialogTest, TheMenuOpensOneDialogWithTheStoredValuesInForce) {
    SectionValues stored;
    stored.impairments.l2r.delayMs = stored.impairments.r2l.delayMs = 250;
    stored.impairments.l2r.jitterMs = stored.impairments.r2l.jitterMs = 20;
    stored.impairments.l2r.seed = stored.impairments.r2l.seed = 7;
    stored.impairments.l2r.rateKbit = stored.impairments.r2l.rateKbit = 512;
    stored.impairments.l2r.queueMs = stored.impairments.r2l.queueMs = 40;
    stored.impairments.l2r.dropSlots = stored.impairments.r2l.dropSlots = SlotsOf("9,0,5-7");
    ASSERT_TRUE(SectionStore().Save("lab", stored));
    Open(QStringLiteral("lab"));

    LinkDialog* link = OpenLink();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->isWindow()) << "a window of its own";
    EXPECT_FALSE(link->isModal());
    EXPECT_EQ(Number("jitter")->value(), 20);
    EXPECT_EQ(Number("seed")->value(), 7);
    EXPECT_EQ(Number("rate")->value(), 512);
    EXPECT_EQ(Number("queue")->value(), 40);
    EXPECT_EQ(Slots()->text(), "0,5-7,9") << "the list as it is in force";
    EXPECT_TRUE(SlotsError().isEmpty());
    EXPECT_EQ(InForce(), Limited(stored.impairments)) << "showing sets nothing";

    // Each box takes its row's range; delay and drop are the main window's.
    for (const ImpairmentRow& row : kImpairmentRows) {
        auto* box = link->findChild<QSpinBox*>(QString::fromLatin1(row.name));
        if (row.field == &LinkValues::delayMs || row.field == &LinkValues::drop) {
            EXPECT_EQ(box, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(box, nullptr) << row.name;
        EXPECT_EQ(box->minimum(), row.low) << row.name;
        EXPECT_EQ(box->maximum(), row.high) << row.name;
    }

    // Closed and chosen again: the same dialog, shown again.
    link->close();
    EXPECT_FALSE(link->isVisible());
    EXPECT_EQ(OpenLink(), link);
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(window->findChildren<LinkDialog*>().size(), 1);
    EXPECT_TRUE(window->isVisible()) << "the main window goes on";
}

TEST_F(LinkDialogTest, EachBoxSetsItsOneValueInForceAsItIsTyped) {
    const struct {
        const char* box;
        int LinkValues::*field;
        int value;
    } cases[] = {
        {"jitter", &LinkValues::jitterMs, 35},   {"jitter", &LinkValues::jitterMs, 1000},
        {"seed", &LinkValues::seed, 2147483647}, {"seed", &LinkValues::seed, 0},
        {"rate", &LinkValues::rateKbit, 2000},   {"rate", &LinkValues::rateKbit, 0},
        {"queue", &LinkValues::queueMs, 10000},  {"queue", &LinkValues::queueMs, 1},
    };
    Open();
    SetText("delay", QStringLiteral("250"));
    SetText("drop", QStringLiteral("30"));
    OpenLink();
    for (const auto& c : cases) {
        const Impairments before = InForce();
        Retype(Number(c.box), QByteArray::number(c.value).constData());
        Impairments expected = before;
        expected.l2r.*c.field = expected.r2l.*c.field = c.value;
        EXPECT_EQ(InForce(), expected) << c.box << " " << c.value;
    }
    EXPECT_EQ(InForce().l2r.delayMs, 250) << "the main window's values stay";
    EXPECT_EQ(InForce().l2r.drop, 30);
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
