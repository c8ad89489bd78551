// The traffic graph's lines, shared by the window's graph and lagwell-cli
// --plot: which figure each line shows, as a rate over the report's
// interval for traffic and SRT, and the interval of a report.
#include "present/graph_lines.h"

#include <gtest/gtest.h>

namespace lagwell {
namespace {

TEST(GraphLines, ReportIntervalRunsFromThePreviousReportAndIsNeverBelowATenth) {
    const struct {
        double seconds;
        double previous;
        double interval;
    } cases[] = {
        {1.0, 0.0, 1.0},   // the first report: from the capture
        {7.0, 6.0, 1.0},   // a regular one
        {7.3, 7.0, 0.3},   // the last report of a stopped run
        {7.02, 7.0, 0.1},  // one right after a regular one
        {7.0, 7.0, 0.1},   // at the same moment
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ReportInterval(c.seconds, c.previous), c.interval, 1e-12) << c.seconds << " " << c.previous;
    }
}

TEST(GraphLines, EachLineShowsItsOwnFigure) {
    Figures f;
    f.fifo = {12, 3, 983};
    f.last.l2r = {1316 * 250, 1316 * 240, 250, 240};
    f.last.r2l = {44 * 60, 44 * 58, 60, 58};
    f.total.l2r = {1, 1, 1, 1};  // never shown: the graph is of the last figures
    const struct {
        GraphLine line;
        const char* name;
        double datagrams;  // over half a second
        double megabits;
    } cases[] = {
        {GraphLine::kL2rRead, "L->R read", 500, 1316 * 250 * 8 / 1e6 / 0.5},
        {GraphLine::kL2rWritten, "L->R written", 480, 1316 * 240 * 8 / 1e6 / 0.5},
        {GraphLine::kR2lRead, "R->L read", 120, 44 * 60 * 8 / 1e6 / 0.5},
        {GraphLine::kR2lWritten, "R->L written", 116, 44 * 58 * 8 / 1e6 / 0.5},
        {GraphLine::kQueueL2r, "Local->Remote", 12, 12},
        {GraphLine::kQueueR2l, "Remote->Local", 3, 3},
        {GraphLine::kFree, "Free", 983, 983},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(StyleOf(c.line).name, c.name);
        EXPECT_DOUBLE_EQ(GraphValue(c.line, f, 0.5, TrafficUnit::kDatagrams), c.datagrams) << c.name;
        EXPECT_DOUBLE_EQ(GraphValue(c.line, f, 0.5, TrafficUnit::kMegabits), c.megabits) << c.name;
    }
}

// Each SRT total its own figure, with the rest of the direction's figures
// far off, so that a line following the wrong one shows.
SrtFigures SrtTotals(std::int64_t l2rRetransmitted, std::int64_t r2lRetransmitted, std::int64_t r2lNaks,
                     std::int64_t l2rNaks, std::int64_t l2rRecovered, std::int64_t r2lRecovered, std::int64_t l2rLate,
                     std::int64_t r2lLate) {
    SrtFigures srt;
    srt.l2r.data = 90000;
    srt.l2r.retransmitted = l2rRetransmitted;
    srt.l2r.nak = l2rNaks;
    srt.l2r.nakLost = 60000;
    srt.l2r.recovered = l2rRecovered;
    srt.l2r.recoveredLate = l2rLate;
    srt.r2l.data = 80000;
    srt.r2l.retransmitted = r2lRetransmitted;
    srt.r2l.nak = r2lNaks;
    srt.r2l.nakLost = 65000;
    srt.r2l.recovered = r2lRecovered;
    srt.r2l.recoveredLate = r2lLate;
    return srt;
}

TEST(GraphLines, EachSrtLineIsItsTotalsGrowthSinceThePreviousReportPerSecond) {
    const SrtFigures previous = SrtTotals(10, 1, 4, 2, 7, 3, 11, 0);
    const SrtFigures now = SrtTotals(40, 3, 12, 3, 27, 8, 17, 4);
    const struct {
        GraphLine line;
        const char* name;
        double grown;  // since the previous report
        double total;  // since the capture
    } cases[] = {
        {GraphLine::kSrtL2rRetransmitted, "L->R retransmitted", 30, 40},
        {GraphLine::kSrtR2lRetransmitted, "R->L retransmitted", 2, 3},
        {GraphLine::kSrtR2lNaks, "R->L NAKs", 8, 12},
        {GraphLine::kSrtL2rNaks, "L->R NAKs", 1, 3},
        {GraphLine::kSrtL2rRecovered, "L->R recovered", 20, 27},
        {GraphLine::kSrtR2lRecovered, "R->L recovered", 5, 8},
        {GraphLine::kSrtL2rRecoveredLate, "L->R recovered late", 6, 17},
        {GraphLine::kSrtR2lRecoveredLate, "R->L recovered late", 4, 4},
    };
    ASSERT_EQ(std::size(cases), kSrtLines.size());
    for (size_t i = 0; i < kSrtLines.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kSrtLines[i], c.line) << c.name;
        EXPECT_STREQ(StyleOf(c.line).name, c.name);
        EXPECT_DOUBLE_EQ(SrtGraphValue(c.line, now, previous, 1.0), c.grown) << c.name;
        EXPECT_DOUBLE_EQ(SrtGraphValue(c.line, now, previous, 0.5), 2 * c.grown) << c.name;
        // The first report: the totals grew from 0 at the capture.
        EXPECT_DOUBLE_EQ(SrtGraphValue(c.line, now, std::nullopt, 2.0), c.total / 2) << c.name;
    }
}

TEST(GraphLines, SrtLinesAfterAResetAndOutsideSrt) {
    const SrtFigures large = SrtTotals(500, 500, 500, 500, 500, 500, 500, 500);
    const SrtFigures small = SrtTotals(6, 6, 6, 6, 6, 6, 6, 6);
    const struct {
        const char* what;
        std::optional<SrtFigures> srt;
        std::optional<SrtFigures> previous;
        double value;
    } cases[] = {
        // Reset since the previous report: what is counted came since.
        {"reset in between", small, large, 6},
        {"not SRT", std::nullopt, std::nullopt, 0},
        {"not SRT after an SRT report", std::nullopt, large, 0},
        {"no growth", large, large, 0},
    };
    for (const auto& c : cases) {
        for (const GraphLine line : kSrtLines) {
            EXPECT_DOUBLE_EQ(SrtGraphValue(line, c.srt, c.previous, 1.0), c.value)
                << c.what << " " << StyleOf(line).name;
        }
    }
}

}  // namespace
}  // namespace lagwell
