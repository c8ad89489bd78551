// Runs of lagwell-cli's loop changed while they run, by the control input
// and the schedule, on 127.0.0.1: each change takes effect when it should
// (a delay for the next datagram, a drop at the start of the next cycle of
// 1000), a bad line changes nothing, a stop ends the run as SIGTERM does,
// and each report lists the commands applied since the one before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/exit_status.h"
#include "cli/run_loop.h"
#include "relay/relay.h"
#include "run/run.h"
#include "settings/section_store.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::Bytes;
using testsupport::UdpEndpoint;

constexpr const char* kLoopStartedLine = "Lagwell: Local to Remote LOOP started !!!";
constexpr int kLongestWaitMs = 10000;

struct Report {
    Figures figures;
    double seconds;
    std::vector<AppliedCommand> changes;
    std::uint64_t changesLeftOff = 0;
};

// The run on a thread of its own, as lagwell-cli's main thread runs it,
// with a pipe for its control input, an event for its stop, an echo for
// its remote endpoint and a client; the test's thread drives them and
// reads what the run told.
class ControlRunTest : public ::testing::Test {
protected:
    ControlRunTest()
        : m_store(QStringLiteral("Lagwell-Tests"),
                  QStringLiteral("ControlRunTest-") +
                      QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        QFile::remove(m_store.FilePath());
        m_echo.StartEcho();
    }
    ~ControlRunTest() override {
        if (m_run.joinable()) Finish();
        for (int fd : {m_controlWrite, m_stop}) {
            if (fd >= 0) ::close(fd);
        }
    }

    CliOptions Options() const {
        CliOptions options;
        options.section = "control";
        options.local = AddressPort{"127.0.0.1", m_localPort};
        options.remote = AddressPort{"127.0.0.1", m_echo.Port()};
        options.Given(&LinkValues::delayMs) = 0;
        return options;
    }

    void Start(const CliOptions& options, const std::string& schedule = "") {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        m_controlWrite = ends[1];
        m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(m_stop, 0);
        RunInputs inputs;
        inputs.stopFd = m_stop;
        inputs.controlFd = ends[0];
        std::string error;
        const std::optional<Schedule> steps = Schedule::Parse(schedule, error);
        ASSERT_TRUE(steps.has_value()) << error;
        inputs.schedule = *steps;
        m_output.report = [this](const Figures& figures, double seconds, const RunChanges& changes) {
            Record([&] { m_reports.push_back({figures, seconds, changes.listed, changes.leftOff}); });
        };
        m_output.box = [this](const std::string& line) {
            if (line == kLoopStartedLine && m_dropSaveAtCapture) QFile::remove(m_store.FilePath());
            Record([&] { m_boxes.push_back(line); });
        };
        m_output.control = [this](const std::string& line) { Record([&] { m_told.push_back(line); }); };
        m_output.tell = [this](const std::string& line) { Record([&] { m_standing.push_back(line); }); };
        m_status = -1;
        m_run = std::thread([this, options, inputs = std::move(inputs), controlRead = ends[0]]() mutable {
            const int status = RunRelay(options, m_system, m_store, std::move(inputs), m_output);
            ::close(controlRead);
            Record([&] { m_status = status; });
        });
        ASSERT_TRUE(WaitUntilBound());
    }

    void Control(const std::string& text) {
        ASSERT_EQ(::write(m_controlWrite, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Waits, at most kLongestWaitMs, until what the run told makes done
    // true; done is called with the lock held.
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kLongestWaitMs), done);
    }
    bool WaitUntilTold(const std::string& line) {
        return WaitFor([&] { return std::find(m_told.begin(), m_told.end(), line) != m_told.end(); });
    }
    bool WaitUntilEnded() {
        return WaitFor([&] { return m_status >= 0; });
    }

