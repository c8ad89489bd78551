// Whole runs of lagwell-cli's loop in this process, on 127.0.0.1: how each
// run ends, what it tells, what it reports and what it saves.
#include "cli/run_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QFile>
#include <QSettings>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "cli/exit_status.h"
#include "relay/packet.h"
#include "relay/relay.h"
#include "relay/srt_datagrams.h"
#include "relay/test_system.h"
#include "settings/section_store.h"
#include "support/impairments_of.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::Bytes;
using testsupport::UdpEndpoint;

constexpr const char* kLoopStartedLine = "Lagwell: Local to Remote LOOP started !!!";

// The SRT client: sends its datagram to the relay's local port every 20 ms
// (the first ones may come before START has bound it) and counts the
// answers, on a thread of its own, until stopped or for at most 10 s.
class Client {
public:
    Client(std::uint16_t port, Bytes datagram, std::function<void()> onFirstAnswer = {})
        : m_thread([this, port, datagram = std::move(datagram), onFirstAnswer = std::move(onFirstAnswer)] {
              for (int i = 0; i < 500 && m_running.load(); ++i) {
                  m_endpoint.SendTo(port, datagram);
                  Bytes answer;
                  if (m_endpoint.Receive(answer, 20) && m_answers.fetch_add(1) == 0 && onFirstAnswer) onFirstAnswer();
              }
          }) {}
    ~Client() { Stop(); }
    void Stop() {
        m_running.store(false);
        if (m_thread.joinable()) m_thread.join();
    }
    int Answers() const { return m_answers.load(); }

private:
    UdpEndpoint m_endpoint;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_answers{0};
    std::thread m_thread;  // last: starts when the rest is ready
};

struct Report {
    Figures figures;
    double seconds;
};

class RunLoopTest : public ::testing::Test {
protected:
    RunLoopTest()
        : m_store(QStringLiteral("Lagwell-Tests"),
                  QStringLiteral("RunLoopTest-") +
                      QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        QFile::remove(m_store.FilePath());  // left by an earlier run of the same test
    }

    int Run(const CliOptions& options, int stopFd = -1) {
        RunOutput output;
        output.report = [this](const Figures& figures, double seconds, const RunChanges&) {
            m_reports.push_back({figures, seconds});
        };
        output.box = [this](const std::string& line) {
            m_boxes.push_back(line);
            if (m_onBox) m_onBox(line);
        };
        output.tell = [this](const std::string& line) { m_told.push_back(line); };
        RunInputs inputs;
        inputs.stopFd = stopFd;
        const Tick start = m_system.Now();
        const int status = RunRelay(options, m_system, m_store, std::move(inputs), output);
        m_runMs = TickDiff(m_system.Now(), start);
        return status;
    }

    static CliOptions Options(std::uint16_t localPort, std::uint16_t remotePort) {
        CliOptions options;
        options.section = "run";
        options.local = AddressPort{"127.0.0.1", localPort};
        options.remote = AddressPort{"127.0.0.1", remotePort};
        options.Given(&LinkValues::delayMs) = 0;
        return options;
    }

    relaytest::TestSystem m_system;  // the real seam, keeping the lines for standard error
    SectionStore m_store;
    std::vector<Report> m_reports;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_told;  // where the run stands
    std::function<void(const std::string&)> m_onBox;
    int m_runMs = 0;
};

void ExpectLastAddsUpToTotal(const std::vector<Report>& reports) {
    ASSERT_FALSE(reports.empty());
    DirectionFigures l2r, r2l;
    for (const Report& r : reports) {
        l2r.rdBytes += r.figures.last.l2r.rdBytes;
        l2r.wrPacks += r.figures.last.l2r.wrPacks;
        r2l.wrBytes += r.figures.last.r2l.wrBytes;
        r2l.rdPacks += r.figures.last.r2l.rdPacks;
    }
    const TrafficFigures& total = reports.back().figures.total;
    EXPECT_EQ(l2r.rdBytes, total.l2r.rdBytes);
    EXPECT_EQ(l2r.wrPacks, total.l2r.wrPacks);
    EXPECT_EQ(r2l.wrBytes, total.r2l.wrBytes);
    EXPECT_EQ(r2l.rdPacks, total.r2l.rdPacks);
}

