#include "run/run.h"

#include <algorithm>
#include <utility>

namespace lagwell {

namespace {

// Read once: the pool is made with the relay.
int PoolPacketsOf(const SectionSource& source, const RunSetUp& setUp) {
    return setUp.poolPackets ? *setUp.poolPackets : SectionPoolPackets(source, setUp.section);
}

}  // namespace

int SectionPoolPackets(const SectionSource& source, const std::string& section) {
    const std::optional<std::int32_t> stored = source.PoolPackets(section);
    return stored ? Relay::LimitPoolPackets(*stored) : Relay::kDefaultPoolPackets;
}

Run::Run(System& system, SectionSource& source, RunView& view, RelayEvents& events, RunSetUp setUp)
    : m_system(system),
      m_source(source),
      m_view(view),
      m_setUp(std::move(setUp)),
      m_relay(system, events, PoolPacketsOf(source, m_setUp)),
      m_lastTick(system.Now()) {}

// The lines standard error could not take (a reader that does not keep up)
// were dropped, never waited for: how many is told last, when it can be.
Run::~Run() {
    End();
    const std::uint64_t dropped = m_system.DroppedDebugLines();
    if (dropped > 0) {
        m_system.DebugLine(m_setUp.program + ": " + std::to_string(dropped) +
                           " lines for standard error dropped: it had no room for them");
    }
}

SectionValues Run::Load() {
    const SectionValues values = m_source.Load(m_setUp.section);
    TellStoreError();
    m_relay.SetImpairments(values.impairments);
    return values;
}

void Run::SetImpairments(const Impairments& impairments) {
    m_relay.SetImpairments(impairments);
    m_view.InForceChanged();
}

Impairments Run::InForce() const { return m_relay.InForce(); }

bool Run::Start(const RelayEndpoints& endpoints) {
    Save(endpoints);
    m_captured = false;
    m_sizesAtFailure.reset();
    m_changes = {};
    const StepResult started = m_relay.Start(endpoints);
    if (started.ok()) return true;
    m_startFailure = started;
    m_view.ShowBox(RunBox::kStartFailed, StepFailureMessage(started));
    m_relay.Stop();
    return false;
}

int Run::LocalSocket() const { return m_relay.LocalSocket(); }

bool Run::IsArmed() const { return m_relay.IsArmed(); }

bool Run::Capture() {
    if (!m_relay.IsArmed()) return false;
    const StepResult captured = m_relay.CaptureClient();
    if (!captured.ok()) {
        m_view.ShowBox(RunBox::kCaptureFailed, StepFailureMessage(captured));
        m_relay.Stop();
        return false;
    }
    m_captured = true;
    m_reporting = true;
    m_capturedAt = ElapsedMs();
    m_nextReportAt = m_capturedAt + kReportIntervalMs;
    m_view.Captured();
    // The workers and the reports already run while this box is open.
    m_view.ShowBox(RunBox::kLoopStarted, kLoopStartedText);
    return true;
}

void Run::Stop(const RelayEndpoints& endpoints) {
    StopReports();
    Save(endpoints);
}

void Run::End() { StopReports(); }

// The worker has set the text before it told; when both failed, the later
// text is the one shown. The list sizes are kept before the stop returns
// every queued packet to the pool: they show what ended the run (no free
// packet left) in the last report. Only the first failure of a capture
// keeps them; a second one finds the relay already stopped.
void Run::WorkerFailed() {
    if (m_reporting) m_sizesAtFailure = m_relay.PoolSizes();
    StopReports();
    m_view.ShowBox(RunBox::kWorkerFailed, m_relay.ErrorText());
}

void Run::ResetCounters() { m_relay.ResetCounters(); }

void Run::Apply(const Command& command) {
    switch (command.Kind()) {
        case CommandKind::kImpairments:
            SetImpairments(command.ChangedFrom(m_relay.InForce()));
            break;
        case CommandKind::kReset:
            ResetCounters();
            break;
        case CommandKind::kStop:
            break;
    }
    if (m_changes.listed.size() == RunChanges::kMostKept) {
        ++m_changes.leftOff;
        return;
    }
    const std::int64_t since = MsSinceCapture();
    m_changes.listed.push_back({since < 0 ? 0.0 : static_cast<double>(since) / 1000.0, ReportedText(command)});
}

std::int64_t Run::MsSinceCapture() { return m_captured ? ElapsedMs() - m_capturedAt : -1; }

std::int64_t Run::MsToNextReport() {
    if (!m_reporting) return -1;
    return std::max<std::int64_t>(m_nextReportAt - ElapsedMs(), 0);
}

void Run::ReportIfDue() {
    if (!m_reporting || ElapsedMs() < m_nextReportAt) return;
    Report();
    while (m_nextReportAt <= m_elapsedMs) m_nextReportAt += kReportIntervalMs;
}

void Run::ReportLast() {
    if (m_captured) Report();
}

void Run::ReportNothingCaptured() {
    Figures figures;
    figures.impairments = m_relay.InForce();
    figures.fifo = m_relay.PoolSizes();
    m_view.ShowReportAndChanges(figures, 0.0, std::exchange(m_changes, {}));
}

// The impairments in force are saved: what the relay took, limited.
void Run::Save(const RelayEndpoints& endpoints) {
    SectionValues values;
    values.localAddress = endpoints.localAddress;
    values.localPort = endpoints.localPort;
    values.remoteAddress = endpoints.remoteAddress;
    values.remotePort = endpoints.remotePort;
    values.impairments = m_relay.InForce();
    m_source.Save(m_setUp.section, values);
    TellStoreError();
}

// A store that cannot be read or written (locked, not a regular file) is
// told on standard error; the run goes on with the values it has, as the
// first release never stopped a run for it.
void Run::TellStoreError() {
    const std::string error = m_source.LastError();
    if (!error.empty()) m_system.DebugLine(m_setUp.program + ": " + error);
}

// The run's last report is of this moment, however long the save after it
// takes.
void Run::StopReports() {
    if (m_reporting) m_endedAt = ElapsedMs();
    m_reporting = false;
    m_relay.Stop();
}

// The counts are taken now, so that whatever was relayed up to the stop is
// in them; after a worker's failure the list sizes are those it left.
void Run::Report() {
    Figures figures = m_relay.TakeFigures();
    if (m_sizesAtFailure) figures.fifo = *m_sizesAtFailure;
    const RunChanges changes = std::exchange(m_changes, {});
    const std::int64_t at = m_reporting ? ElapsedMs() : m_endedAt;
    m_view.ShowReportAndChanges(figures, static_cast<double>(at - m_capturedAt) / 1000.0, changes);
}

std::int64_t Run::ElapsedMs() {
    const Tick now = m_system.Now();
    m_elapsedMs += TickDiff(now, m_lastTick);
    m_lastTick = now;
    return m_elapsedMs;
}

}  // namespace lagwell
