// What the window is when it opens: the section from the command line, its
// caption, icon and layout, the report box growing with the window, and the
// menu bar and the window menu with the link dialog, the schedule, the
// traffic graph, the SRT view and the About box.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <functional>
#include <vector>

#include "app/command_line.h"
#include "app/link_dialog.h"
#include "app/srt_view_window.h"
#include "app/traffic_graph_window.h"
#include "present/report_text.h"
#include "support/dialog_fixture.h"

namespace lagwell {

namespace {

// The arguments are joined with one space each, then spaces and tabs at the front are dropped, and
// nothing left means "#1". So {"", "after empty"} joins to " after empty" and gives "after empty",
// while "  lab2 " keeps its trailing space. Quotes, inner runs of spaces and options such as
// -platform stay as typed.
TEST(SectionFromCommandLine, TheWholeTailOrTheFirstSection) {
    const struct {
        std::vector<const char*> args;  // after the program's name
        const char* section;
    } cases[] = {
        {{}, "#1"},
        {{""}, "#1"},
        {{"lab2"}, "lab2"},
        {{"lab", "2"}, "lab 2"},
        {{"\"lab 2\""}, "\"lab 2\""},
        {{"  \tlead", "x"}, "lead x"},
        {{"", "after empty"}, "after empty"},
        {{"  lab2 "}, "lab2 "},
        {{"in  ner"}, "in  ner"},
        {{"-platform", "offscreen"}, "-platform offscreen"},
        {{"caf\xc3\xa9"}, "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        // The program's path takes slot 0 and must not show up in the section. No null pointer
        // follows the last argument, so the count alone marks the end.
        std::vector<const char*> argv{"/usr/bin/lagwell"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(SectionFromCommandLine(static_cast<int>(argv.size()), argv.data()), QString::fromUtf8(c.section))
            << c.section;
    }
}

// Calls act with the first widget find gives, once there is one, from the
// event loop (inside whatever modal loop runs then); gives up after 3 s.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    // On the heap, because the poll outlives this call: it goes on from the event loop and deletes
    // itself when done.
    auto* poll = new QTimer;
    // Shared, as the lambda holds its captures by value and may not change them.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, find, act] {
        QWidget* found = find();
        // 300 tries 10 ms apart make the 3 s. On the last one the poll ends without calling act,
        // so the caller's records stay as they were.
        if (!found && ++*tries < 300) return;
        // Stopped before act, which may itself run a modal loop: a poll still ticking there would
        // find the widget again and act twice. deleteLater() waits for control to return to this
        // loop, so act stays valid throughout.
        poll->stop();
        poll->deleteLater();
        if (found) act(found);
    });
    poll->start(10);
}

// Both helpers only arm a poll and return. Call them before the step that opens the menu or the
// box, since that step comes back only once it has closed again.
class WindowTest : public testsupport::DialogFixture {
protected:
    // Once the window menu is open: records its items' texts, then presses key.
    void ChooseFromWindowMenu(Qt::Key key) {
        WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                  [this, key](QWidget* menu) {
                      // A separator has an empty text, hence the "" entries in the expected list.
                      for (QAction* action : menu->actions()) menuTexts << action->text();
                      QTest::keyClick(menu, key);
                  });
    }
    // Once the About box is open: records what it shows, then closes it.
    void CloseAboutBox(Qt::Key key) {
        WhenShown([this] { return static_cast<QWidget*>(window->findChild<TemplateDialog*>()); },
                  [this, key](QWidget* about) {
                      aboutCaption = about->windowTitle();
                      for (QLabel* label : about->findChildren<QLabel*>()) {
                          if (label->text() == "Lagwell, Version 1.0") sawVersion = true;
                          if (!label->pixmap().isNull()) sawIcon = true;
                      }
                      QTest::keyClick(about->focusWidget() ? about->focusWidget() : about, key);
                  });
    }

    // Added to by each menu opened and never emptied by the helpers, so a test clears it before
    // comparing.
    QStringList menuTexts;
    QString aboutCaption;
    bool sawVersion = false;
    bool sawIcon = false;
};

TEST_F(WindowTest, TheTitleNamesTheSectionButTheFirst) {
    const struct {
        const char* section;
        const char* title;
    } cases[] = {{"#1", "Lagwell"}, {"lab2", "Lagwell - lab2"}, {"lab 2", "Lagwell - lab 2"}, {"#2", "Lagwell - #2"}};
    for (const auto& c : cases) {
        Open(QString::fromUtf8(c.section));
        EXPECT_EQ(window->windowTitle(), c.title) << c.section;
    }
}

