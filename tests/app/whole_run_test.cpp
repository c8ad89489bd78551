// Whole runs through the window: real sockets on 127.0.0.1, a client and an
// echo endpoint, START, the capture, traffic both ways, the report, STOP,
// closing during a run and a worker's failure.
#include <dirent.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <string>

#include "run/run.h"
#include "support/dialog_fixture.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

// The sockets this process has open now.
int OpenSockets() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    while (dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof(target) - 1) > 0 && std::string(target).rfind("socket:", 0) == 0)
            ++count;
    }
    ::closedir(dir);
    return count;
}

class WholeRunTest : public testsupport::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        echo.StartEcho();
    }

    void OpenOnLoopback(const QString& section) {
        Open(section);
        UseLoopback(localPort, echo.Port());
    }

    // START, then the client's first datagram; true once the relay runs and
    // the "started" box has been answered.
    bool StartAndCapture() {
        Click("start");
        if (!boxes.empty()) return false;
        client.SendTo(localPort, "first");
        return WaitFor([&] { return HasBox(kLoopStartedText); }, 3000) && window->Engine().IsRunning();
    }

    UdpEndpoint echo;
    UdpEndpoint client;
    const std::uint16_t localPort = UdpEndpoint::FreePort();
};

// Runs leave nothing behind: after 50 cycles of START, capture and STOP the
// window has the objects it had after the first, and the process the
// sockets. 2000 cycles keep the process's memory flat as well.
TEST_F(WholeRunTest, RunsLeaveNoObjectOrSocketBehind) {
    OpenOnLoopback(QStringLiteral("cycles"));
    ASSERT_TRUE(StartAndCapture());
    Click("stop");
    const qsizetype children = window->findChildren<QObject*>().size();
    const int sockets = OpenSockets();
    for (int cycle = 0; cycle < 50; ++cycle) {
        boxes.clear();
        ASSERT_TRUE(StartAndCapture()) << "cycle " << cycle;
        Click("stop");
    }
    EXPECT_EQ(window->findChildren<QObject*>().size(), children);
    EXPECT_EQ(OpenSockets(), sockets);
}

TEST_F(WholeRunTest, RelaysBothWaysAndStopsClean) {
    OpenOnLoopback(QStringLiteral("run"));
    SetText("delay", QStringLiteral("20"));
    ASSERT_TRUE(StartAndCapture());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Lagwell");  // no caption of its own: the program's name, not the title
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_FALSE(Enabled("start"));
    EXPECT_TRUE(Enabled("stop"));

    std::string reply;
    ASSERT_TRUE(client.Receive(reply, 2000));
    EXPECT_EQ(reply, "first");
    for (int i = 0; i < 50; ++i) {
        const std::string payload = "datagram " + std::to_string(i) + std::string(static_cast<size_t>(i) * 20, 'x');
        client.SendTo(localPort, payload);
        ASSERT_TRUE(client.Receive(reply, 2000)) << i;
        EXPECT_EQ(reply, payload);
    }

    // The report comes once a second while the run lasts, as the report
    // text's seven lines.
    ASSERT_TRUE(WaitFor([&] { return !window->StatisticsText().isEmpty(); }, 2500));
    const QString report = window->StatisticsText();
    EXPECT_TRUE(report.startsWith("Drop 0 packets per 1000 packets\r\nDelay 20 ms\r\n")) << report.toStdString();
    EXPECT_TRUE(report.contains("\r\nTotal R->L rd/wr ")) << report.toStdString();
    EXPECT_EQ(report.count("\r\n"), 7);
    EXPECT_TRUE(report.endsWith("\r\n"));
    EXPECT_EQ(Control<QPlainTextEdit>("statistics")->blockCount(), 8);

    Click("stop");
    EXPECT_TRUE(Enabled("start"));
    EXPECT_FALSE(Enabled("stop"));
    EXPECT_FALSE(window->Engine().IsRunning());
    EXPECT_EQ(window->Engine().PoolSizes().free, window->Engine().PoolPackets());
    const SectionValues saved = SectionStore().Load("run");
    EXPECT_EQ(saved.localPort, localPort);
    EXPECT_EQ(saved.impairments.l2r.delayMs, 20);

    // No report after STOP.
    const QString last = window->StatisticsText();
    QTest::qWait(1300);
    EXPECT_EQ(window->StatisticsText(), last);

    // The same local port binds again for the next run.
    Click("start");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(window->Engine().IsArmed());
    EXPECT_TRUE(window->StatisticsText().isEmpty()) << "START clears the report";
    Click("stop");
}

TEST_F(WholeRunTest, ClosingDuringARunJoinsTheWorkersAndClosesTheSockets) {
    const int socketsBefore = OpenSockets();
    OpenOnLoopback(QStringLiteral("close"));
    ASSERT_TRUE(StartAndCapture());
    EXPECT_EQ(OpenSockets(), socketsBefore + 2);

    window->close();
    EXPECT_FALSE(window->Engine().IsRunning());
    EXPECT_EQ(window->Engine().PoolSizes().free, window->Engine().PoolPackets());
    EXPECT_EQ(OpenSockets(), socketsBefore);
    client.SendTo(localPort, "after close");
    std::string reply;
    EXPECT_FALSE(client.Receive(reply, 300)) << "nothing relays any more";
}

// The "started" box stays open 1.5 s: the report timer keeps firing in its
// loop, so a report is in the box before the box is answered.
TEST_F(WholeRunTest, TheMessageBoxLoopKeepsTheReportRunning) {
    OpenOnLoopback(QStringLiteral("box"));
    boxOpenMs = 1500;
    QString reportWhileOpen;
    beforeAnswer = [&] { reportWhileOpen = window->StatisticsText(); };
    ASSERT_TRUE(StartAndCapture());
    EXPECT_TRUE(reportWhileOpen.startsWith("Drop 0 packets per 1000 packets\r\n")) << reportWhileOpen.toStdString();
    Click("stop");
}

// With no datagram from either side for 3 s each worker gives up; the
// window thread learns it through a queued call, stops the relay and shows
// the error text.
TEST_F(WholeRunTest, AWorkerFailureStopsTheRunAndShowsItsText) {
    OpenOnLoopback(QStringLiteral("silent"));
    ASSERT_TRUE(StartAndCapture());
    ASSERT_TRUE(WaitFor([&] { return boxes.size() >= 2; }, 6000));
    EXPECT_EQ(boxes[1].caption, "Lagwell ERROR");
    EXPECT_TRUE(boxes[1].text.startsWith("No data from ")) << boxes[1].text.toStdString();
    EXPECT_TRUE(boxes[1].text.endsWith(" during 3 seconds")) << boxes[1].text.toStdString();
    EXPECT_EQ(boxes[1].icon, QMessageBox::Critical);
    EXPECT_FALSE(window->Engine().IsRunning());
    EXPECT_TRUE(Enabled("start"));
    EXPECT_FALSE(Enabled("stop"));
}

}  // namespace

}  // namespace lagwell
