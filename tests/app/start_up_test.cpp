// The section named by the command line, and the window menu's About item.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/LagwellApp.h"
#include "dialog_fixture.h"
#include "platform/dialog.h"

TEST(SectionFromCommandLine, TheWholeTailOrTheFirstSection) {
    const struct {
        std::vector<const char*> args;
        const wchar_t* section;
    } cases[] = {
        {{"lagwell"}, L"#1"},
        {{"lagwell", "lab2"}, L"lab2"},
        {{"lagwell", "lab", "2"}, L"lab 2"},
        {{"lagwell", "\"lab 2\""}, L"\"lab 2\""},
        {{"lagwell", "  lab2 "}, L"lab2 "},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const CString tail = CommandLineTail(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(SectionFromCommandLine(tail), c.section) << ToUtf8(tail);
    }
}

using WindowMenuTest = DialogTest;

TEST_F(WindowMenuTest, AboutIsTheLastItemBelowASeparatorAndOpensTheAboutBox) {
    Open();
    CMenu* menu = dlg->GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    const int n = menu->GetMenuItemCount();
    ASSERT_GE(n, 2);
    EXPECT_EQ(menu->GetItem(n - 2).flags & MF_SEPARATOR, MF_SEPARATOR);
    EXPECT_EQ(menu->GetItem(n - 1).id, IDM_ABOUTBOX);
    EXPECT_EQ(menu->GetItem(n - 1).text, L"&About Lagwell...");

    // The About box is modal: look at it and close it from inside its loop.
    QString caption;
    bool sawVersion = false;
    QTimer::singleShot(200, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (!about) about = QApplication::activeWindow();
        ASSERT_NE(about, nullptr);
        caption = about->windowTitle();
        for (QObject* child : about->findChildren<QObject*>())
            if (child->property("text").toString() == "Lagwell, Version 1.0") sawVersion = true;
        QTest::keyClick(about, Qt::Key_Escape);
    });
    dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    EXPECT_EQ(caption, "About Lagwell");
    EXPECT_TRUE(sawVersion);
    EXPECT_EQ(dlg->m_nModalResult, -1);  // the main window goes on unchanged
}
