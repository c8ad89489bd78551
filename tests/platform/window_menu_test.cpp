// The window menu: default items plus the program's own, opened from the
// dialog's background or with Alt+Space; a chosen item is WM_SYSCOMMAND.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "support/dialog_fixture.h"

namespace {

// Windows keeps the low four bits of a WM_SYSCOMMAND wParam for itself, and the SC_ values start
// at 0xF000, so an id of the program's own is a multiple of 16 below that.
constexpr UINT IDM_TEST_ABOUT = 0x0010;

class WindowMenuTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // FALSE gives the menu that can be changed. The two entries appended here follow the four
        // default ones, so they land at indexes 4 and 5.
        CMenu* menu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        menu->AppendMenu(MF_SEPARATOR);
        menu->AppendMenu(MF_STRING, IDM_TEST_ABOUT, L"&About Test...");
    }

    // Once the menu is open: records its items' texts, then presses key.
    void ChooseWhenOpen(Qt::Key key) {
        itemTexts.clear();
        chosen = false;
        // Must be armed before the menu is opened: the caller checks chosen as soon as the opening
        // call returns, so the callback has to run while the menu is still up.
        QTimer::singleShot(50, W(dlg), [key, this] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Leaves chosen false, which the caller reports as a menu that did not open.
            if (!popup) return;
            for (QAction* a : popup->actions()) itemTexts.append(a->text());
            QTest::keyClick(popup, key);
            chosen = true;
        });
    }

    QStringList itemTexts;
    bool chosen = false;
};

TEST_F(WindowMenuTest, HasTheDefaultItemsAndTheAppendedOnes) {
    const CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_EQ(menu->GetMenuItemCount(), 6);
    EXPECT_EQ(menu->GetItem(0).id, SC_RESTORE);
    EXPECT_EQ(menu->GetItem(1).id, SC_MINIMIZE);
    EXPECT_EQ(menu->GetItem(2).flags, MF_SEPARATOR);
    EXPECT_EQ(menu->GetItem(3).id, SC_CLOSE);
    EXPECT_EQ(menu->GetItem(5).text, L"&About Test...");
    // TRUE puts the default menu back and returns null, so the count falls from 6 to 4.
    EXPECT_EQ(dlg.GetSystemMenu(TRUE), nullptr);
    EXPECT_EQ(dlg.GetSystemMenu(FALSE)->GetMenuItemCount(), 4);
}

TEST_F(WindowMenuTest, ChoosingAnItemSendsWmSysCommand) {
    struct Case {
        const char* name;
        bool byKeyboard;
        Qt::Key mnemonic;
        UINT id;
    };
    const Case cases[] = {
        {"right click, About", false, Qt::Key_A, IDM_TEST_ABOUT},
        {"Alt+Space, About", true, Qt::Key_A, IDM_TEST_ABOUT},
        {"Alt+Space, Minimize", true, Qt::Key_N, SC_MINIMIZE},
    };
    for (const Case& c : cases) {
        // Drops what earlier cases recorded, so that the single WM_SYSCOMMAND expected below
        // belongs to this case.
        dlg.events.clear();
        ChooseWhenOpen(c.mnemonic);
        if (c.byKeyboard) {
            QTest::keyClick(W(dlg.m_edit), Qt::Key_Space, Qt::AltModifier);
        } else {
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), W(dlg)->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(W(dlg), &click);
        }
        ASSERT_TRUE(chosen) << c.name << ": the menu did not open";
        EXPECT_TRUE(itemTexts.contains(QStringLiteral("&About Test..."))) << c.name;
        EXPECT_TRUE(itemTexts.contains(QStringLiteral("Mi&nimize"))) << c.name;
        const auto commands = dlg.Of(WM_SYSCOMMAND);
        ASSERT_EQ(commands.size(), 1u) << c.name;
        EXPECT_EQ(commands[0].wParam, c.id) << c.name;
    }
    // Relies on Minimize being the last case in the table; a case added after it would run on a
    // minimised window.
    EXPECT_TRUE(dlg.IsIconic()) << "the default handling minimised the window";
    dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    EXPECT_FALSE(dlg.IsIconic());
}

}  // namespace