// The controls lie below the menu bar, at their template places.
TEST_F(WindowTest, CaptionIconAndLayoutInDialogUnits) {
    Open();
    EXPECT_EQ(window->windowTitle(), "Lagwell");
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->windowIcon().pixmap(32, 32).size(), QSize(32, 32));

    const QFontMetrics metrics(window->font());
    const double averageWidth = std::lround(
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0);
    const double height = metrics.height();
    const struct {
        const char* name;
        int x, y, width, height;
    } cases[] = {{"localAddress", 108, 7, 90, 14},
                 {"dropSlider", 7, 56, 243, 15},
                 {"statistics", 7, 96, 243, 86},
                 {"resetStatistics", 174, 79, 67, 14}};
    const int menuBar = window->MenuBar()->height();
    EXPECT_GT(menuBar, 0);
    EXPECT_EQ(window->MenuBar()->geometry().topLeft(), QPoint(0, 0));
    for (const auto& c : cases) {
        const QRect g(Control<QWidget>(c.name)->mapTo(window.get(), QPoint(0, 0)), Control<QWidget>(c.name)->size());
        EXPECT_NEAR(g.x(), c.x * averageWidth / 4, 1) << c.name;
        EXPECT_NEAR(g.y(), menuBar + c.y * height / 8, 1) << c.name;
        EXPECT_NEAR(g.width(), c.width * averageWidth / 4, 1) << c.name;
        EXPECT_NEAR(g.height(), c.height * height / 8, 1) << c.name;
    }
    EXPECT_NEAR(window->width(), 257 * averageWidth / 4, 1);
    EXPECT_NEAR(window->height(), menuBar + 189 * height / 8, 1);
}

// A report of a shaped link: eight lines, the eighth longer than the box.
QString ShapedReport(std::int64_t packs) {
    Figures figures;
    figures.impairments.l2r.delayMs = figures.impairments.r2l.delayMs = 300;
    figures.impairments.l2r.jitterMs = figures.impairments.r2l.jitterMs = 20;
    figures.impairments.l2r.rateKbit = figures.impairments.r2l.rateKbit = 8000;
    figures.impairments.l2r.queueMs = figures.impairments.r2l.queueMs = 100;
    figures.fifo = {74, 74, 848};
    figures.last.l2r = figures.last.r2l = {250 * 1316, 243 * 1316, 250, 243};
    figures.total.l2r = figures.total.r2l = {packs * 1316, packs * 1300, packs, packs - 7};
    figures.total.l2r.queueDrops = 12;
    return QString::fromStdString(ReportText(figures)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The report box takes what the window gains; the other controls stay, and
// the window is no smaller than its first size. A report line longer than
// the box is wrapped, and the box scrolls what it cannot show: no line is
// cut.
TEST_F(WindowTest, TheReportBoxGrowsWithTheWindowAndCutsNoLine) {
    Open();
    const QSize first = window->size();
    auto* report = Control<QPlainTextEdit>("statistics");
    const QRect reportFirst = report->geometry();
    const QRect startFirst = Control<QWidget>("start")->geometry();
    window->resize(first + QSize(200, 150));
    ASSERT_TRUE(WaitFor([&] { return window->size() == first + QSize(200, 150); }, 1000));
    EXPECT_EQ(report->geometry(), reportFirst.adjusted(0, 0, 200, 150));
    EXPECT_EQ(Control<QWidget>("start")->geometry(), startFirst);
    window->resize(first - QSize(100, 100));
    QTest::qWait(20);
    EXPECT_EQ(window->size(), first);
    EXPECT_EQ(report->geometry(), reportFirst);

    // At the first size a short run's report shows whole, its eighth line
    // wrapped; a long run's longer lines wrap too, and the box scrolls.
    report->setPlainText(ShapedReport(1016));
    QTest::qWait(20);
    ASSERT_EQ(report->document()->blockCount(), 9) << "eight lines and the empty one after them";
    const QTextBlock eighth = report->document()->findBlockByNumber(7);
    EXPECT_TRUE(eighth.text().startsWith("Link: ")) << eighth.text().toStdString();
    EXPECT_GT(eighth.layout()->lineCount(), 1) << "wrapped, not cut";
    EXPECT_EQ(report->verticalScrollBar()->maximum(), 0) << "all shown without scrolling";
    report->setPlainText(ShapedReport(1'000'000'000'000));
    QTest::qWait(20);
    EXPECT_GT(report->verticalScrollBar()->maximum(), 0) << "what does not show can be scrolled to";
    EXPECT_TRUE(report->verticalScrollBar()->isVisible());
}

TEST_F(WindowTest, AboutIsTheLastMenuItemBelowTheSrtViewAndOpensTheAboutBox) {
    Open();
    const QList<QAction*> items = window->WindowMenu().actions();
    ASSERT_GE(items.size(), 7);
    EXPECT_TRUE(items[items.size() - 7]->isSeparator());
    EXPECT_EQ(items[items.size() - 6]->text(), "&Link...");
    EXPECT_EQ(items[items.size() - 5]->text(), "Run sc&hedule...");
    EXPECT_EQ(items[items.size() - 4]->text(), "Ca&pture to file...");
    EXPECT_EQ(items[items.size() - 3]->text(), "Traffic &graph...");
    EXPECT_EQ(items[items.size() - 2]->text(), "&SRT view...");
    EXPECT_EQ(items.back()->text(), "&About Lagwell...");

    CloseAboutBox(Qt::Key_Return);
    items.back()->trigger();
    EXPECT_EQ(aboutCaption, "About Lagwell");
    EXPECT_TRUE(sawVersion);
    EXPECT_TRUE(sawIcon);
    EXPECT_EQ(window->findChild<TemplateDialog*>(), nullptr) << "the About box is gone once closed";
    EXPECT_TRUE(window->isVisible()) << "the main window goes on unchanged";
}

TEST_F(WindowTest, RightClickOrAltSpaceOpensTheWindowMenu) {
    const auto rightClick = [](QWidget* on) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), on->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(on, &click);
    };
    const struct {
        const char* name;
        std::function<void(RelayWindow&)> open;
    } cases[] = {
        {"right click", [&](RelayWindow& w) { rightClick(&w); }},
        {"right click on the report",
         [&](RelayWindow& w) { rightClick(w.Control<QPlainTextEdit>("statistics")->viewport()); }},
        {"Alt+Space",
         [](RelayWindow& w) { QTest::keyClick(w.Control<QLineEdit>("delay"), Qt::Key_Space, Qt::AltModifier); }},
    };
    for (const auto& c : cases) {
        Open();
        menuTexts.clear();
        aboutCaption.clear();
        ChooseFromWindowMenu(Qt::Key_A);
        CloseAboutBox(Qt::Key_Escape);
        c.open(*window);
        EXPECT_EQ(menuTexts,
                  QStringList({"&Restore", "Mi&nimize", "", "&Close", "", "&Link...", "Run sc&hedule...",
                               "Ca&pture to file...", "Traffic &graph...", "&SRT view...", "&About Lagwell..."}))
            << c.name;
        EXPECT_EQ(aboutCaption, "About Lagwell") << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name;
    }

    ChooseFromWindowMenu(Qt::Key_N);
    QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(window->isMinimized());
    ChooseFromWindowMenu(Qt::Key_R);
    QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
    EXPECT_FALSE(window->isMinimized());

    auto* graph = window->findChild<TrafficGraphWindow*>();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->isVisible());
    ChooseFromWindowMenu(Qt::Key_G);
    QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_TRUE(graph->isWindow()) << "a window of its own";
    EXPECT_TRUE(window->isVisible());

    auto* srtView = window->findChild<SrtViewWindow*>();
    ASSERT_NE(srtView, nullptr);
    EXPECT_FALSE(srtView->isVisible());
    ChooseFromWindowMenu(Qt::Key_S);
    QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
    EXPECT_TRUE(srtView->isVisible());
    EXPECT_TRUE(srtView->isWindow()) << "a window of its own";

    ChooseFromWindowMenu(Qt::Key_C);
    QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->isVisible());
}

