// Run: one relay run as both front ends drive it, written once. It loads the
// section, sets the impairments, saves the section at START and at STOP,
// tells each failed step and the capture in a box, stops on a worker's
// failure, applies control commands (run/control_command.h) and lists them
// in the next report, and makes a report every second from the capture on.
// The front ends only show what it tells them (RunView) and wait: the
// window turns a box into a message box and a report into the statistics
// box and the graph; lagwell-cli turns them into lines on standard error and
// reports on standard output.
//
// Threads. Every member is for the front end's own thread (the window
// thread, or lagwell-cli's loop), which is the relay's control thread. The
// RelayEvents handed in is called on a worker's thread when it fails: the
// front end hands that to its own thread and calls WorkerFailed there.
// RunView is called on the control thread, from inside these members; a box
// may run a nested event loop (the window's are modal), in which the
// reports go on.
//
// The system, the source, the view and the events must outlive the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "relay/endpoints.h"
#include "relay/figures.h"
#include "relay/impairments.h"
#include "relay/relay.h"
#include "relay/relay_events.h"
#include "run/control_command.h"
#include "run/section_values.h"
#include "sys/system.h"

namespace lagwell {

// The text of the box that tells the capture.
inline constexpr const char* kLoopStartedText = "Local to Remote LOOP started !!!";

// The boxes of a run, in the order they can come.
enum class RunBox {
    kStartFailed,    // START failed at a step
    kCaptureFailed,  // the client capture failed at a step
    kLoopStarted,    // the client is captured and the relay runs
    kWorkerFailed,   // a worker ended the run on an error
};

class RunView {
public:
    virtual ~RunView() = default;
    // text is the box's own text, its lines ended with "\r\n".
    virtual void ShowBox(RunBox box, const std::string& text) = 0;
    virtual void ShowReport(const Figures& figures, double secondsSinceCapture) = 0;
    // The report with the commands applied since the previous one
    // (Run::Apply), which is what the run calls; a view that lists no
    // commands shows the figures alone.
    virtual void ShowReportAndChanges(const Figures& figures, double secondsSinceCapture, const RunChanges& changes) {
        (void)changes;
        ShowReport(figures, secondsSinceCapture);
    }
    // The client is captured and the reports begin; called before the
    // kLoopStarted box, while which the reports already go on.
    virtual void Captured() {}
    // The impairments in force were set (Run::SetImpairments, or a command
    // through Run::Apply), whoever set them; called from inside that call.
    virtual void InForceChanged() {}
};

// The section's PoolPackets, held to the relay's range, or the default.
int SectionPoolPackets(const SectionSource& source, const std::string& section);

struct RunSetUp {
    std::string program;  // heads the store's error lines: "lagwell-cli"
    std::string section;
    // Given in place of the section's PoolPackets (and then not limited:
    // the caller has checked it).
    std::optional<int> poolPackets;
};

class Run {
public:
    static constexpr std::int64_t kReportIntervalMs = 1000;

    Run(System& system, SectionSource& source, RunView& view, RelayEvents& events, RunSetUp setUp);
    // Ends a run without saving, then tells how many lines standard error
    // dropped, if any.
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The section as stored; its impairments are set in force (limited).
    SectionValues Load();

    void SetImpairments(const Impairments& impairments);
    Impairments InForce() const;

    // START: the section is saved first (the endpoints as given, the
    // impairments in force), whether START then succeeds. A failed step is
    // told in its box and the relay stopped; false then.
    bool Start(const RelayEndpoints& endpoints);
    // The failed step of the last START that failed: its step and error
    // number, for a front end that tells more than the box.
    const StepResult& StartFailure() const { return m_startFailure; }
    // The socket to watch for the client's first datagram; -1 when not
    // armed.
    int LocalSocket() const;
    bool IsArmed() const;
    // The client's first datagram has come: capture its sender. A failure is
    // told in its box and the relay stopped without a save; false then. Only
    // acts when armed (else false, nothing told).
    bool Capture();

    // STOP: stop, then save as Start does.
    void Stop(const RelayEndpoints& endpoints);
    // Stop without saving (the window closing).
    void End();
    // On the control thread, after the events told of a worker's failure:
    // stop, then the worker's text in its box. The list sizes as the
    // failure left them are kept for ReportLast.
    void WorkerFailed();

    void ResetCounters();
    // The packet capture of the runs from the next START on (null: none);
    // the front end opens, begins and closes it, and closes it only after
    // the relay stopped.
    void SetCapture(PacketCapture* capture) { m_relay.SetCapture(capture); }

    // A control command, as the window's controls would do it: a change of
    // the impairments through SetImpairments (each takes effect as its rule
    // says: a drop change at the start of the next cycle of 1000), reset as
    // ResetCounters. It is kept, with its time since the capture (0 before
    // it), for the next report. A stop is only kept: the front end ends the
    // run (Stop, then ReportLast, whose report lists it).
    void Apply(const Command& command);
    // Milliseconds since this START captured a client; -1 before the
    // capture.
    std::int64_t MsSinceCapture();

    // Milliseconds until the next report is due (0: due now); -1 while no
    // captured client is relayed.
    std::int64_t MsToNextReport();
    // The report, when due. A late report is not made up for: the next is
    // due a second on from the one missed last.
    void ReportIfDue();
    // A report out of turn, when this START captured a client (the last
    // report of lagwell-cli's run). After a worker's failure its list sizes
    // are those the failure left, not the empty queues of the stop.
    void ReportLast();
    // The last report of a run that a stop command ended before a client
    // was captured: nothing relayed (every count 0), at 0 s, the values in
    // force and the commands applied, the stop among them.
    void ReportNothingCaptured();

    const Relay& Engine() const { return m_relay; }
    // The seam the run stands on, for the front end's own calls of it (the
    // read of a schedule file).
    System& Seam() const { return m_system; }

private:
    void Save(const RelayEndpoints& endpoints);
    void TellStoreError();
    void StopReports();
    void Report();
    // Milliseconds since the run was made, on the relay's tick clock, kept in
    // 64 bits so that a long run outlasts the clock's wrap.
    std::int64_t ElapsedMs();

    System& m_system;
    SectionSource& m_source;
    RunView& m_view;
    const RunSetUp m_setUp;
    Relay m_relay;

    Tick m_lastTick;
    std::int64_t m_elapsedMs = 0;
    bool m_captured = false;          // this START captured a client
    bool m_reporting = false;         // ... and its relay still runs
    std::int64_t m_capturedAt = 0;    // elapsed at the capture
    std::int64_t m_nextReportAt = 0;  // elapsed at the next report
    std::int64_t m_endedAt = 0;       // elapsed when this capture's reports ended
    // The list sizes when a worker ended this START's run, before the stop
    // emptied the queues.
    std::optional<QueueSizes> m_sizesAtFailure;
    RunChanges m_changes;  // applied since the last report, or this START
    StepResult m_startFailure;
};

}  // namespace lagwell