// The values the window would have had in its boxes: ports shown signed
// and read back as the port boxes read them (a stored -1 stays -1, which
// START refuses rather than binding port 0), delay and drop limited to
// 0..1000. START saves them before it fails.
TEST_F(RunLoopTest, StartFailureSavesTheBoxesFirstAndEndsWithStatus2) {
    ASSERT_TRUE(m_store.Save("run", {"192.0.2.1", -1, "", 70000, DelayAndDrop(5000, -5)}));
    CliOptions options;
    options.section = "run";
    options.save = true;

    EXPECT_EQ(Run(options), kExitStartFailed);
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{"START: ERROR on step 14 !!! | Can't bind socket to local port | err=22."});
    EXPECT_EQ(m_told,
              std::vector<std::string>{"lagwell-cli: START could not listen on 192.0.2.1:-1, the local address: "
                                       "it is no dotted IPv4 address (four numbers 0..255) with a port "
                                       "0..65535"});
    EXPECT_TRUE(m_reports.empty());
    const SectionValues saved = m_store.Load("run");
    EXPECT_EQ(saved.localAddress, "192.0.2.1");
    EXPECT_EQ(saved.localPort, -1);
    EXPECT_EQ(saved.remoteAddress, "");
    EXPECT_EQ(saved.remotePort, 70000) << "not cut to 16 bits";
    EXPECT_EQ(saved.impairments.l2r.delayMs, 1000);
    EXPECT_EQ(saved.impairments.l2r.drop, 0);

    QFile file(m_store.FilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    options.save = false;
    options.Given(&LinkValues::delayMs) = 7;
    EXPECT_EQ(Run(options), kExitStartFailed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "without --save nothing is written";
}

TEST_F(RunLoopTest, DurationEndsTheRunWithStopAndTheReports) {
    UdpEndpoint echo;
    echo.StartEcho();
    const std::uint16_t local = UdpEndpoint::FreePort();
    CliOptions options = Options(local, echo.Port());
    options.durationSeconds = 2.3;
    options.Given(&LinkValues::drop) = 5;
    options.save = true;
    Client client(local, testsupport::ToBytes("ping"));

    EXPECT_EQ(Run(options), kExitOk);
    client.Stop();
    EXPECT_GE(m_runMs, 2300);
    EXPECT_LT(m_runMs, 2800) << "the duration counts from START";
    EXPECT_EQ(m_boxes, std::vector<std::string>{kLoopStartedLine});
    EXPECT_GT(client.Answers(), 0) << "the echo came back through the relay";

    // A report each second after the capture, then the last one after STOP.
    ASSERT_GE(m_reports.size(), 3u);
    for (size_t i = 0; i + 1 < m_reports.size(); ++i)
        EXPECT_NEAR(m_reports[i].seconds, static_cast<double>(i + 1), 0.15) << i;
    const Report& last = m_reports.back();
    EXPECT_LE(last.seconds, 2.3) << "the capture can come in the millisecond of START, not before it";
    EXPECT_GE(last.seconds, m_reports[m_reports.size() - 2].seconds);
    EXPECT_EQ(last.figures.impairments.l2r.delayMs, 0);
    EXPECT_EQ(last.figures.impairments.l2r.drop, 5);
    EXPECT_EQ(last.figures.fifo.free, Relay::kDefaultPoolPackets) << "STOP returned every packet";
    EXPECT_GT(last.figures.total.l2r.wrPacks, 1);
    EXPECT_GT(last.figures.total.r2l.wrPacks, 0);
    ExpectLastAddsUpToTotal(m_reports);
    // The wait before the capture, each direction's summary after the run.
    ASSERT_EQ(m_told.size(), 3u);
    EXPECT_EQ(m_told[0], "lagwell-cli: waiting for the client on 127.0.0.1:" + std::to_string(local));
    const DirectionFigures& l2r = last.figures.total.l2r;
    EXPECT_TRUE(m_told[1].starts_with("lagwell-cli: L->R summary: read " + std::to_string(l2r.rdPacks) + ", written " +
                                      std::to_string(l2r.wrPacks) + ", dropped " + std::to_string(l2r.mapDrops) +
                                      " (drop pattern " + std::to_string(l2r.mapDrops) + ", queue 0), loss "))
        << m_told[1];
    EXPECT_GT(l2r.mapDrops, 0) << "5 per 1000 of a cycle's first datagrams";
    EXPECT_TRUE(m_told[2].starts_with("lagwell-cli: R->L summary: read ")) << m_told[2];

    const SectionValues saved = m_store.Load("run");
    EXPECT_EQ(saved.localAddress, "127.0.0.1");
    EXPECT_EQ(saved.localPort, local);
    EXPECT_EQ(saved.remotePort, echo.Port());
    EXPECT_EQ(saved.impairments.l2r.delayMs, 0);
    EXPECT_EQ(saved.impairments.l2r.drop, 5);
}

// The stop descriptor (the signals, in the program) ends the run as STOP
// does: the section is saved again and the last report follows.
TEST_F(RunLoopTest, StopDescriptorEndsTheRunWithStopAndASave) {
    UdpEndpoint echo;
    echo.StartEcho();
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(stop, 0);
    const std::uint16_t local = UdpEndpoint::FreePort();
    CliOptions options = Options(local, echo.Port());
    options.save = true;
    // START's save is gone once the client is captured: the file seen at the
    // end is STOP's.
    m_onBox = [this](const std::string& line) {
        if (line == kLoopStartedLine) QFile::remove(m_store.FilePath());
    };
    Client client(local, testsupport::ToBytes("ping"), [stop] {
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(stop, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
    });

    EXPECT_EQ(Run(options, stop), kExitOk);
    client.Stop();
    ::close(stop);
    EXPECT_LT(m_runMs, 5000);
    EXPECT_EQ(m_boxes, std::vector<std::string>{kLoopStartedLine});
    ASSERT_FALSE(m_reports.empty());
    EXPECT_EQ(m_reports.back().figures.fifo.free, Relay::kDefaultPoolPackets);
    EXPECT_GT(m_reports.back().figures.total.r2l.wrPacks, 0);
    ASSERT_TRUE(QFile::exists(m_store.FilePath()));
    EXPECT_EQ(m_store.Load("run").remotePort, echo.Port());
}

// Stored values no socket can take fail START at their step with EINVAL;
// the flags given in their place are never refused this way, as the
// command line only takes dotted addresses and ports 0..65535.
TEST_F(RunLoopTest, StoredAddressOrPortThatCannotBeOneFailsStart) {
    const std::uint16_t local = UdpEndpoint::FreePort();
    const struct {
        const char* name;
        SectionValues stored;
        const char* box;
    } cases[] = {
        {"LocalPortMinusOne",
         {"127.0.0.1", -1, "127.0.0.1", 9, DelayAndDrop(0, 0)},
         "START: ERROR on step 14 !!! | Can't bind socket to local port | err=22."},
        {"LocalPort70000",
         {"127.0.0.1", 70000, "127.0.0.1", 9, DelayAndDrop(0, 0)},
         "START: ERROR on step 14 !!! | Can't bind socket to local port | err=22."},
        {"LocalNoAddress",
         {"999.1.1.1", local, "127.0.0.1", 9, DelayAndDrop(0, 0)},
         "START: ERROR on step 14 !!! | Can't bind socket to local port | err=22."},
        {"RemoteHostName",
         {"127.0.0.1", local, "localhost", 9, DelayAndDrop(0, 0)},
         "START: ERROR on step 22 !!! | Can't connect socket to remote server | err=22."},
        {"RemotePort65536",
         {"127.0.0.1", local, "127.0.0.1", 65536 + 9, DelayAndDrop(0, 0)},
         "START: ERROR on step 22 !!! | Can't connect socket to remote server | err=22."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_store.SetWritable(true);  // the run leaves it read-only
        ASSERT_TRUE(m_store.Save("odd", c.stored));
        CliOptions options;
        options.section = "odd";
        options.durationSeconds = 1;  // ends a START that should have failed
        EXPECT_EQ(Run(options), kExitStartFailed);
        EXPECT_EQ(m_boxes, std::vector<std::string>{c.box});
    }
}

// The report output losing its reader (`| head -n 1` after its line) ends
// the run as STOP does: the save, status 0, at once rather than at the end
// of the duration.
TEST_F(RunLoopTest, ReportOutputWithoutReaderEndsTheRunAsStop) {
    UdpEndpoint echo;
    echo.StartEcho();
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::uint16_t local = UdpEndpoint::FreePort();
    CliOptions options = Options(local, echo.Port());
    options.save = true;
    options.durationSeconds = 10;
    m_onBox = [this](const std::string& line) {
        if (line == kLoopStartedLine) QFile::remove(m_store.FilePath());
    };
    Client client(local, testsupport::ToBytes("ping"));

    RunOutput output;
    Tick firstReport = 0;
    output.report = [&](const Figures& figures, double seconds, const RunChanges&) {
        m_reports.push_back({figures, seconds});
        if (m_reports.size() == 1) {
            firstReport = m_system.Now();
            ::close(pipeEnds[0]);  // the reader has its line and goes
        }
    };
    output.box = [this](const std::string& line) { m_onBox(line); };
    output.reportFd = pipeEnds[1];
    EXPECT_EQ(RunRelay(options, m_system, m_store, {}, output), kExitOk);
    const std::int32_t afterFirst = TickDiff(m_system.Now(), firstReport);
    client.Stop();
    ::close(pipeEnds[1]);

    ASSERT_EQ(m_reports.size(), 2u) << "the first report, then STOP's";
    EXPECT_LT(afterFirst, 500) << "the run went on without a reader";
    EXPECT_EQ(m_reports.back().figures.fifo.free, Relay::kDefaultPoolPackets);
    ASSERT_TRUE(QFile::exists(m_store.FilePath())) << "STOP saves";
    EXPECT_EQ(m_store.Load("run").remotePort, echo.Port());
}

// A relay error stops the run at once: its box, the last report, no save.
TEST_F(RunLoopTest, RelayErrorEndsWithStatus4AndTheLastReport) {
    const std::uint16_t local = UdpEndpoint::FreePort();
    const std::uint16_t closed = UdpEndpoint::FreePort();
    CliOptions options = Options(local, closed);
    options.save = true;
    m_onBox = [this](const std::string& line) {
        if (line == kLoopStartedLine) QFile::remove(m_store.FilePath());
    };
    Client client(local, testsupport::ToBytes("hello"));

    EXPECT_EQ(Run(options), kExitWorkerError);
    client.Stop();
    EXPECT_EQ(m_boxes, (std::vector<std::string>{kLoopStartedLine,
                                                 "Lagwell ERROR: ERROR on read from Remote : ln=-1  err=111."}));
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].figures.total.l2r.wrPacks, 1);
    // The queues as the error left them: empty, each worker holding at most
    // the packet for its next read.
    const QueueSizes& fifo = m_reports[0].figures.fifo;
    EXPECT_EQ(fifo.localToRemote + fifo.remoteToLocal, 0);
    EXPECT_GE(fifo.free, Relay::kDefaultPoolPackets - 2);
    EXPECT_FALSE(QFile::exists(m_store.FilePath())) << "an error saves nothing";
}

// An SRT caller that ends its stream: its handshake until the relay answers
// it, two data packets, a shutdown, then its socket closed, so the echoes
// that follow find nobody (a lost connection for the relay). With
// --until-shutdown the run ends as STOP does once what was held has left;
// without it, as a relay error, as it always did.
TEST_F(RunLoopTest, UntilShutdownEndsTheRunWellWhenAPeerEndsItsStream) {
    constexpr int kDelayMs = 300;
    const struct {
        bool untilShutdown;
        int status;
    } cases[] = {{true, kExitOk}, {false, kExitWorkerError}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.untilShutdown ? "--until-shutdown" : "without");
        m_reports.clear();
        m_boxes.clear();
        UdpEndpoint echo;
        echo.StartEcho();
        const std::uint16_t local = UdpEndpoint::FreePort();
        CliOptions options = Options(local, echo.Port());
        options.Given(&LinkValues::delayMs) = kDelayMs;
        options.untilShutdown = c.untilShutdown;
        std::atomic<Tick> shutdownAt{0};
        std::thread caller([&] {
            UdpEndpoint endpoint;
            Bytes answer;
            for (int i = 0; i < 100 && !endpoint.Receive(answer, 20); ++i)
                endpoint.SendTo(local, srttest::Handshake(5));
            endpoint.SendTo(local, srttest::Data(1));
            endpoint.SendTo(local, srttest::Data(2));
            endpoint.SendTo(local, srttest::Control(5));  // shutdown
            shutdownAt.store(m_system.Now());
        });
        EXPECT_EQ(Run(options), c.status);
        caller.join();
        const std::int32_t afterShutdown = TickDiff(m_system.Now(), shutdownAt.load());
        ASSERT_FALSE(m_reports.empty());
        const Figures& last = m_reports.back().figures;
        ASSERT_TRUE(last.srt);
        EXPECT_EQ(last.srt->l2r.shutdown, 1);
        if (c.untilShutdown) {
            EXPECT_EQ(m_boxes, std::vector<std::string>{kLoopStartedLine}) << "no relay error";
            EXPECT_GE(afterShutdown, kDelayMs) << "the shutdown itself is delivered";
            EXPECT_LT(afterShutdown, kDelayMs + 1500);
            // The capture's datagram is written but never counted as read.
            EXPECT_EQ(last.total.l2r.wrPacks, last.total.l2r.rdPacks + 1) << "all the caller sent was delivered";
            EXPECT_EQ(last.fifo.free, Relay::kDefaultPoolPackets) << "ended with STOP";
            const std::vector<std::string> lines = m_system.DebugLines();
            EXPECT_EQ(std::count(lines.begin(), lines.end(),
                                 "lagwell-cli: SRT shutdown: the run ends once the datagrams held are delivered"),
                      1);
        } else {
            ASSERT_EQ(m_boxes.size(), 2u);
            EXPECT_EQ(m_boxes[1].rfind("Lagwell ERROR: ", 0), 0u) << m_boxes[1];
        }
    }
}

