// The six settings of a section: defaults, sections kept apart, what START
// saves, and stored values outside the usual range.
#include "dialog_fixture.h"

using SettingsStoreTest = DialogTest;

TEST_F(SettingsStoreTest, AnEmptyStoreGivesTheDefaults) {
    CLagwellDlg& d = Open();
    EXPECT_EQ(Text(d.m_editLocalIP), L"192.168.0.100");
    EXPECT_EQ(Text(d.m_editLocalPort), L"12345");
    EXPECT_EQ(Text(d.m_editRemoteIP), L"192.168.0.100");
    EXPECT_EQ(Text(d.m_editRemotePort), L"20000");
    EXPECT_EQ(Text(d.m_editDelay), L"100");
    EXPECT_EQ(Text(d.m_editDrop), L"0");
    EXPECT_EQ(d.m_nDelayMS.load(), 100);
    EXPECT_EQ(d.m_nDrop1000.load(), 0);
}

TEST_F(SettingsStoreTest, StartSavesTheBoxesEvenWhenItFailsAndSectionsStayApart) {
    CLagwellDlg& d = Open(L"lab2");
    d.m_editLocalIP.SetWindowText(L"192.0.2.1");  // not on this host: bind fails, nothing is sent
    d.m_editLocalPort.SetWindowText(L"80x");
    d.m_editRemoteIP.SetWindowText(L"");
    d.m_editRemotePort.SetWindowText(L"70000");
    d.m_editDelay.SetWindowText(L"5000");
    d.m_editDrop.SetWindowText(L"42");
    Click(IDC_START);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"START");

    CWinApp* app = AfxGetApp();
    EXPECT_EQ(app->GetProfileString(L"lab2", L"LocalIP"), L"192.0.2.1");
    EXPECT_EQ(app->GetProfileInt(L"lab2", L"LocalPort", -7), 80u);
    EXPECT_EQ(app->GetProfileString(L"lab2", L"RemoteIP", L"unset"), L"");  // present and empty
    EXPECT_EQ(app->GetProfileInt(L"lab2", L"RemotePort", -7), 70000u);     // not cut to 16 bits
    EXPECT_EQ(app->GetProfileInt(L"lab2", L"DelayMS", -7), 1000u);         // the delay in force
    EXPECT_EQ(app->GetProfileInt(L"lab2", L"Drop1000", -7), 42u);
    EXPECT_EQ(app->GetProfileInt(L"#1", L"DelayMS", -7), static_cast<UINT>(-7));

    d.DestroyWindow();
    CLagwellDlg& again = Open(L"lab2");
    EXPECT_EQ(Text(again.m_editRemoteIP), L"");  // an empty value does not bring back the default
    EXPECT_EQ(Text(again.m_editLocalPort), L"80");
    CLagwellDlg other(L"#1");
    ASSERT_TRUE(other.Create());
    EXPECT_EQ(Text(other.m_editLocalIP), L"192.168.0.100");
    other.DestroyWindow();
}

TEST_F(SettingsStoreTest, StoredValuesOutsideTheUsualRange) {
    const struct {
        int delay, drop;
        UINT port;
        const wchar_t *delayBox, *dropBox, *portBox;
        int delayInForce, dropInForce, slider;
    } cases[] = {
        {5000, 5000, 4294967295u, L"5000", L"1000", L"-1", 1000, 1000, 1000},
        {-5, -5, 65536, L"-5", L"-5", L"65536", 0, 0, 0},
        {0, 1000, 0, L"0", L"1000", L"0", 0, 1000, 1000},
    };
    for (const auto& c : cases) {
        CWinApp* app = AfxGetApp();
        app->WriteProfileInt(L"odd", L"DelayMS", c.delay);
        app->WriteProfileInt(L"odd", L"Drop1000", c.drop);
        app->WriteProfileInt(L"odd", L"LocalPort", static_cast<int>(c.port));
        CLagwellDlg& d = Open(L"odd");
        EXPECT_EQ(Text(d.m_editDelay), c.delayBox) << c.delay;
        EXPECT_EQ(Text(d.m_editDrop), c.dropBox) << c.drop;
        EXPECT_EQ(Text(d.m_editLocalPort), c.portBox) << c.port;
        EXPECT_EQ(d.m_nDelayMS.load(), c.delayInForce) << c.delay;
        EXPECT_EQ(d.m_nDrop1000.load(), c.dropInForce) << c.drop;
        EXPECT_EQ(d.m_sliderDrop.GetPos(), c.slider) << c.drop;
        d.DestroyWindow();
    }
}

TEST_F(SettingsStoreTest, ClosingTheWindowSavesNothing) {
    CLagwellDlg& d = Open(L"quiet");
    d.m_editDelay.SetWindowText(L"250");
    d.DestroyWindow();
    EXPECT_EQ(AfxGetApp()->GetProfileInt(L"quiet", L"DelayMS", -7), static_cast<UINT>(-7));
}
