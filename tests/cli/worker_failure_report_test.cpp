// The last report of a run that a worker ended: the figures as they were
// when it failed, not as STOP leaves them once it has returned every packet
// to the pool.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_status.h"
#include "cli/run_loop.h"
#include "relay/relay.h"
#include "settings/section_store.h"
#include "support/sleep_ms.h"
#include "support/udp_endpoint.h"

namespace lagwell {

namespace {

using testsupport::UdpEndpoint;

// A client that sends four datagrams every millisecond to the relay's
// local port (the first ones may come before START has bound it), on a
// thread of its own, until stopped or for at most 3000 milliseconds.
class SteadyClient {
public:
    explicit SteadyClient(std::uint16_t port)
        : m_thread([this, port] {
              for (int ms = 0; ms < 3000 && m_running.load(); ++ms) {
                  for (int i = 0; i < 4; ++i) m_endpoint.SendTo(port, testsupport::Bytes(100, 'b'));
                  SleepMs(1);
              }
          }) {}
    ~SteadyClient() { Stop(); }
    void Stop() {
        m_running.store(false);
        if (m_thread.joinable()) m_thread.join();
    }

private:
    UdpEndpoint m_endpoint;
    std::atomic<bool> m_running{true};
    std::thread m_thread;  // last: starts when the rest is ready
};

// The smallest pool, each datagram held a second, the client sending
// thousands a second: the pool runs out long before the first datagram is
// due, with every packet in the client's queue. The last report shows it so.
TEST(WorkerFailureReport, LastReportShowsThePoolAsItRanOut) {
    SectionStore store(QStringLiteral("Lagwell-Tests"), QStringLiteral("WorkerFailureReport"));
    QFile::remove(store.FilePath());  // no section: the defaults, and nothing saved without --save
    UdpEndpoint remote;               // takes the datagrams and never answers
    const std::uint16_t local = UdpEndpoint::FreePort();
    CliOptions options;
    options.section = "burst";
    options.local = AddressPort{"127.0.0.1", local};
    options.remote = AddressPort{"127.0.0.1", remote.Port()};
    options.Given(&LinkValues::delayMs) = 1000;
    options.poolPackets = Relay::kMinPoolPackets;
    options.durationSeconds = 10;  // ends a run whose pool never ran out
    std::vector<Figures> reports;
    std::vector<std::string> boxes;
    RunOutput output;
    output.report = [&](const Figures& figures, double, const RunChanges&) { reports.push_back(figures); };
    output.box = [&](const std::string& line) { boxes.push_back(line); };
    System system;
    SteadyClient client(local);

    EXPECT_EQ(RunRelay(options, system, store, {}, output), kExitWorkerError);
    client.Stop();

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("no free packets"), std::string::npos) << boxes[1];
    ASSERT_FALSE(reports.empty());
    const Figures& last = reports.back();
    EXPECT_EQ(last.fifo.free, 0);
    // Each worker holds a packet ready for its next datagram; every datagram
    // held waits in the client's queue.
    EXPECT_GE(last.fifo.localToRemote, Relay::kMinPoolPackets - 3);
    EXPECT_EQ(last.fifo.remoteToLocal, 0);
}

}  // namespace

}  // namespace lagwell
