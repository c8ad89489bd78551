// The traffic graph's marks of the changes applied to a run: each a line at
// its time over the traffic chart's whole height, which follows the chart
// as its range grows, with the command's text, cut when long; marks leave
// with the span, and a new run clears them.
#include <gtest/gtest.h>

#include <QLineSeries>
#include <QValueAxis>

#include "app/traffic_graph_window.h"

namespace lagwell {

namespace {

Figures Read(std::int64_t datagrams) {
    Figures figures;
    figures.last.l2r = {datagrams * 1316, datagrams * 1316, datagrams, datagrams};
    return figures;
}

// The value axis a mark's line is drawn against.
const QValueAxis& ValueAxis(const QLineSeries& line) {
    for (QAbstractAxis* axis : const_cast<QLineSeries&>(line).attachedAxes()) {
        if (axis->orientation() == Qt::Vertical) return *qobject_cast<QValueAxis*>(axis);
    }
    ADD_FAILURE() << "no axis";
    static QValueAxis none;
    return none;
}

TEST(ChangeMarksTest, EachChangeIsALineAtItsTimeOverTheTrafficRange) {
    TrafficGraphWindow graph(1000);
    graph.AddReport(Read(100), 1.0);
    const std::string longSlots = "drop-slots " + std::string(40, '1');
    graph.AddChanges({{0.25, "drop 20"}, {0.25, "delay 100"}, {0.9, longSlots}});

    std::vector<TrafficGraphWindow::ShownMark> marks = graph.Marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].text, "drop 20");
    EXPECT_EQ(marks[1].text, "delay 100");
    EXPECT_EQ(marks[2].text, QString::fromStdString(longSlots.substr(0, 32)) + "...");
    const QList<QPointF> line = marks[1].line->points();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0], QPointF(0.25, ValueAxis(*marks[1].line).min()));
    EXPECT_EQ(line[1], QPointF(0.25, ValueAxis(*marks[1].line).max()));

    // Ten times the traffic: the range grows, and the line's top with it.
    const double top = line[1].y();
    graph.AddReport(Read(1000), 2.0);
    EXPECT_GT(ValueAxis(*marks[1].line).max(), top);
    EXPECT_EQ(marks[1].line->points()[1].y(), ValueAxis(*marks[1].line).max());
}

TEST(ChangeMarksTest, MarksLeaveWithTheSpanAndANewRunClearsThem) {
    TrafficGraphWindow graph(1000);
    graph.AddReport(Read(10), 1.0);
    graph.AddChanges({{0.5, "drop 20"}});
    graph.AddReport(Read(10), 100.0);
    graph.AddChanges({{99.5, "drop 50"}});
    ASSERT_EQ(graph.Marks().size(), 2u);

    // The span is the last three minutes: at 181 s the mark at 0.5 s is
    // out of it.
    graph.AddReport(Read(10), 181.0);
    ASSERT_EQ(graph.Marks().size(), 1u);
    EXPECT_EQ(graph.Marks()[0].text, "drop 50");

    graph.Clear();
    EXPECT_TRUE(graph.Marks().empty());
}

}  // namespace

}  // namespace lagwell
