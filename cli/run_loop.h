// One run of lagwell-cli: the section's values with the given ones in their
// place, START, the client capture, a report every second, and the end by
// the stop descriptor, the duration or a relay error, each as the window
// would handle it. All on the calling thread, the relay's control thread.
#pragma once

#include <functional>
#include <string>

#include "cli/cli_options.h"
#include "relay/figures.h"
#include "run/section_values.h"
#include "sys/system.h"

namespace lagwell {

struct RunOutput {
    // A report, with the seconds since the client was captured. Must not
    // wait for the reader.
    std::function<void(const Figures& figures, double secondsSinceCapture)> report;
    // A message box, already folded to one line. Must not wait either.
    std::function<void(const std::string& line)> box;
    // Where the reports go, watched for its reader going away (a pipe's
    // reader closed, as `| head -n 1` does): the run then ends as STOP
    // would. -1: nothing watched.
    int reportFd = -1;
};

// Runs until stopFd is readable (it is never read; -1: no such descriptor),
// output.reportFd has lost its reader, the duration has passed since START,
// or a step or the relay fails.
// Returns the exit status (cli/exit_status.h). The store is made writable
// only with options.save.
int RunRelay(const CliOptions& options, System& system, SectionSource& source, int stopFd, const RunOutput& output);

}  // namespace lagwell
