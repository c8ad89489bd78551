#include "cli/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli/box_lines.h"
#include "cli/exit_status.h"
#include "relay/messages.h"
#include "relay/relay.h"
#include "settings/str_to_number.h"

namespace {

constexpr std::int64_t kReportIntervalMs = 1000;
// A wait never runs longer, so the 32-bit tick clock never wraps within one.
constexpr std::int64_t kLongestWaitMs = 60000;

// A worker's failure reaches the loop through an eventfd: WorkerFailed only
// adds to its counter, which never waits, on whichever worker's thread.
class EventFdEvents : public RelayEvents {
public:
    EventFdEvents() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_createError(m_fd < 0 ? errno : 0) {}
    ~EventFdEvents() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    EventFdEvents(const EventFdEvents&) = delete;
    EventFdEvents& operator=(const EventFdEvents&) = delete;

    int Fd() const { return m_fd; }
    int CreateError() const { return m_createError; }

    void WorkerFailed() override {
        const std::uint64_t one = 1;
        // Fails only when the counter is full, and then the loop wakes anyway.
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof(one));
    }

private:
    const int m_fd;
    const int m_createError;
};

// What the window's boxes would hold after loading the section and taking
// the given values. A stored port is shown as a signed number and read back
// as the window reads a port box, so a stored -1 stays -1 (and 2^40 becomes
// INT_MAX), which START refuses.
struct BoxValues {
    QString localAddress;
    int localPort = 0;
    QString remoteAddress;
    int remotePort = 0;
    int delayMs = 0;
    int drop = 0;
};

BoxValues BoxValuesOf(const CliOptions& options, const SectionSettings& stored) {
    BoxValues boxes;
    boxes.localAddress = options.local ? QString::fromStdString(options.local->address) : stored.localAddress;
    boxes.localPort = options.local ? options.local->port : PortFromText(QString::number(stored.localPort));
    boxes.remoteAddress = options.remote ? QString::fromStdString(options.remote->address) : stored.remoteAddress;
    boxes.remotePort = options.remote ? options.remote->port : PortFromText(QString::number(stored.remotePort));
    boxes.delayMs = options.delayMS ? *options.delayMS : stored.delayMs;
    boxes.drop = options.drop1000 ? *options.drop1000 : stored.drop;
    return boxes;
}

// The pool: --pool, else the section's PoolPackets held to the relay's
// range, else the relay's default.
int PoolPacketsOf(const CliOptions& options, std::optional<std::int32_t> stored) {
    if (options.poolPackets) return *options.poolPackets;
    if (stored) return Relay::LimitPoolPackets(*stored);
    return Relay::kDefaultPoolPackets;
}

class RunLoop {
public:
    RunLoop(const CliOptions& options, System& system, SectionStore& store, int stopFd, const RunOutput& output)
        : m_options(options),
          m_system(system),
          m_store(store),
          m_stopFd(stopFd),
          m_output(output),
          m_section(options.section.empty() ? QStringLiteral("#1") : lagwell::ArgumentText(options.section)),
          m_relay(system, m_events, PoolPacketsOf(options, store.PoolPackets(m_section))) {}

    int Run();

private:
    enum class Wake { kNothing, kStop, kWorkerFailed, kClientReadable, kPollFailed };

    // The delay and drop in force go through the relay's setters, which
    // limit them to 0..1000 as the boxes' change handling did.
    void Save() {
        m_store.Save(m_section, SectionSettings{m_boxes.localAddress, m_boxes.localPort, m_boxes.remoteAddress,
                                                m_boxes.remotePort, m_relay.Delay(), m_relay.Drop()});
        TellStoreError();
    }
    // A store that cannot be read or written (locked, not a regular file)
    // is told on standard error; the run goes on with the values it has.
    void TellStoreError() {
        if (!m_store.LastError().isEmpty()) m_system.DebugLine("lagwell-cli: " + m_store.LastError().toStdString());
    }
    void Box(const char* caption, const std::string& text) { m_output.box(FoldBoxLine(caption, text)); }
    void Report() {
        UpdateElapsed();
        m_output.report(m_relay.TakeFigures(), static_cast<double>(m_elapsedMs - m_capturedAt) / 1000.0);
    }
    // Milliseconds since START, on the relay's tick clock, kept in 64 bits
    // so that a long duration outlasts the clock's wrap.
    void UpdateElapsed() {
        const Tick now = m_system.Now();
        m_elapsedMs += TickDiff(now, m_lastTick);
        m_lastTick = now;
    }
    Wake Wait();
    bool Capture();

    const CliOptions& m_options;
    System& m_system;
    SectionStore& m_store;
    const int m_stopFd;
    const RunOutput& m_output;
    const QString m_section;
    EventFdEvents m_events;  // outlives the relay, whose workers call it
    Relay m_relay;
    BoxValues m_boxes;

