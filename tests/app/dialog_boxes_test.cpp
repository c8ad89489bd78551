// The delay box, the drop box and the slider: what is typed or moved, what
// the settings in force become, and what the boxes and the slider show.
#include <QSlider>
#include <QTest>

#include "dialog_fixture.h"
#include "platform/qt_bridge.h"

using DialogBoxesTest = DialogTest;

TEST_F(DialogBoxesTest, DelayBox) {
    const struct {
        const wchar_t* typed;
        int inForce;
        const wchar_t* afterFocusLeaves;
    } cases[] = {
        {L"250", 250, L"250"}, {L"5000", 1000, L"1000"}, {L"", 0, L"0"},
        {L"0042", 42, L"42"},  {L"-5", 0, L"0"},          {L"12ab", 12, L"12"},
    };
    CLagwellDlg& d = Open();
    for (const auto& c : cases) {
        d.m_editDelay.SetWindowText(c.typed);
        EXPECT_EQ(d.m_nDelayMS.load(), c.inForce) << ToUtf8(c.typed);
        EXPECT_EQ(Text(d.m_editDelay), c.typed);  // untouched while the focus stays
        KillFocus(IDC_DELAY);
        EXPECT_EQ(Text(d.m_editDelay), c.afterFocusLeaves);
        EXPECT_EQ(d.m_nDelayMS.load(), c.inForce);
    }
}

TEST_F(DialogBoxesTest, DropBoxMovesTheSliderAndKeepsItsText) {
    const struct {
        const wchar_t* typed;
        int inForce;
    } cases[] = {{L"0042", 42}, {L"", 0}, {L"1000", 1000}, {L"5000", 1000}, {L"7", 7}, {L"-3", 0}};
    CLagwellDlg& d = Open();
    for (const auto& c : cases) {
        d.m_editDrop.SetWindowText(c.typed);
        EXPECT_EQ(d.m_nDrop1000.load(), c.inForce) << ToUtf8(c.typed);
        EXPECT_EQ(d.m_sliderDrop.GetPos(), c.inForce) << ToUtf8(c.typed);
        EXPECT_EQ(Text(d.m_editDrop), c.typed);
    }
}

TEST_F(DialogBoxesTest, UserMovesOfTheSliderRewriteTheDropBox) {
    CLagwellDlg& d = Open();
    auto* slider = qobject_cast<QSlider*>(WidgetOf(d.m_sliderDrop.m_hWnd));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(d.m_nDrop1000.load(), 1);
    EXPECT_EQ(Text(d.m_editDrop), L"1");
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(d.m_nDrop1000.load(), 1000);
    EXPECT_EQ(Text(d.m_editDrop), L"1000");

    // A scroll message that finds the thumb where it was changes nothing,
    // not even a box text the user left untidy.
    d.m_editDrop.SetWindowText(L"01000");
    d.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(d.m_sliderDrop.m_hWnd));
    EXPECT_EQ(Text(d.m_editDrop), L"01000");
}
