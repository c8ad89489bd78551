// A run's reports read back from what lagwell-cli --json wrote: one JSON
// object a line (cli/report_output.h has the keys).
//
// What is read may be anything a user points --plot at, so the read is
// bounded: a line longer than kLongestReportLine is no report, and every
// figure must be one a run can write (a time of 0..kLongestRunSeconds, drop
// and delay within the relay's limits, queues within its largest pool,
// counts whole, 0 to the largest 64-bit count, a change's command at most
// kLongestReportedCommand bytes, the SRT view's times null or 0 ms to
// kLongestRunSeconds), so the picture's arithmetic stays finite. "srt" may
// be absent, as in a run written before it, or null: no SRT figures.
#pragma once

#include <string>
#include <vector>

#include "relay/figures.h"
#include "run/control_command.h"

namespace lagwell {

struct RunReport {
    double seconds = 0;  // since the client was captured
    Figures figures;
    // The commands applied since the previous report; none in a run written
    // before reports listed them.
    std::vector<AppliedCommand> changes;
};

// A report is well under 1 KiB; the rest leaves room for fields to come.
constexpr std::size_t kLongestReportLine = 64 * 1024;
// A century: far beyond any run, far below what the axes cannot round.
constexpr double kLongestRunSeconds = 100.0 * 365.25 * 24 * 3600;

enum class RunRead {
    kReports,     // the whole input, every line a report or empty
    kNotAReport,  // a line is not a report
    kReadFailed,  // the input could not be read to its end
};

struct RunReportsRead {
    RunRead outcome = RunRead::kReports;
    std::vector<RunReport> reports;  // kReports: every report, in the order written
    // Otherwise why, one line: "line 3: not a JSON object", or the read's
    // error ("Is a directory").
    std::string error;
};

// Reads fd to its end; the caller keeps the descriptor. Empty lines are
// skipped; the first line that is not a report ends the read.
RunReportsRead ReadRunReports(int fd);

}  // namespace lagwell