    Tick m_lastTick = 0;
    std::int64_t m_elapsedMs = 0;
    std::int64_t m_durationMs = -1;  // -1: until stopped
    bool m_captured = false;
    std::int64_t m_capturedAt = 0;    // elapsed at the capture
    std::int64_t m_nextReportAt = 0;  // elapsed at the next report, once captured
};

int RunLoop::Run() {
    if (m_events.Fd() < 0) {
        m_system.DebugLine(std::string("lagwell-cli: can't create the worker event: ") +
                           std::strerror(m_events.CreateError()));
        return kExitInternal;
    }
    m_store.SetWritable(m_options.save);
    m_boxes = BoxValuesOf(m_options, m_store.Load(m_section));
    TellStoreError();
    m_relay.SetDelay(m_boxes.delayMs);
    m_relay.SetDrop(m_boxes.drop);

    // START: the section is saved first, whether START then succeeds.
    m_lastTick = m_system.Now();
    if (m_options.durationSeconds) m_durationMs = static_cast<std::int64_t>(*m_options.durationSeconds * 1000.0 + 0.5);
    Save();
    const StepResult started = m_relay.Start(RelayEndpoints{m_boxes.localAddress.toStdString(), m_boxes.localPort,
                                                            m_boxes.remoteAddress.toStdString(), m_boxes.remotePort});
    if (!started.ok()) {
        Box(kStartCaption, StepFailureMessage(started));
        m_relay.Stop();
        return kExitStartFailed;
    }

    for (;;) {
        switch (Wait()) {
            case Wake::kStop:
                // As the STOP button: stop, save, and the report the window
                // would still show (lost when the report output has no
                // reader any more).
                m_relay.Stop();
                Save();
                if (m_captured) Report();
                return kExitOk;
            case Wake::kWorkerFailed:
                // The worker has set the text before it told; when both
                // failed, the later text is the one shown.
                m_relay.Stop();
                Box(kWorkerErrorCaption, m_relay.ErrorText());
                if (m_captured) Report();
                return kExitWorkerError;
            case Wake::kClientReadable:
                if (!Capture()) return kExitCaptureFailed;
                break;
            case Wake::kPollFailed:
                m_system.DebugLine(std::string("lagwell-cli: poll failed: ") + std::strerror(errno));
                m_relay.Stop();
                return kExitInternal;
            case Wake::kNothing:
                break;
        }
        if (m_captured && m_elapsedMs >= m_nextReportAt) {
            Report();
            // A late report is not made up for: the next is due a second on
            // from the one missed last.
            while (m_nextReportAt <= m_elapsedMs) m_nextReportAt += kReportIntervalMs;
        }
    }
}

// One wait on the stop descriptor, the worker event, the report output and,
// while armed, the local socket, until the next report or the end of the
// duration. A worker failure is told before a stop that came at the same
// moment. The report output is watched for no event: poll tells its error
// or hang-up (a pipe whose reader is gone) all the same, and a report output
// without a reader ends the run as a stop does.
RunLoop::Wake RunLoop::Wait() {
    UpdateElapsed();
    if (m_durationMs >= 0 && m_elapsedMs >= m_durationMs) return Wake::kStop;
    std::int64_t timeout = kLongestWaitMs;
    if (m_durationMs >= 0) timeout = std::min(timeout, m_durationMs - m_elapsedMs);
    if (m_captured) timeout = std::min(timeout, std::max<std::int64_t>(m_nextReportAt - m_elapsedMs, 0));

    pollfd watched[4] = {{m_events.Fd(), POLLIN, 0},
                         {m_stopFd, POLLIN, 0},
                         {m_output.reportFd, 0, 0},
                         {m_relay.LocalSocket(), POLLIN, 0}};
    const nfds_t count = m_relay.IsArmed() ? 4 : 3;
    const int ready = ::poll(watched, count, static_cast<int>(timeout));
    UpdateElapsed();
    if (ready < 0) return errno == EINTR ? Wake::kNothing : Wake::kPollFailed;
    if (watched[0].revents != 0) return Wake::kWorkerFailed;
    if (watched[1].revents != 0 || watched[2].revents != 0) return Wake::kStop;
    if (count == 4 && watched[3].revents != 0) return Wake::kClientReadable;
    return Wake::kNothing;
}

// The first datagram has come: capture its sender. On a failure the box,
// then STOP without a save, as the window's capture handling does.
bool RunLoop::Capture() {
    const StepResult captured = m_relay.CaptureClient();
    if (!captured.ok()) {
        Box(kCaptureCaption, StepFailureMessage(captured));
        m_relay.Stop();
        return false;
    }
    UpdateElapsed();
    m_captured = true;
    m_capturedAt = m_elapsedMs;
    m_nextReportAt = m_capturedAt + kReportIntervalMs;
    Box(kApplicationCaption, kLoopStartedText);
    return true;
}

}  // namespace

int RunRelay(const CliOptions& options, System& system, SectionStore& store, int stopFd, const RunOutput& output) {
    return RunLoop(options, system, store, stopFd, output).Run();
}
