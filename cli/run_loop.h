// One run of lagwell-cli: the section's values with the given ones in their
// place, START, the client capture, a report every second, the commands of
// the control input and the schedule as they come, and the end by the stop
// descriptor, the duration, a stop command or a relay error, each as the
// window would handle it. All on the calling thread, the relay's control
// thread.
#pragma once

#include <functional>
#include <string>

#include "cli/cli_options.h"
#include "relay/figures.h"
#include "run/control_command.h"
#include "run/schedule.h"
#include "run/section_values.h"
#include "sys/system.h"

namespace lagwell {

// What the run reads besides its sockets.
struct RunInputs {
    // Readable: the run ends with STOP. It is never read; -1: none.
    int stopFd = -1;
    // --control: commands, one a line (cli/control_input.h tells how it is
    // read); -1: none.
    int controlFd = -1;
    // --schedule: steps from the capture on; empty: none.
    Schedule schedule;
};

struct RunOutput {
    // A report, with the seconds since the client was captured and the
    // commands applied since the previous report. Must not wait for the
    // reader.
    std::function<void(const Figures& figures, double secondsSinceCapture, const RunChanges& changes)> report;
    // A message box, already folded to one line. Must not wait either.
    std::function<void(const std::string& line)> box;
    // The answer to a command of the control input or the schedule, one
    // line: "control: drop 20", "control: error: ...". Must not wait.
    std::function<void(const std::string& line)> control;
    // A line of where the run stands (cli/run_lines.h): the wait for the
    // client, a START failure in plain words after its box, a run that
    // ended before a client came, each direction's summary at the end. Must
    // not wait.
    std::function<void(const std::string& line)> tell;
    // Where the reports go, watched for its reader going away (a pipe's
    // reader closed, as `| head -n 1` does): the run then ends as STOP
    // would. -1: nothing watched.
    int reportFd = -1;
    // True while part of a report is still owed to reportFd (cli/
    // report_output.h): the loop then watches it for room and calls writeOn,
    // and at the end of the run gives the rest kLastWriteMs to go out. Both
    // empty: nothing is ever owed.
    std::function<bool()> owed;
    std::function<void()> writeOn;
};

// How long the end of a run gives the rest of its last report: a reader that
// keeps up takes a report in far less.
inline constexpr int kLastWriteMs = 1000;

// Runs until inputs.stopFd is readable, output.reportFd has lost its
// reader, the duration has passed since START, a stop command comes, or a
// step or the relay fails. A command that is not valid changes nothing, and
// the end of the control input neither: the run goes on. A stop command
// before the capture (a schedule's step at 0 s, a stop on the control
// input) ends the run at once, as it would after it, with a last report of
// nothing captured. Returns the exit status (cli/exit_status.h). The store
// is made writable only with options.save.
int RunRelay(const CliOptions& options, System& system, SectionSource& source, RunInputs inputs,
             const RunOutput& output);

}  // namespace lagwell
