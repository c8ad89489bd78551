#include "cli/run_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "cli/control_input.h"
#include "cli/exit_status.h"
#include "cli/run_lines.h"
#include "present/box_captions.h"
#include "present/box_line.h"
#include "present/box_number.h"
#include "relay/packet.h"
#include "run/run.h"

namespace lagwell {

namespace {

// A wait never runs longer, so the 32-bit tick clock never wraps within one.
constexpr std::int64_t kLongestWaitMs = 60000;
// With --until-shutdown, how soon an SRT shutdown is seen after it is read,
// and what is given beyond the longest hold for the last datagrams to go.
constexpr std::int64_t kShutdownLookMs = 100;
constexpr std::int64_t kShutdownMarginMs = 100;

// The longest a datagram read now can be held, the longer way's: the delay,
// the jitter and, with a bottleneck, its queue.
std::int64_t LongestHoldMs(const Impairments& impairments) {
    std::int64_t longest = 0;
    for (const Direction direction : kDirections) {
        const LinkValues& way = impairments.Of(direction);
        longest = std::max(longest, std::int64_t{way.delayMs} + way.jitterMs + (way.rateKbit > 0 ? way.queueMs : 0));
    }
    return longest;
}

// A worker's failure reaches the loop through a wake-up event of the seam:
// WorkerFailed only signals it, which never waits, on whichever worker's
// thread.
class WorkerFailedEvent : public RelayEvents {
public:
    explicit WorkerFailedEvent(System& system) : m_system(system), m_event(system.OpenEvent()) {}
    ~WorkerFailedEvent() override { m_system.CloseEvent(m_event); }
    WorkerFailedEvent(const WorkerFailedEvent&) = delete;
    WorkerFailedEvent& operator=(const WorkerFailedEvent&) = delete;

    int Fd() const { return m_event; }
    void WorkerFailed() override { m_system.SignalEvent(m_event); }

private:
    System& m_system;
    const int m_event;
};

// The run's boxes and reports, as lines: boxes on standard error through
// the output's box, reports through its report. The figures of the last
// report are kept for the summary.
class LineView : public RunView {
public:
    explicit LineView(const RunOutput& output) : m_output(output) {}
    void ShowBox(RunBox box, const std::string& text) override {
        m_output.box(FoldBoxLine(BoxCaption(box, kApplicationCaption), text));
    }
    void ShowReport(const Figures& figures, double secondsSinceCapture) override {
        ShowReportAndChanges(figures, secondsSinceCapture, {});
    }
    void ShowReportAndChanges(const Figures& figures, double secondsSinceCapture, const RunChanges& changes) override {
        m_last = figures;
        m_output.report(figures, secondsSinceCapture, changes);
    }
    const std::optional<Figures>& Last() const { return m_last; }

private:
    const RunOutput& m_output;
    std::optional<Figures> m_last;
};

// The endpoints as the window's boxes would hold them after loading the
// section and taking the given values. A stored port is read back as the
// window reads its port box, which shows it as a signed number: a stored -1
// stays -1 (and 2^40 becomes INT_MAX), which START refuses.
RelayEndpoints EndpointsOf(const CliOptions& options, const SectionValues& stored) {
    RelayEndpoints endpoints;
    endpoints.localAddress = options.local ? options.local->address : stored.localAddress;
    endpoints.localPort = options.local ? options.local->port : PortFromText(std::to_string(stored.localPort));
    endpoints.remoteAddress = options.remote ? options.remote->address : stored.remoteAddress;
    endpoints.remotePort = options.remote ? options.remote->port : PortFromText(std::to_string(stored.remotePort));
    return endpoints;
}

RunSetUp SetUpOf(const CliOptions& options) {
    return RunSetUp{"lagwell-cli", options.section.empty() ? std::string("#1") : options.section, options.poolPackets};
}

class RunLoop {
public:
    RunLoop(const CliOptions& options, System& system, SectionSource& source, RunInputs inputs, const RunOutput& output)
        : m_options(options),
          m_system(system),
          m_source(source),
          m_stopFd(inputs.stopFd),
          m_output(output),
          m_view(output),
          m_events(system),
          m_capture(system),
          m_run(system, source, m_view, m_events, SetUpOf(options)),
          m_schedule(std::move(inputs.schedule)) {
        if (inputs.controlFd >= 0) m_control = std::make_unique<ControlInput>(inputs.controlFd);
    }

