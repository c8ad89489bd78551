// The traffic graph in a whole run through the window: "Traffic graph..."
// in the window menu opens it, and it shows the figures of every report the
// window shows, fed by the same report; a new capture starts it afresh.
#include <QAction>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include "app/traffic_graph_window.h"
#include "run/run.h"
#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

// The figures of one report's text that the graph shows.
struct ShownFigures {
    int fifo[3];            // local to remote, remote to local, free
    std::int64_t packs[4];  // last L->R read, written; last R->L read, written
};

ShownFigures Parse(const QString& report) {
    ShownFigures shown{};
    const auto fifo =
        QRegularExpression(QStringLiteral(R"(FIFO: Local->Remote (\d+), Remote->Local (\d+), Free (\d+)\.)"))
            .match(report);
    EXPECT_TRUE(fifo.hasMatch()) << report.toStdString();
    for (int i = 0; i < 3; ++i) shown.fifo[i] = fifo.captured(i + 1).toInt();
    const QRegularExpression last(QStringLiteral(R"(Last (L->R|R->L) rd/wr \d+/\d+ bytes in (\d+)/(\d+) packs)"));
    auto lines = last.globalMatch(report);
    for (int direction = 0; direction < 2 && lines.hasNext(); ++direction) {
        const auto line = lines.next();
        shown.packs[direction * 2] = line.captured(2).toLongLong();
        shown.packs[direction * 2 + 1] = line.captured(3).toLongLong();
    }
    return shown;
}

class TrafficGraphRunTest : public testsupport::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        echo.StartEcho();
        Open(QStringLiteral("graph"));
        UseLoopback(localPort, echo.Port());
        // Every report as the window shows it, caught as it is set.
        QObject::connect(Control<QPlainTextEdit>("statistics"), &QPlainTextEdit::textChanged, window.get(), [this] {
            if (!window->StatisticsText().isEmpty()) reports.push_back(window->StatisticsText());
        });
        sender.setInterval(20);
        QObject::connect(&sender, &QTimer::timeout, &sender, [this] { client.SendTo(localPort, "steady"); });
    }

    bool StartAndCapture() {
        Click("start");
        client.SendTo(localPort, "first");
        const size_t seen = boxes.size();
        return WaitFor([&] { return boxes.size() > seen && boxes.back().text == kLoopStartedText; }, 3000);
    }

    TrafficGraphWindow* Graph() const { return window->findChild<TrafficGraphWindow*>(); }

    UdpEndpoint echo;
    UdpEndpoint client;
    const std::uint16_t localPort = UdpEndpoint::FreePort();
    QTimer sender;  // 50 datagrams a second while it runs
    std::vector<QString> reports;
};

TEST_F(TrafficGraphRunTest, TheMenuOpensTheGraphThatShowsEveryReportsFigures) {
    // Right above "SRT view..." and "About Lagwell...", the last item.
    const QList<QAction*> actions = window->WindowMenu().actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.back()->text(), "&About Lagwell...");
    QAction* open = actions[actions.size() - 3];
    EXPECT_EQ(open->text(), "Traffic &graph...");
    ASSERT_NE(Graph(), nullptr);
    EXPECT_FALSE(Graph()->isVisible());
    open->trigger();
    EXPECT_TRUE(Graph()->isVisible());
    EXPECT_TRUE(Graph()->isWindow());

    SetText("delay", QStringLiteral("200"));
    ASSERT_TRUE(StartAndCapture());
    sender.start();
    ASSERT_TRUE(WaitFor([&] { return reports.size() >= 3; }, 5000));
    sender.stop();

    const TrafficGraphWindow& graph = *Graph();
    const GraphLine queues[] = {GraphLine::kQueueL2r, GraphLine::kQueueR2l, GraphLine::kFree};
    const GraphLine traffic[] = {GraphLine::kL2rRead, GraphLine::kL2rWritten, GraphLine::kR2lRead,
                                 GraphLine::kR2lWritten};
    ASSERT_EQ(graph.Series(GraphLine::kFree).count(), static_cast<int>(reports.size()));
    std::int64_t relayed = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(reports[i].toStdString());
        const ShownFigures shown = Parse(reports[i]);
        for (int q = 0; q < 3; ++q) EXPECT_EQ(graph.Series(queues[q]).at(static_cast<int>(i)).y(), shown.fifo[q]);
        // A rate over the report's interval: times the interval, the count.
        const double seconds = graph.Series(GraphLine::kFree).at(static_cast<int>(i)).x();
        const double previous = i == 0 ? 0 : graph.Series(GraphLine::kFree).at(static_cast<int>(i) - 1).x();
        for (int t = 0; t < 4; ++t) {
            const double rate = graph.Series(traffic[t]).at(static_cast<int>(i)).y();
            EXPECT_NEAR(rate * ReportInterval(seconds, previous), static_cast<double>(shown.packs[t]), 1e-6);
        }
        relayed += shown.packs[0];
    }
    EXPECT_GT(relayed, 50) << "the steady datagrams are on the graph";
    // Reports a second apart, the first a second after the capture.
    EXPECT_NEAR(graph.Series(GraphLine::kFree).at(0).x(), 1.0, 0.5);
    EXPECT_NEAR(graph.Series(GraphLine::kFree).at(2).x() - graph.Series(GraphLine::kFree).at(1).x(), 1.0, 0.5);
    Click("stop");
}

TEST_F(TrafficGraphRunTest, ANewCaptureStartsTheGraphAfresh) {
    ASSERT_TRUE(StartAndCapture());
    sender.start();
    ASSERT_TRUE(WaitFor([&] { return reports.size() >= 2; }, 4000));
    Click("stop");
    ASSERT_EQ(Graph()->Series(GraphLine::kL2rRead).count(), 2);

    reports.clear();
    ASSERT_TRUE(StartAndCapture());
    EXPECT_EQ(Graph()->Series(GraphLine::kL2rRead).count(), 0);
    ASSERT_TRUE(WaitFor([&] { return !reports.empty(); }, 2500));
    EXPECT_EQ(Graph()->Series(GraphLine::kL2rRead).count(), 1);
    EXPECT_NEAR(Graph()->Series(GraphLine::kL2rRead).at(0).x(), 1.0, 0.5);
    Click("stop");
}

}  // namespace

}  // namespace lagwell
