// The traffic graph's lines, shared by the window's graph and lagwell-cli
// --plot: which figure each line shows, as a rate over the report's
// interval for traffic, and the interval of a report.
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

}  // namespace
}  // namespace lagwell
