// The traffic graph window fed report by report, as the window's report
// timer feeds it: every line shows its figure of every report at the
// report's time, the time axis keeps the last three minutes, the queues are
// drawn against the pool, the traffic unit can change under a run, and an
// SRT run has a third chart of SRT's rates.
#include <gtest/gtest.h>

#include <QChartView>
#include <QComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <string>
#include <vector>

#include "app/traffic_graph_window.h"

namespace lagwell {

namespace {

constexpr int kPool = 1000;

Figures Report(std::int64_t l2rRead, std::int64_t l2rWritten, std::int64_t r2lRead, std::int64_t r2lWritten,
               QueueSizes fifo) {
    Figures figures;
    figures.fifo = fifo;
    // 1316-byte datagrams: the bytes follow the packs.
    figures.last.l2r = {l2rRead * 1316, l2rWritten * 1316, l2rRead, l2rWritten};
    figures.last.r2l = {r2lRead * 1316, r2lWritten * 1316, r2lRead, r2lWritten};
    return figures;
}

const QValueAxis& Axis(const TrafficGraphWindow& graph, GraphLine line, Qt::Orientation orientation) {
    // attachedAxes() only reads, but is not const.
    for (QAbstractAxis* axis : const_cast<QLineSeries&>(graph.Series(line)).attachedAxes()) {
        if (axis->orientation() == orientation) return *qobject_cast<QValueAxis*>(axis);
    }
    ADD_FAILURE() << "no axis";
    static QValueAxis none;
    return none;
}

std::vector<double> Values(const TrafficGraphWindow& graph, GraphLine line) {
    std::vector<double> values;
    for (const QPointF& point : graph.Series(line).points()) values.push_back(point.y());
    return values;
}

std::vector<double> Times(const TrafficGraphWindow& graph, GraphLine line) {
    std::vector<double> times;
    for (const QPointF& point : graph.Series(line).points()) times.push_back(point.x());
    return times;
}

class TrafficGraphTest : public ::testing::Test {
protected:
    // Three reports of a run: the first a second after the capture, the
    // third half a second after the second (the last report of a stopped
    // run), so its counts are a rate over half a second.
    void FeedThreeReports() {
        graph.AddReport(Report(200, 190, 100, 100, {10, 5, 985}), 1.0);
        graph.AddReport(Report(400, 396, 120, 118, {20, 6, 972}), 2.0);
        graph.AddReport(Report(50, 49, 10, 10, {1, 0, 999}), 2.5);
    }