// The pool is --pool, else the section's PoolPackets (held to the relay's
// range, never cut to 32 bits), else the default; the key is read, never
// written, even by --save. Text in it that is no whole number is told first
// thing, as the run loads the section.
TEST_F(RunLoopTest, PoolIsTheFlagsElseTheSectionsElseTheDefault) {
    const std::string told =
        "lagwell-cli: settings section run: PoolPackets is no whole number, the default 1000 is used";
    const struct {
        const char* name;
        const char* stored;  // PoolPackets in the section; nullptr: none
        std::optional<int> flag;
        int pool;
        bool told;
    } cases[] = {
        {"nothing given", nullptr, std::nullopt, Relay::kDefaultPoolPackets, false},
        {"the section's", "2500", std::nullopt, 2500, false},
        {"the flag before the section's", "2500", 300, 300, false},
        {"the section's, held to the range", "50", std::nullopt, Relay::kMinPoolPackets, false},
        {"the section's beyond 32 bits, held to the range", "3000000000", std::nullopt, Relay::kMaxPoolPackets, false},
        {"no number in the section", "many", std::nullopt, Relay::kDefaultPoolPackets, true},
        {"no whole number in the section", "1e5", std::nullopt, Relay::kDefaultPoolPackets, true},
    };
    UdpEndpoint echo;
    echo.StartEcho();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_store.FilePath());
        if (c.stored != nullptr)
            QSettings(m_store.FilePath(), QSettings::IniFormat).setValue("run/PoolPackets", c.stored);
        m_reports.clear();
        m_boxes.clear();
        const std::uint16_t local = UdpEndpoint::FreePort();
        CliOptions options = Options(local, echo.Port());
        options.durationSeconds = 0.5;
        options.poolPackets = c.flag;
        options.save = true;
        Client client(local, testsupport::ToBytes("ping"));
        const std::size_t linesBefore = m_system.DebugLines().size();

        EXPECT_EQ(Run(options), kExitOk);
        client.Stop();
        ASSERT_FALSE(m_reports.empty()) << "no client was captured";
        EXPECT_EQ(m_reports.back().figures.fifo.free, c.pool);
        const std::vector<std::string> lines = m_system.DebugLines();
        EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(), told), c.told);
        if (c.told) {
            EXPECT_EQ(lines.at(linesBefore), told);
        }
        QSettings file(m_store.FilePath(), QSettings::IniFormat);
        EXPECT_EQ(file.value("run/PoolPackets").toString(), c.stored != nullptr ? c.stored : "");
    }
}

TEST_F(RunLoopTest, CaptureFailureEndsWithStatus3AndNoReport) {
    const std::uint16_t local = UdpEndpoint::FreePort();
    Client client(local, Bytes(Packet::kMaxDatagram + 1, 'x'));

    EXPECT_EQ(Run(Options(local, 9)), kExitCaptureFailed);
    client.Stop();
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Init SRT client connection: ERROR on step 2 !!! | "
                                                "Error on read first packet from client | err=90."});
    EXPECT_TRUE(m_reports.empty());
}

}  // namespace

}  // namespace lagwell
