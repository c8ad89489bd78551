// The traffic report: its seven lines, the Last/Total arithmetic, reset.
#include "relay_fixture.h"

namespace relaytest {
namespace {

using StatisticsTest = RelayDialogTest;

// Writes absolute totals and leaves m_cntPrev alone, so the Last figures of the next report are
// these values minus the previous snapshot.
void SetCounters(CLagwellDlg& dlg, const std::array<std::int64_t, 8>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
        dlg.m_cntTotal[i].store(values[i]);
    }
}

CString BoxText(CWnd& box) {
    CString text;
    box.GetWindowText(text);
    return text;
}

TEST_F(StatisticsTest, ReportShowsSettingsQueuesAndLastAndTotalTraffic) {
    dlg->m_nDrop1000.store(15);
    dlg->m_nDelayMS.store(250);
    {
        // The lock covers only the splices; its block ends before the report is built, so
        // FormatStatistics runs with the mutex free.
        std::lock_guard<std::mutex> lock(dlg->m_mutexLists);
        CPacketList& free = dlg->m_listFree;
        // Splicing moves packets between the lists without creating any, so the pool of 1000 stays
        // whole: 1000 - 4 - 2 leaves the 994 free packets expected below.
        dlg->m_listLocalToRemote.splice(dlg->m_listLocalToRemote.end(), free, free.begin(), std::next(free.begin(), 4));
        dlg->m_listRemoteToLocal.splice(dlg->m_listRemoteToLocal.end(), free, free.begin(), std::next(free.begin(), 2));
    }
    // Index: 0 rd pk client, 1 rd bytes client, 2 wr pk client, 3 wr bytes client, 4..7 the same for remote.
    SetCounters(*dlg, {10, 1000, 20, 2000, 30, 3000, 40, 4000});
    // With no earlier snapshot, Last equals Total. Each direction pairs reads from one side with
    // writes to the other: L->R takes bytes from indexes 1 and 7 (1000/4000) and packets from 0
    // and 6 (10/40). This call also takes the snapshot the second report is measured against.
    EXPECT_EQ(dlg->FormatStatistics(),
              L"Drop 15 packets per 1000 packets\r\n"
              L"Delay 250 ms\r\n"
              L"FIFO: Local->Remote 4, Remote->Local 2, Free 994.\r\n"
              L"Last L->R rd/wr 1000/4000 bytes in 10/40 packs\r\n"
              L"Last R->L rd/wr 3000/2000 bytes in 30/20 packs\r\n"
              L"Total L->R rd/wr 1000/4000 bytes in 10/40 packs\r\n"
              L"Total R->L rd/wr 3000/2000 bytes in 30/20 packs\r\n");

    // The last value needs more than 32 bits, and so does its difference: 5000000000 - 4000 =
    // 4999996000.
    SetCounters(*dlg, {11, 1100, 23, 2300, 37, 3700, 50, 5000000000LL});
    EXPECT_EQ(dlg->FormatStatistics(),
              L"Drop 15 packets per 1000 packets\r\n"
              L"Delay 250 ms\r\n"
              L"FIFO: Local->Remote 4, Remote->Local 2, Free 994.\r\n"
              L"Last L->R rd/wr 100/4999996000 bytes in 1/10 packs\r\n"
              L"Last R->L rd/wr 700/300 bytes in 7/3 packs\r\n"
              L"Total L->R rd/wr 1100/5000000000 bytes in 11/50 packs\r\n"
              L"Total R->L rd/wr 3700/2300 bytes in 37/23 packs\r\n");
}

TEST_F(StatisticsTest, TimerOfAnyIdentifierPutsTheReportInTheBox) {
    dlg->m_nDrop1000.store(0);
    dlg->m_nDelayMS.store(100);
    // Each value is its index plus one, so a swapped counter would show up in the text.
    SetCounters(*dlg, {1, 2, 3, 4, 5, 6, 7, 8});
    dlg->OnTimer(7);
    EXPECT_EQ(BoxText(dlg->m_editStats),
              L"Drop 0 packets per 1000 packets\r\n"
              L"Delay 100 ms\r\n"
              L"FIFO: Local->Remote 0, Remote->Local 0, Free 1000.\r\n"
              L"Last L->R rd/wr 2/8 bytes in 1/7 packs\r\n"
              L"Last R->L rd/wr 6/4 bytes in 5/3 packs\r\n"
              L"Total L->R rd/wr 2/8 bytes in 1/7 packs\r\n"
              L"Total R->L rd/wr 6/4 bytes in 5/3 packs\r\n");
    // The timer took the snapshot: the next report's Last figures are zero.
    EXPECT_NE(dlg->FormatStatistics().str().find(L"Last L->R rd/wr 0/0 bytes in 0/0 packs\r\n"), std::wstring::npos);
}

TEST_F(StatisticsTest, ResetZeroesTotalsAndSnapshotAndEmptiesTheBox) {
    SetCounters(*dlg, {1, 2, 3, 4, 5, 6, 7, 8});
    dlg->UpdateStatistics();
    // Makes sure the box holds text, or the emptiness check after the reset would prove nothing.
    ASSERT_FALSE(BoxText(dlg->m_editStats).IsEmpty());

    dlg->OnBnClickedResetStats();

    EXPECT_TRUE(BoxText(dlg->m_editStats).IsEmpty());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dlg->m_cntTotal[i].load(), 0) << i;
        // A snapshot left behind would skew the next Last line: with 6 still at index 5, 200 new
        // bytes would show as 194.
        EXPECT_EQ(dlg->m_cntPrev[i].load(), 0) << i;
    }
    // Traffic after a reset shows the same in Last and Total.
    SetCounters(*dlg, {0, 0, 0, 0, 2, 200, 0, 0});
    // Formatted once and searched twice, because a second call would show zero in Last.
    const std::wstring report = dlg->FormatStatistics().str();
    EXPECT_NE(report.find(L"Last R->L rd/wr 200/0 bytes in 2/0 packs\r\n"), std::wstring::npos);
    EXPECT_NE(report.find(L"Total R->L rd/wr 200/0 bytes in 2/0 packs\r\n"), std::wstring::npos);
}

}  // namespace
}  // namespace relaytest