    TrafficGraphWindow graph{kPool};
};

TEST_F(TrafficGraphTest, EachLineShowsItsFigureOfEveryReport) {
    FeedThreeReports();
    struct Case {
        GraphLine line;
        const char* name;
        std::vector<double> values;
    };
    const Case cases[] = {
        {GraphLine::kL2rRead, "L->R read", {200, 400, 100}},  {GraphLine::kL2rWritten, "L->R written", {190, 396, 98}},
        {GraphLine::kR2lRead, "R->L read", {100, 120, 20}},   {GraphLine::kR2lWritten, "R->L written", {100, 118, 20}},
        {GraphLine::kQueueL2r, "Local->Remote", {10, 20, 1}}, {GraphLine::kQueueR2l, "Remote->Local", {5, 6, 0}},
        {GraphLine::kFree, "Free", {985, 972, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(graph.Series(c.line).name(), c.name);
        EXPECT_EQ(Times(graph, c.line), (std::vector<double>{1.0, 2.0, 2.5}));
        EXPECT_EQ(Values(graph, c.line), c.values);
    }
}

TEST_F(TrafficGraphTest, QueuesAreDrawnAgainstThePoolAndTrafficBelowTheTop) {
    FeedThreeReports();
    const QValueAxis& pool = Axis(graph, GraphLine::kFree, Qt::Vertical);
    EXPECT_EQ(pool.min(), 0);
    EXPECT_EQ(pool.max(), kPool);
    EXPECT_EQ(&Axis(graph, GraphLine::kQueueL2r, Qt::Vertical), &pool);

    const QValueAxis& traffic = Axis(graph, GraphLine::kL2rRead, Qt::Vertical);
    EXPECT_EQ(traffic.min(), 0);
    EXPECT_GT(traffic.max(), 400);
    EXPECT_LE(traffic.max(), 1000);
    EXPECT_EQ(traffic.titleText(), "datagrams/s");
}

TEST_F(TrafficGraphTest, UnitChangeRedrawsTheTrafficOfTheReportsShown) {
    FeedThreeReports();
    auto* unitBox = graph.findChild<QComboBox*>();
    ASSERT_NE(unitBox, nullptr);

    // Chosen in the box as the user does.
    unitBox->setCurrentIndex(unitBox->findText(QStringLiteral("Megabits per second")));
    EXPECT_EQ(graph.Unit(), TrafficUnit::kMegabits);
    const std::vector<double> megabits = Values(graph, GraphLine::kL2rRead);
    ASSERT_EQ(megabits.size(), 3u);
    EXPECT_DOUBLE_EQ(megabits[0], 200 * 1316 * 8 / 1e6);
    EXPECT_DOUBLE_EQ(megabits[2], 50 * 1316 * 8 / 1e6 / 0.5);
    EXPECT_EQ(Axis(graph, GraphLine::kL2rRead, Qt::Vertical).titleText(), "Mbit/s");
    EXPECT_LT(Axis(graph, GraphLine::kL2rRead, Qt::Vertical).max(), 10);
    EXPECT_EQ(Values(graph, GraphLine::kFree), (std::vector<double>{985, 972, 999}));

    // A report after the change is in the new unit too; back to datagrams.
    graph.AddReport(Report(100, 100, 0, 0, {0, 0, 1000}), 3.5);
    EXPECT_DOUBLE_EQ(Values(graph, GraphLine::kL2rRead).back(), 100 * 1316 * 8 / 1e6);
    graph.SetUnit(TrafficUnit::kDatagrams);
    EXPECT_EQ(unitBox->currentText(), "Datagrams per second");
    EXPECT_EQ(Values(graph, GraphLine::kL2rRead), (std::vector<double>{200, 400, 100, 100}));
}

TEST_F(TrafficGraphTest, TimeAxisGrowsToThreeMinutesThenKeepsTheLastThree) {
    const QValueAxis& time = Axis(graph, GraphLine::kL2rRead, Qt::Horizontal);
    EXPECT_EQ(time.min(), 0);
    EXPECT_EQ(time.max(), TrafficGraphWindow::kShortestSpanSeconds);

    int second = 1;
    for (; second <= 90; ++second) graph.AddReport(Report(second, second, 0, 0, {0, 0, kPool}), second);
    EXPECT_EQ(time.min(), 0);
    EXPECT_EQ(time.max(), 90);
    EXPECT_EQ(graph.Series(GraphLine::kL2rRead).count(), 90);

    for (; second <= 250; ++second) graph.AddReport(Report(second, second, 0, 0, {0, 0, kPool}), second);
    EXPECT_EQ(time.min(), 250 - TrafficGraphWindow::kSpanSeconds);
    EXPECT_EQ(time.max(), 250);
    // Both charts, every line: the reports of the last three minutes only.
    EXPECT_NE(&Axis(graph, GraphLine::kFree, Qt::Horizontal), &time);
    EXPECT_EQ(Axis(graph, GraphLine::kFree, Qt::Horizontal).min(), time.min());
    for (const GraphLine line : {GraphLine::kL2rRead, GraphLine::kR2lWritten, GraphLine::kFree}) {
        const std::vector<double> times = Times(graph, line);
        ASSERT_EQ(times.size(), 181u);
        EXPECT_EQ(times.front(), 70);
        EXPECT_EQ(times.back(), 250);
    }
    EXPECT_EQ(Values(graph, GraphLine::kL2rRead).front(), 70);
}

TEST_F(TrafficGraphTest, ClearStartsANewRunFromTheCapture) {
    FeedThreeReports();
    graph.Clear();
    for (size_t i = 0; i < kTrafficLines.size() + kPoolLines.size(); ++i) {
        EXPECT_EQ(graph.Series(static_cast<GraphLine>(i)).count(), 0);
    }
    // The first report of the new run covers the time since its capture.
    graph.AddReport(Report(100, 100, 0, 0, {0, 0, kPool}), 0.5);
    EXPECT_EQ(Values(graph, GraphLine::kL2rRead), (std::vector<double>{200}));
    EXPECT_EQ(Axis(graph, GraphLine::kL2rRead, Qt::Horizontal).max(), TrafficGraphWindow::kShortestSpanSeconds);
}

// A report of an SRT run with these totals since the capture.
Figures SrtReport(std::int64_t l2rRetransmitted, std::int64_t r2lNaks, std::int64_t l2rRecovered) {
    Figures figures = Report(100, 100, 10, 10, {0, 0, kPool});
    figures.srt.emplace();
    figures.srt->l2r.data = 100000;  // never on the chart
    figures.srt->l2r.retransmitted = l2rRetransmitted;
    figures.srt->r2l.nak = r2lNaks;
    figures.srt->l2r.recovered = l2rRecovered;
    return figures;
}

TEST_F(TrafficGraphTest, AnSrtRunHasAThirdChartOfItsRatesEachSecond) {
    FeedThreeReports();
    EXPECT_FALSE(graph.ShowsSrt()) << "not an SRT run";
    graph.Clear();

    graph.AddReport(SrtReport(10, 4, 6), 1.0);
    EXPECT_TRUE(graph.ShowsSrt());
    graph.AddReport(SrtReport(40, 12, 26), 2.0);
    graph.AddReport(SrtReport(50, 12, 30), 2.5);  // half a second: twice the rate
    const struct {
        GraphLine line;
        std::vector<double> values;
    } cases[] = {
        {GraphLine::kSrtL2rRetransmitted, {10, 30, 20}},
        {GraphLine::kSrtR2lRetransmitted, {0, 0, 0}},
        {GraphLine::kSrtR2lNaks, {4, 8, 0}},
        {GraphLine::kSrtL2rNaks, {0, 0, 0}},
        {GraphLine::kSrtL2rRecovered, {6, 20, 8}},
        {GraphLine::kSrtR2lRecovered, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StyleOf(c.line).name);
        EXPECT_EQ(graph.Series(c.line).name(), StyleOf(c.line).name);
        EXPECT_EQ(Times(graph, c.line), (std::vector<double>{1.0, 2.0, 2.5}));
        EXPECT_EQ(Values(graph, c.line), c.values);
    }
    // A chart of its own, its rates below the top.
    const QValueAxis& rates = Axis(graph, GraphLine::kSrtL2rRetransmitted, Qt::Vertical);
    EXPECT_NE(&rates, &Axis(graph, GraphLine::kL2rRead, Qt::Vertical));
    EXPECT_EQ(rates.titleText(), "packets/s");
    EXPECT_EQ(rates.min(), 0);
    EXPECT_GT(rates.max(), 30);
    EXPECT_LE(rates.max(), 100);
    EXPECT_EQ(Axis(graph, GraphLine::kSrtR2lNaks, Qt::Horizontal).max(), TrafficGraphWindow::kShortestSpanSeconds);

    // A new run counts from its capture, even past the last run's totals.
    graph.Clear();
    EXPECT_FALSE(graph.ShowsSrt());
    graph.AddReport(SrtReport(60, 20, 40), 0.5);
    EXPECT_EQ(Values(graph, GraphLine::kSrtL2rRetransmitted), (std::vector<double>{120}));
    EXPECT_EQ(Values(graph, GraphLine::kSrtR2lNaks), (std::vector<double>{40}));
}

// The texts of the charts shown (titles, axis titles and labels, legends)
// that were cut to fit: Qt Charts ends them with "...".
std::vector<std::string> CutTexts(const TrafficGraphWindow& graph) {
    std::vector<std::string> cut;
    for (const QChartView* view : graph.findChildren<QChartView*>()) {
        if (!view->isVisible()) continue;
        for (const QGraphicsItem* item : view->scene()->items()) {
            QString text;
            if (const auto* rich = dynamic_cast<const QGraphicsTextItem*>(item)) text = rich->toPlainText();
            if (const auto* simple = dynamic_cast<const QGraphicsSimpleTextItem*>(item)) text = simple->text();
            if (item->isVisible() && text.contains(QStringLiteral("..."))) cut.push_back(text.toStdString());
        }
    }
    return cut;
}

// Opened at its first size before the run, the graph grows when the SRT
// chart appears, so that the three charts' texts are drawn whole.
TEST_F(TrafficGraphTest, AnOpenGraphGrowsForItsSrtChartAndCutsNoText) {
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    const QSize first = graph.size();
    FeedThreeReports();
    QTest::qWait(50);
    EXPECT_EQ(CutTexts(graph), std::vector<std::string>());

    graph.Clear();
    for (int second = 1; second <= 70; ++second)
        graph.AddReport(SrtReport(10 * second, 4 * second, 6 * second), second);
    ASSERT_TRUE(graph.ShowsSrt());
    QTest::qWait(50);
    EXPECT_GT(graph.height(), first.height());
    EXPECT_EQ(CutTexts(graph), std::vector<std::string>());

    // A new SRT run leaves the size the user has.
    graph.resize(first + QSize(200, 400));
    graph.Clear();
    graph.AddReport(SrtReport(10, 4, 6), 1.0);
    QTest::qWait(20);
    EXPECT_EQ(graph.size(), first + QSize(200, 400));
}

}  // namespace

}  // namespace lagwell