// The menu bar has the window menu's own entries, in its order and with its
// letters, each opening the same window with Alt and its letter.
TEST_F(WindowTest, TheMenuBarHasTheWindowMenusEntriesAndKeys) {
    Open();
    QStringList barTexts;
    for (QAction* action : window->MenuBar()->actions()) barTexts << action->text();
    QStringList menuEnd;
    const QList<QAction*> items = window->WindowMenu().actions();
    for (qsizetype i = items.size() - 6; i < items.size(); ++i) menuEnd << items[i]->text();
    EXPECT_EQ(barTexts, menuEnd);
    EXPECT_TRUE(window->MenuBar()->isVisible());
    // Shortcuts are the active window's, and each window opened takes the
    // activation.
    const auto press = [this](Qt::Key key) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key, Qt::AltModifier);
    };

    const auto shown = [this](const char* name, QWidget* opened) {
        EXPECT_NE(opened, nullptr) << name;
        return opened && opened->isVisible();
    };
    const struct {
        const char* name;
        Qt::Key key;
        std::function<bool()> opened;
    } cases[] = {
        {"Link...", Qt::Key_L, [&] { return shown("link", window->findChild<LinkDialog*>()); }},
        {"Traffic graph...", Qt::Key_G, [&] { return shown("graph", window->findChild<TrafficGraphWindow*>()); }},
        {"SRT view...", Qt::Key_S, [&] { return shown("SRT view", window->findChild<SrtViewWindow*>()); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.opened()) << c.name;
        press(c.key);
        EXPECT_TRUE(c.opened()) << c.name;
    }

    // The modal ones: the schedule's file dialog and the About box.
    bool sawFileDialog = false;
    WhenShown([this] { return static_cast<QWidget*>(window->findChild<QFileDialog*>()); },
              [&](QWidget* dialog) {
                  sawFileDialog = true;
                  static_cast<QDialog*>(dialog)->reject();
              });
    press(Qt::Key_H);
    EXPECT_TRUE(sawFileDialog);
    CloseAboutBox(Qt::Key_Return);
    press(Qt::Key_A);
    EXPECT_EQ(aboutCaption, "About Lagwell");
    EXPECT_TRUE(window->isVisible());
}

}  // namespace

}  // namespace lagwell