    // Waits until the relay holds its local port, as /proc/net/udp shows
    // it (a probe that binds the port could take it from the relay): from
    // then on the client's first datagram is captured.
    bool WaitUntilBound() {
        char local[32];
        std::snprintf(local, sizeof(local), "0100007F:%04X ", m_localPort);
        for (int waited = 0; waited < kLongestWaitMs; waited += 10) {
            std::ifstream table("/proc/net/udp");
            const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
            if (text.find(local) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Every command the reports listed, in order.
    std::vector<std::string> Listed() {
        std::vector<std::string> texts;
        for (const Report& report : m_reports) {
            for (const AppliedCommand& change : report.changes) texts.push_back(change.text);
        }
        return texts;
    }

    // Ends the run as SIGTERM would, if it has not ended; its status.
    int Finish() {
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(m_stop, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
        m_run.join();
        return m_status;
    }

    // A datagram from the client, and the seconds until its echo came back
    // through the relay; -1 when it did not.
    double RoundTrip(const std::string& text) {
        const auto sent = std::chrono::steady_clock::now();
        m_client.SendTo(m_localPort, testsupport::ToBytes(text));
        std::string answer;
        while (m_client.Receive(answer, kLongestWaitMs)) {
            if (answer == text) return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        }
        return -1;
    }

    void Record(const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    System m_system;
    SectionStore m_store;
    UdpEndpoint m_echo;
    UdpEndpoint m_client;
    const std::uint16_t m_localPort = UdpEndpoint::FreePort();
    bool m_dropSaveAtCapture = false;  // so that the file seen at the end is STOP's

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_told;
    std::vector<std::string> m_standing;  // where the run stands (cli/run_lines.h)
    int m_status = -1;

    RunOutput m_output;
    int m_controlWrite = -1;
    int m_stop = -1;
    std::thread m_run;
};

std::vector<std::string> TextsOf(const std::vector<AppliedCommand>& changes) {
    std::vector<std::string> texts;
    for (const AppliedCommand& change : changes) texts.push_back(change.text);
    return texts;
}

// A datagram is held both ways, so its echo takes twice the delay at least.
TEST_F(ControlRunTest, ADelayChangeHoldsTheNextDatagram) {
    enum class Way { kControlBeforeCapture, kStepAtZero, kControlAfterCapture };
    for (const Way way : {Way::kControlBeforeCapture, Way::kStepAtZero, Way::kControlAfterCapture}) {
        SCOPED_TRACE(static_cast<int>(way));
        m_reports.clear();
        m_told.clear();
        Start(Options(), way == Way::kStepAtZero ? "0 delay 300\n" : "");
        if (way == Way::kControlBeforeCapture) {
            Control("delay 300\n");
            ASSERT_TRUE(WaitUntilTold("control: delay 300"));
        }
        const double first = RoundTrip("first");
        ASSERT_GE(first, 0);
        double held = first;
        if (way == Way::kControlAfterCapture) {
            Control("delay 300\n");
            ASSERT_TRUE(WaitUntilTold("control: delay 300"));
            held = RoundTrip("second");
        }
        EXPECT_GE(held, 0.6);
        EXPECT_EQ(Finish(), kExitOk);
        ASSERT_FALSE(m_reports.empty());
        EXPECT_EQ(Listed(), std::vector<std::string>{"delay 300"});
        if (way != Way::kControlAfterCapture) {
            ASSERT_EQ(m_reports.front().changes.size(), 1u);
            EXPECT_EQ(m_reports.front().changes[0].seconds, 0) << "at the capture or before it: at 0";
        }
        EXPECT_EQ(m_reports.back().figures.impairments.l2r.delayMs, 300);
        ::close(m_controlWrite);
        ::close(m_stop);
        m_controlWrite = m_stop = -1;
    }
}

// The drop count in force is reported at once; the map follows it from the
// next cycle of 1000 datagrams read. The end of the control input changes
// nothing: the run goes on.
TEST_F(ControlRunTest, ADropChangeWaitsForTheNextCycle) {
    Start(Options());
    ASSERT_GE(RoundTrip("capture"), 0);  // read by the capture, in no cycle
    for (int i = 0; i < 10; ++i) ASSERT_GE(RoundTrip("before " + std::to_string(i)), 0);
    Control("drop 1000\n");
    ASSERT_TRUE(WaitUntilTold("control: drop 1000"));
    ::close(m_controlWrite);
    m_controlWrite = -1;
    for (int i = 0; i < 1100; ++i) {
        m_client.SendTo(m_localPort, testsupport::ToBytes("after"));
        if (i % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no burst beyond the buffers
    }
    EXPECT_TRUE(WaitFor([&] { return !m_reports.empty() && m_reports.back().figures.total.l2r.rdPacks == 1110; }))
        << "the relay read every datagram";
    EXPECT_EQ(Finish(), kExitOk);
    const Figures& last = m_reports.back().figures;
    EXPECT_EQ(last.impairments.l2r.drop, 1000);
    EXPECT_EQ(last.total.l2r.wrPacks, 1 + 1000) << "the capture's, then the whole first cycle";
    EXPECT_EQ(Listed(), std::vector<std::string>{"drop 1000"});
}

// Lines that are no command are answered and change nothing; reset zeroes
// the statistics as the window's button does; stop ends the run as SIGTERM
// does, with STOP's save and a last report, and what follows it is never
// read.
TEST_F(ControlRunTest, BadLinesChangeNothingAndStopEndsTheRunAsSigterm) {
    m_dropSaveAtCapture = true;
    CliOptions options = Options();
    options.save = true;
    Start(options);
    for (int i = 0; i < 5; ++i) ASSERT_GE(RoundTrip("ping " + std::to_string(i)), 0);
    Control("delay 20\nbogus 1\n" + std::string("\0\xff\x01", 3) + "\n" + std::string(5000, 'x') +
            "\nrate 5\n# a comment\n\nreset\nstop\ndelay 7\n");
    ASSERT_TRUE(WaitUntilEnded());
    m_run.join();

    EXPECT_EQ(m_status, kExitOk);
    const std::string commands =
        "; the commands are delay, drop, jitter, seed, rate, queue, loss, reorder, reorder-ms, duplicate, corrupt, "
        "loss-gemodel, jitter-dist, drop-slots, outage, reset, stop";
    EXPECT_EQ(m_told, (std::vector<std::string>{
                          "control: delay 20",
                          "control: error: unknown command \"bogus\"" + commands,
                          "control: error: unknown command \"???\"" + commands,
                          "control: error: a line longer than 4096 bytes",
                          "control: error: rate needs 0 or a whole number of kbit/s, 8..10000000, not \"5\"",
                          "control: reset",
                          "control: stop",
                      }));
    EXPECT_EQ(m_boxes, std::vector<std::string>{kLoopStartedLine});
    ASSERT_FALSE(m_reports.empty());
    const Report& last = m_reports.back();
    EXPECT_EQ(TextsOf(last.changes), (std::vector<std::string>{"delay 20", "reset", "stop"}));
    EXPECT_EQ(last.figures.total.l2r.rdPacks, 0) << "reset after the traffic";
    EXPECT_EQ(last.figures.fifo.free, Relay::kDefaultPoolPackets) << "STOP returned every packet";
    ASSERT_TRUE(QFile::exists(m_store.FilePath())) << "STOP saves";
    const SectionValues saved = m_store.Load("control");
    EXPECT_EQ(saved.impairments.l2r.delayMs, 20);
    EXPECT_EQ(saved.impairments.l2r.rateKbit, 0);
}

// A step comes at its time, not with the next wake for a report: this run
// ends at 0.4 s by its schedule, before its first report was due at 1 s.
TEST_F(ControlRunTest, StepsComeAtTheirTimes) {
    Start(Options(), "0.3 drop 20\n0.4 stop\n");
    ASSERT_GE(RoundTrip("capture"), 0);
    ASSERT_TRUE(WaitUntilEnded());
    m_run.join();
    EXPECT_EQ(m_status, kExitOk);
    EXPECT_EQ(m_told, (std::vector<std::string>{"control: drop 20", "control: stop"}));
    ASSERT_EQ(m_reports.size(), 1u) << "STOP's report only";
    const Report& last = m_reports.back();
    EXPECT_EQ(last.figures.impairments.l2r.drop, 20);
    ASSERT_EQ(TextsOf(last.changes), (std::vector<std::string>{"drop 20", "stop"}));
    EXPECT_GE(last.changes[0].seconds, 0.3);
    EXPECT_GE(last.changes[1].seconds, 0.4);
    EXPECT_LT(last.changes[1].seconds, Run::kReportIntervalMs / 1000.0) << "the steps waited for the report's wake";
    EXPECT_GE(last.seconds, last.changes[1].seconds);
}

// A stop before the capture, from the schedule (a step at 0 s, in force
// for the first datagram) or from the control input (before any datagram),
// ends the run at once, as one after it does: STOP's save, status 0, and a
// last report, here of nothing captured: the first datagram is not relayed.
TEST_F(ControlRunTest, AStopBeforeTheCaptureEndsTheRunAtOnceWithAReport) {
    for (const bool scheduled : {true, false}) {
        SCOPED_TRACE(scheduled ? "0 stop" : "control: stop");
        m_reports.clear();
        m_told.clear();
        m_standing.clear();
        QFile::remove(m_store.FilePath());
        CliOptions options = Options();
        options.save = true;
        Start(options, scheduled ? "0 delay 70\n0 stop\n" : "");
        if (scheduled) {
            m_client.SendTo(m_localPort, testsupport::ToBytes("first"));
        } else {
            Control("delay 70\nstop\n");
        }
        ASSERT_TRUE(WaitUntilEnded());
        m_run.join();
        EXPECT_EQ(m_status, kExitOk);
        EXPECT_EQ(m_told, (std::vector<std::string>{"control: delay 70", "control: stop"}));
        EXPECT_EQ(m_standing, (std::vector<std::string>{
                                  "lagwell-cli: waiting for the client on 127.0.0.1:" + std::to_string(m_localPort),
                                  "lagwell-cli: the run ended before a client came: nothing was captured"}));
        EXPECT_TRUE(m_boxes.empty());
        ASSERT_EQ(m_reports.size(), 1u);
        const Report& last = m_reports[0];
        EXPECT_EQ(last.seconds, 0);
        EXPECT_EQ(TextsOf(last.changes), (std::vector<std::string>{"delay 70", "stop"}));
        EXPECT_EQ(last.figures.impairments.l2r.delayMs, 70);
        EXPECT_EQ(last.figures.total.l2r.wrPacks + last.figures.total.r2l.rdPacks, 0) << "the first datagram went";
        EXPECT_EQ(last.figures.fifo.free, Relay::kDefaultPoolPackets);
        EXPECT_FALSE(last.figures.srt.has_value());
        EXPECT_EQ(m_store.Load("control").impairments.l2r.delayMs, 70) << "STOP saved";
        ::close(m_controlWrite);
        ::close(m_stop);
        m_controlWrite = m_stop = -1;
    }
}

// 100,000 steps at one time are applied a batch at a time, with the
// report due at that moment after the first batch rather than after all.
TEST_F(ControlRunTest, ManyStepsAtOneTimeLetTheReportThrough) {
    std::string steps;
    for (int i = 0; i < 100000; ++i) steps += "1 drop 5\n";
    Start(Options(), steps + "1.5 stop\n");
    ASSERT_GE(RoundTrip("capture"), 0);
    ASSERT_TRUE(WaitUntilEnded());
    m_run.join();
    EXPECT_EQ(m_status, kExitOk);
    ASSERT_EQ(m_reports.size(), 2u) << "the report at 1 s, then STOP's";
    EXPECT_EQ(m_reports[0].changes.size() + m_reports[0].changesLeftOff, Schedule::kMostStepsAtOnce);
    EXPECT_LT(m_reports[0].seconds, 1.1);
    EXPECT_EQ(m_reports[1].changes.size() + m_reports[1].changesLeftOff, 100000 + 1 - Schedule::kMostStepsAtOnce);
}

}  // namespace

}  // namespace lagwell
