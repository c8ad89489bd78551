// Enter, Escape and the close box in the real window.
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "dialog_fixture.h"
#include "platform/qt_bridge.h"
#include "udp_peer.h"

using KeyboardTest = DialogTest;

TEST_F(KeyboardTest, EnterInABoxOrOnTheSliderEndsTheDialog) {
    for (int id : {IDC_LOCAL_IP, IDC_LOCAL_PORT, IDC_REMOTE_IP, IDC_REMOTE_PORT, IDC_DELAY, IDC_DROP,
                   IDC_DROP_SLIDER}) {
        Open();
        QWidget* w = WidgetOf(dlg->GetDlgItem(id)->m_hWnd);
        ASSERT_NE(w, nullptr) << id;
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(dlg->m_nModalResult, IDOK) << id;
        dlg->DestroyWindow();
    }
}

TEST_F(KeyboardTest, EnterOnStartPressesStart) {
    Open();
    UseLoopback(UdpPeer::FreePort(), 9);
    auto* start = qobject_cast<QPushButton*>(WidgetOf(dlg->m_btnStart.m_hWnd));
    ASSERT_NE(start, nullptr);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(dlg->m_nModalResult, -1);
    EXPECT_NE(dlg->m_sockLocal, INVALID_SOCKET);  // Armed
    EXPECT_TRUE(dlg->m_btnStop.IsWindowEnabled());
}

TEST_F(KeyboardTest, EscapeAndTheCloseBoxCancel) {
    Open();
    QWidget* box = WidgetOf(dlg->m_editDelay.m_hWnd);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(dlg->m_nModalResult, IDCANCEL);
    dlg->DestroyWindow();

    Open();
    WidgetOf(dlg->m_hWnd)->close();
    EXPECT_EQ(dlg->m_nModalResult, IDCANCEL);
}
