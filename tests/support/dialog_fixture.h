// A GoogleTest fixture with the test dialog created modeless and shown.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/qt_bridge.h"
#include "support/test_dialog.h"

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestDialog();
        SetMessageBoxHandler({});
        ASSERT_TRUE(dlg.Create());
        dlg.events.clear();
    }

    static QWidget* W(const CWnd& wnd) { return WidgetOf(wnd.m_hWnd); }

    // Focus changes need the window to be the active one.
    void Activate() {
        QWidget* window = W(dlg);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    CTestDlg dlg;
};