    // The run, the rest of its last report, the capture closed once the
    // relay has stopped, then the summary of a run that captured a client.
    int Run() {
        const int status = RunToEnd();
        FinishReports();
        m_capture.Close();
        TellCaptureLines();
        if (m_run.MsSinceCapture() >= 0 && m_view.Last()) {
            for (const std::string& line : SummaryLines(*m_view.Last())) Say(line);
        }
        return status;
    }

private:
    enum class Wake { kNothing, kStop, kWorkerFailed, kClientReadable, kControlReadable, kPollFailed };

    int RunToEnd();
    Wake Wait();
    bool Owed() const { return m_output.owed && m_output.owed(); }
    void FinishReports();
    // --capture: the file opened before START; false, told, when it cannot
    // be written.
    bool OpenCapture();
    void TellCaptureLines() {
        for (const std::string& line : m_capture.TakeLines()) m_system.DebugLine("lagwell-cli: " + line);
    }
    void TellCaptureFault(const std::string& why) {
        m_system.DebugLine("lagwell-cli: can't write the capture " + m_options.capturePath + ": " + why);
    }
    // STOP, then the report the window would still show (lost when the
    // report output has no reader any more). Before the capture, nothing
    // was relayed: a stop command has its report of nothing captured, and
    // a line tells it.
    int StopRun(bool byCommand = false) {
        const bool captured = m_run.MsSinceCapture() >= 0;
        m_run.Stop(m_endpoints);
        if (captured) {
            m_run.ReportLast();
        } else {
            if (byCommand) m_run.ReportNothingCaptured();
            Say(kNothingCapturedLine);
        }
        return kExitOk;
    }
    int StopByCommand() { return StopRun(true); }
    void Tell(const std::string& line) {
        if (m_output.control) m_output.control(line);
    }
    void Say(const std::string& line) {
        if (m_output.tell) m_output.tell(line);
    }
    // Applies and tells one command; true when it is a stop.
    bool Apply(const Command& command) {
        m_run.Apply(command);
        Tell("control: " + command.Text());
        return command.Kind() == CommandKind::kStop;
    }
    // The control input's lines that are there now; true when one is a
    // stop, after which the rest are left unread.
    bool ReadControl();
    // The schedule's steps due at msSinceCapture (nothing before the
    // capture, -1), one batch of them (run/schedule.h); true when one is a
    // stop. Those left are due still: the next wait does not wait.
    bool PlaySchedule(std::int64_t msSinceCapture);
    // With --until-shutdown, once a peer's SRT shutdown is read: when the
    // run ends, after everything held before it has left.
    void FollowShutdown();
    bool ShutdownEnded() { return m_shutdownEndMs >= 0 && Elapsed() >= m_shutdownEndMs; }
    // Milliseconds since START, on the seam's tick clock, in 64 bits.
    std::int64_t Elapsed() {
        const Tick now = m_system.Now();
        m_elapsedMs += TickDiff(now, m_lastTick);
        m_lastTick = now;
        return m_elapsedMs;
    }

    const CliOptions& m_options;
    System& m_system;
    SectionSource& m_source;
    const int m_stopFd;
    const RunOutput& m_output;
    LineView m_view;
    WorkerFailedEvent m_events;  // outlives the run, whose workers call it
    PacketCapture m_capture;     // outlives the run too: its workers record into it
    lagwell::Run m_run;          // the class, not the member function below
    RelayEndpoints m_endpoints;
    Schedule m_schedule;
    std::unique_ptr<ControlInput> m_control;  // null without --control

