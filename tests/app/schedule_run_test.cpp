// Schedules in the window ("Run schedule..."): a file that is no schedule
// is told and changes nothing; a good one waits for the next capture, then
// each step moves the controls and the value in force at its time, marks
// the graph, and a stop step acts as STOP; STOP ends the schedule played.
// Whole runs on 127.0.0.1 with a client that keeps sending.
#include <sys/stat.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "app/traffic_graph_window.h"
#include "run/run.h"
#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

class ScheduleRunTest : public testsupport::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        echo.StartEcho();
        // The workers give up after 3 s without a datagram: a client that
        // keeps sending outlasts the longest run here.
        sender.setInterval(20);
        QObject::connect(&sender, &QTimer::timeout, &sender, [this] { client.SendTo(localPort, "steady"); });
    }

    void OpenOnLoopback() {
        Open(QStringLiteral("scheduled"));
        UseLoopback(localPort, echo.Port());
        SetText("delay", QStringLiteral("10"));
    }

    QString Write(const char* name, const QByteArray& text) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // START, then the client's first datagram; true once the "started" box
    // has been answered. The client then sends on.
    bool StartAndCapture() {
        Click("start");
        client.SendTo(localPort, "first");
        const size_t seen = boxes.size();
        if (!WaitFor([&] { return boxes.size() > seen && boxes.back().text == kLoopStartedText; }, 3000)) return false;
        sender.start();
        return true;
    }

    Impairments InForce() const { return window->Engine().InForce(); }
    int Slider() const { return Control<QSlider>("dropSlider")->value(); }
    TrafficGraphWindow* Graph() const { return window->findChild<TrafficGraphWindow*>(); }

    QTemporaryDir folder;
    UdpEndpoint echo;
    UdpEndpoint client;
    const std::uint16_t localPort = UdpEndpoint::FreePort();
    QTimer sender;
};

// The menu entry is there; the rest goes through LoadSchedule, which the
// entry calls with the file the dialog gives.
TEST_F(ScheduleRunTest, AFileThatIsNoScheduleIsToldAndChangesNothing) {
    OpenOnLoopback();
    const QList<QAction*> menu = window->WindowMenu().actions();
    const bool inMenu =
        std::any_of(menu.begin(), menu.end(), [](QAction* action) { return action->text() == "Run sc&hedule..."; });
    EXPECT_TRUE(inMenu);

    // A good schedule waits; no bad file after it replaces it.
    ASSERT_TRUE(window->LoadSchedule(Write("good.txt", "0 delay 77\n")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Run schedule");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_TRUE(boxes[0].text.contains("good.txt (1 step) is played from the next capture"))
        << boxes[0].text.toStdString();

    struct Case {
        const char* name;
        const char* text;  // nullptr: no such file
        const char* told;
        bool fifo = false;  // a FIFO without a writer, which must not freeze the window
    };
    const Case cases[] = {
        {"unknown.txt", "# steps\n0 delay 20\n1 warp 5\n", ": line 3: unknown command \"warp\"; the commands are "},
        {"backwards.txt", "5 drop 20\n2 drop 50\n", ": line 2: 2 s is before 5 s, the time of line 1"},
        {"missing.txt", nullptr, ": No such file or directory"},
        {"fifo", nullptr, ": a FIFO, not a regular file", true},
    };
    const Impairments before = InForce();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const QString path = c.text ? Write(c.name, c.text) : folder.filePath(QString::fromLatin1(c.name));
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        EXPECT_FALSE(window->LoadSchedule(path));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Run schedule");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes[0].text.contains(path + QString::fromLatin1(c.told))) << boxes[0].text.toStdString();
        EXPECT_EQ(InForce(), before);
        EXPECT_EQ(Text("delay"), "10");
    }

    // The step at 0 s is in force from the capture, in the box too.
    boxes.clear();
    ASSERT_TRUE(StartAndCapture());
    EXPECT_EQ(InForce().l2r.delayMs, 77);
    EXPECT_EQ(Text("delay"), "77");
    Click("stop");
}

TEST_F(ScheduleRunTest, StepsMoveTheControlsAtTheirTimesMarkTheGraphAndStopEndsThem) {
    OpenOnLoopback();
    ASSERT_TRUE(window->LoadSchedule(Write("steps.txt", "0.3 drop 250\n0.6 delay 40\n3 delay 90\n")));
    ASSERT_TRUE(StartAndCapture());
    QElapsedTimer sinceCapture;  // started after the capture: behind the run's clock
    sinceCapture.start();

    ASSERT_TRUE(WaitFor([&] { return Slider() == 250; }, 3000));
    EXPECT_EQ(InForce().l2r.drop, 250);
    EXPECT_EQ(Text("drop"), "250");
    ASSERT_TRUE(WaitFor([&] { return Text("delay") == "40"; }, 3000));
    EXPECT_EQ(InForce().l2r.delayMs, 40);

    // The first report lists both changes, and the graph marks each at its
    // time, over the traffic chart's whole height.
    ASSERT_TRUE(WaitFor([&] { return Graph()->Marks().size() == 2; }, 3000));
    const std::vector<TrafficGraphWindow::ShownMark> marks = Graph()->Marks();
    EXPECT_EQ(marks[0].text, "drop 250");
    EXPECT_EQ(marks[1].text, "delay 40");
    const QList<QPointF> line = marks[1].line->points();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0].x(), line[1].x());
    EXPECT_GE(line[0].x(), 0.6);
    EXPECT_GT(line[1].y(), line[0].y());

    // STOP before the step at 3 s ends the schedule: the step never comes,
    // and the next run plays none of it again.
    ASSERT_EQ(InForce().l2r.delayMs, 40) << "the machine was too slow to stop before 3 s";
    Click("stop");
    sender.stop();
    QTest::qWait(std::max<int>(3300 - static_cast<int>(sinceCapture.elapsed()), 0));
    EXPECT_EQ(InForce().l2r.delayMs, 40);
    EXPECT_EQ(Text("delay"), "40");

    SetText("drop", QStringLiteral("0"));
    ASSERT_TRUE(StartAndCapture());
    QTest::qWait(400);
    EXPECT_EQ(InForce().l2r.drop, 0);
    EXPECT_EQ(Slider(), 0);
    Click("stop");
}

