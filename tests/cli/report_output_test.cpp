// The headless output: a report's figures read back from the window's text,
// and message boxes folded to one line.
#include <gtest/gtest.h>

#include "app/LagwellDlg.h"
#include "cli/headless_run.h"
#include "cli/report_figures.h"

TEST(ReportFigures, ReadsEveryFigureOfTheWindowsText) {
    const CString report =
        L"Drop 10 packets per 1000 packets\r\nDelay 50 ms\r\nFIFO: Local->Remote 3, Remote->Local 1, Free 994.\r\n"
        L"Last L->R rd/wr 1316/2632 bytes in 1/2 packs\r\nLast R->L rd/wr 44/44 bytes in 1/1 packs\r\n"
        L"Total L->R rd/wr 9876543210/9876543211 bytes in 7654321/7654322 packs\r\n"
        L"Total R->L rd/wr 0/0 bytes in 0/0 packs\r\n";
    const auto f = ParseReport(report);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->drop, 10);
    EXPECT_EQ(f->delay, 50);
    EXPECT_EQ(f->fifoLocalToRemote, 3);
    EXPECT_EQ(f->fifoRemoteToLocal, 1);
    EXPECT_EQ(f->fifoFree, 994);
    EXPECT_EQ(f->lastL2R.rdBytes, 1316);
    EXPECT_EQ(f->lastL2R.wrBytes, 2632);
    EXPECT_EQ(f->lastL2R.rdPacks, 1);
    EXPECT_EQ(f->lastL2R.wrPacks, 2);
    EXPECT_EQ(f->lastR2L.rdBytes, 44);
    EXPECT_EQ(f->totalL2R.rdBytes, 9876543210LL);  // beyond 32 bits
    EXPECT_EQ(f->totalL2R.wrPacks, 7654322);
    EXPECT_EQ(f->totalR2L.wrBytes, 0);
}

TEST(ReportFigures, RefusesWhatIsNotAWholeReport) {
    for (const wchar_t* text : {L"", L"Drop 10 packets per 1000 packets\r\nDelay 50 ms\r\n",
                                L"Drop x packets per 1000 packets\r\n\r\n\r\n\r\n\r\n\r\n\r\n"})
        EXPECT_FALSE(ParseReport(text).has_value()) << ToUtf8(text);
}

TEST(FoldMessageBox, CaptionColonTextWithLineBreaksFolded) {
    EXPECT_EQ(FoldMessageBox(L"START", L"ERROR on step 14 !!!\r\nCan't bind socket to local port\r\nerr=99."),
              L"START: ERROR on step 14 !!! | Can't bind socket to local port | err=99.");
    EXPECT_EQ(FoldMessageBox(L"Init SRT client connection", L"ERROR on step 0 !!!\r\n"),
              L"Init SRT client connection: ERROR on step 0 !!! | ");
    EXPECT_EQ(FoldMessageBox(L"lagwell", L"a\nb\rc"), L"lagwell: a | b | c");
}

TEST(ReportFigures, ReadsTheReportTheDialogMakes) {
    CLagwellDlg dlg(L"figures");
    dlg.m_nDrop1000 = 7;
    dlg.m_nDelayMS = 250;
    for (int i = 0; i < 8; ++i) dlg.m_cntTotal[static_cast<size_t>(i)] = 1000 + i;
    const auto f = ParseReport(dlg.FormatStatistics());
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->drop, 7);
    EXPECT_EQ(f->delay, 250);
    EXPECT_EQ(f->totalL2R.rdPacks, 1000);  // read from the client
    EXPECT_EQ(f->totalL2R.rdBytes, 1001);
    EXPECT_EQ(f->totalR2L.wrPacks, 1002);  // written to the client
    EXPECT_EQ(f->totalR2L.wrBytes, 1003);
    EXPECT_EQ(f->totalR2L.rdPacks, 1004);  // read from the remote endpoint
    EXPECT_EQ(f->totalL2R.wrBytes, 1007);  // written to the remote endpoint
    EXPECT_EQ(f->lastL2R.rdPacks, 1000);
}