    Tick m_lastTick = 0;
    std::int64_t m_elapsedMs = 0;
    std::int64_t m_durationMs = -1;     // -1: until stopped
    std::int64_t m_shutdownEndMs = -1;  // -1: no SRT shutdown read (or none followed)
    bool m_workerGone = false;          // a worker ended after the shutdown: its event no longer watched
};

bool RunLoop::OpenCapture() {
    if (m_options.capturePath.empty()) return true;
    // No datagram the relay reads is longer than a packet holds: a larger
    // snap length would only make the rings' slots larger.
    const CaptureOptions options{
        m_options.capturePath, std::min<std::size_t>(m_options.captureSnapLength, Packet::kMaxDatagram),
        m_options.captureLimitMb * CaptureOptions::kBytesPerMb, "lagwell-cli " LAGWELL_VERSION};
    std::string why;
    if (!m_capture.Open(options, why)) {
        TellCaptureFault(why);
        return false;
    }
    m_run.SetCapture(&m_capture);
    return true;
}

int RunLoop::RunToEnd() {
    if (m_events.Fd() < 0) {
        m_system.DebugLine(std::string("lagwell-cli: can't create the worker event: ") + std::strerror(errno));
        return kExitInternal;
    }
    m_source.SetWritable(m_options.save);
    const SectionValues stored = m_run.Load();
    m_endpoints = EndpointsOf(m_options, stored);
    m_run.SetImpairments(GivenOver(m_options, stored.impairments));

    m_lastTick = m_system.Now();
    if (m_options.durationSeconds) m_durationMs = static_cast<std::int64_t>(*m_options.durationSeconds * 1000.0 + 0.5);
    if (!OpenCapture()) return kExitCannotCreate;
    if (!m_run.Start(m_endpoints)) {
        Say(StartFailureLine(m_run.StartFailure(), m_endpoints));
        return kExitStartFailed;
    }
    if (!m_options.capturePath.empty()) {
        std::string why;
        if (!m_capture.Begin(why)) {
            TellCaptureFault(why);
            m_run.Stop(m_endpoints);
            return kExitCannotCreate;
        }
    }
    Say(WaitingLine(m_endpoints));

    for (;;) {
        switch (Wait()) {
            case Wake::kStop:
                return StopRun();
            case Wake::kWorkerFailed:
                // A peer gone after its shutdown (a lost connection, no
                // more data) ends nothing sooner.
                FollowShutdown();
                if (m_shutdownEndMs >= 0) {
                    m_workerGone = true;
                    break;
                }
                m_run.WorkerFailed();
                m_run.ReportLast();
                return kExitWorkerError;
            case Wake::kClientReadable:
                // The steps at 0 s are in force for the first datagram
                // already, whose hold the capture decides.
                for (const Command& command : m_schedule.TakeAtCapture()) {
                    if (Apply(command)) return StopByCommand();
                }
                if (!m_run.Capture()) return kExitCaptureFailed;
                break;
            case Wake::kControlReadable:
                if (ReadControl()) return StopByCommand();
                break;
            case Wake::kPollFailed:
                m_system.DebugLine(std::string("lagwell-cli: poll failed: ") + std::strerror(errno));
                m_run.End();
                return kExitInternal;
            case Wake::kNothing:
                break;
        }
        if (PlaySchedule(m_run.MsSinceCapture())) return StopByCommand();
        FollowShutdown();
        if (ShutdownEnded()) return StopRun();
        m_run.ReportIfDue();
        if (Owed()) m_output.writeOn();
        TellCaptureLines();
    }
}

// The rest of the last report, when it is owed, as the descriptor takes it,
// for at most kLastWriteMs.
void RunLoop::FinishReports() {
    const Tick start = m_system.Now();
    while (Owed()) {
        const std::int32_t left = kLastWriteMs - TickDiff(m_system.Now(), start);
        if (left <= 0) return;
        pollfd watched{m_output.reportFd, POLLOUT, 0};
        if (::poll(&watched, 1, left) < 0 && errno != EINTR) return;
        if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
        m_output.writeOn();
    }
}

void RunLoop::FollowShutdown() {
    if (!m_options.untilShutdown || m_shutdownEndMs >= 0 || !m_run.Engine().SrtShutdownRead()) return;
    m_shutdownEndMs = Elapsed() + LongestHoldMs(m_run.InForce()) + kShutdownMarginMs;
    m_system.DebugLine("lagwell-cli: SRT shutdown: the run ends once the datagrams held are delivered");
}

bool RunLoop::ReadControl() {
    for (const ControlInput::Line& line : m_control->Read()) {
        ControlInput::Verdict verdict = ControlInput::Verdict::kNoCommand;
        const std::string_view part = CommandOfLine(line.text);
        if (!line.fault.empty()) {
            Tell("control: error: " + line.fault);
        } else if (part.empty()) {
            verdict = ControlInput::Verdict::kNothing;
        } else {
            std::string error;
            const std::optional<Command> command = Command::Parse(part, error);
            if (!command) {
                Tell("control: error: " + error);
            } else {
                if (Apply(*command)) return true;
                verdict = ControlInput::Verdict::kCommand;
            }
        }
        const std::string junk = m_control->Heard(verdict);
        if (!junk.empty()) {
            Tell("control: error: " + junk);
            break;
        }
    }
    return false;
}

bool RunLoop::PlaySchedule(std::int64_t msSinceCapture) {
    for (const Command& command : m_schedule.TakeDue(msSinceCapture)) {
        if (Apply(command)) return true;
    }
    return false;
}

// One wait on the worker event, the stop descriptor, the report output,
// the control input until it ends and, while armed, the local socket, until
// the next report, the next step of the schedule or the end of the
// duration. A worker failure is told before a stop that came at the same
// moment, and both before a command. The report output is watched for room
// while a report is owed to it, else for no event: poll tells its error or
// hang-up (a pipe whose reader is gone) all the same, and a report output
// without a reader ends the run as a stop does. Room for the report owed is
// taken at the end of the turn, whatever woke it. A descriptor of -1 is
// left out by poll itself.
RunLoop::Wake RunLoop::Wait() {
    if (m_durationMs >= 0 && Elapsed() >= m_durationMs) return Wake::kStop;
    std::int64_t timeout = kLongestWaitMs;
    if (m_durationMs >= 0) timeout = std::min(timeout, m_durationMs - m_elapsedMs);
    const std::int64_t toReport = m_run.MsToNextReport();
    if (toReport >= 0) timeout = std::min(timeout, toReport);
    const std::int64_t toStep = m_schedule.MsToNext(m_run.MsSinceCapture());
    if (toStep >= 0) timeout = std::min(timeout, toStep);
    if (m_options.untilShutdown && m_run.MsSinceCapture() >= 0) {
        timeout = std::min(
            timeout, m_shutdownEndMs >= 0 ? std::max<std::int64_t>(m_shutdownEndMs - m_elapsedMs, 0) : kShutdownLookMs);
    }

    pollfd watched[5] = {{m_workerGone ? -1 : m_events.Fd(), POLLIN, 0},
                         {m_stopFd, POLLIN, 0},
                         {m_output.reportFd, static_cast<short>(Owed() ? POLLOUT : 0), 0},
                         {m_control ? m_control->Fd() : -1, POLLIN, 0},
                         {m_run.LocalSocket(), POLLIN, 0}};
    const nfds_t count = m_run.IsArmed() ? 5 : 4;
    const int ready = ::poll(watched, count, static_cast<int>(timeout));
    if (ready < 0) return errno == EINTR ? Wake::kNothing : Wake::kPollFailed;
    if (watched[0].revents != 0) return Wake::kWorkerFailed;
    if (watched[1].revents != 0 || (watched[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return Wake::kStop;
    if (count == 5 && watched[4].revents != 0) return Wake::kClientReadable;
    if (watched[3].revents != 0) return Wake::kControlReadable;
    return Wake::kNothing;
}

}  // namespace

int RunRelay(const CliOptions& options, System& system, SectionSource& source, RunInputs inputs,
             const RunOutput& output) {
    return RunLoop(options, system, source, std::move(inputs), output).Run();
}

}  // namespace lagwell