// Many steps at one time are applied a batch at a time, with the window's
// other events between batches: a timer that looks at every turn of the
// event loop sees the drop of each batch's last step in force.
TEST_F(ScheduleRunTest, ManyStepsAtOneTimeComeInBatchesWithTheEventsBetween) {
    OpenOnLoopback();
    QByteArray steps;
    for (std::size_t i = 1; i <= 2 * Schedule::kMostStepsAtOnce + 1; ++i) {
        const int drop = i % Schedule::kMostStepsAtOnce == 0  ? static_cast<int>(i / Schedule::kMostStepsAtOnce) * 111
                         : i > 2 * Schedule::kMostStepsAtOnce ? 333
                                                              : 1;
        steps += "0.3 drop " + QByteArray::number(drop) + "\n";
    }
    ASSERT_TRUE(window->LoadSchedule(Write("many.txt", steps)));
    std::vector<int> seen;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, &look, [&] {
        if (seen.empty() || seen.back() != InForce().l2r.drop) seen.push_back(InForce().l2r.drop);
    });
    ASSERT_TRUE(StartAndCapture());
    look.start();
    ASSERT_TRUE(WaitFor([&] { return InForce().l2r.drop == 333; }, 3000));
    QTest::qWait(50);  // the timer's look at the last
    look.stop();
    EXPECT_EQ(seen, (std::vector<int>{0, 111, 222, 333}));
    EXPECT_EQ(Slider(), 333);
    Click("stop");
}

// A schedule loaded during a captured run waits for the next START's
// capture; there its stop step acts as the STOP button, which saves.
TEST_F(ScheduleRunTest, ALoadDuringARunWaitsForTheNextStartWhereAStopStepStops) {
    OpenOnLoopback();
    ASSERT_TRUE(StartAndCapture());
    boxes.clear();
    ASSERT_TRUE(window->LoadSchedule(Write("later.txt", "0 delay 33\n0.2 stop\n")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("is played from the capture after the next START"))
        << boxes[0].text.toStdString();
    Click("stop");
    sender.stop();
    EXPECT_EQ(InForce().l2r.delayMs, 10);

    ASSERT_TRUE(StartAndCapture());
    EXPECT_EQ(InForce().l2r.delayMs, 33);
    ASSERT_TRUE(WaitFor([&] { return Enabled("start"); }, 3000));
    EXPECT_FALSE(Enabled("stop"));
    EXPECT_FALSE(window->Engine().IsRunning());
    EXPECT_EQ(SectionStore().Load("scheduled").impairments.l2r.delayMs, 33);
}

}  // namespace

}  // namespace lagwell
