// What the window is when it opens: the section from the command line, its
// caption, icon and layout, and the window menu with the link dialog, the
// traffic graph, the SRT view and the About box.
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <cmath>
#include <vector>

#include "app/command_line.h"
#include "app/srt_view_window.h"
#include "app/traffic_graph_window.h"
#include "support/dialog_fixture.h"

namespace lagwell {

namespace {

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
        std::vector<const char*> argv{"/usr/bin/lagwell"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(SectionFromCommandLine(static_cast<int>(argv.size()), argv.data()), QString::fromUtf8(c.section))
            << c.section;
    }
}

// Calls act with the first widget find gives, once there is one, from the
// event loop (inside whatever modal loop runs then); gives up after 3 s.
void WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, tries, find, act] {
        QWidget* found = find();
        if (!found && ++*tries < 300) return;
        poll->stop();
        poll->deleteLater();
        if (found) act(found);
    });
    poll->start(10);
}

class WindowTest : public testsupport::DialogFixture {
protected:
    // Once the window menu is open: records its items' texts, then presses key.
    void ChooseFromWindowMenu(Qt::Key key) {
        WhenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                  [this, key](QWidget* menu) {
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

    QStringList menuTexts;
    QString aboutCaption;
    bool sawVersion = false;
    bool sawIcon = false;
};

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
                 {"statistics", 7, 96, 243, 68},
                 {"resetStatistics", 174, 79, 67, 14}};
    for (const auto& c : cases) {
        const QRect g = Control<QWidget>(c.name)->geometry();
        EXPECT_NEAR(g.x(), c.x * averageWidth / 4, 1) << c.name;
        EXPECT_NEAR(g.y(), c.y * height / 8, 1) << c.name;
        EXPECT_NEAR(g.width(), c.width * averageWidth / 4, 1) << c.name;
        EXPECT_NEAR(g.height(), c.height * height / 8, 1) << c.name;
    }
    EXPECT_NEAR(window->width(), 257 * averageWidth / 4, 1);
    EXPECT_NEAR(window->height(), 171 * height / 8, 1);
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
    const struct {
        const char* name;
        bool byKeyboard;
    } cases[] = {{"right click", false}, {"Alt+Space", true}};
    for (const auto& c : cases) {
        Open();
        menuTexts.clear();
        aboutCaption.clear();
        ChooseFromWindowMenu(Qt::Key_A);
        CloseAboutBox(Qt::Key_Escape);
        if (c.byKeyboard) {
            QTest::keyClick(Control("delay"), Qt::Key_Space, Qt::AltModifier);
        } else {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), window->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(window.get(), &click);
        }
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

}  // namespace

}  // namespace lagwell
