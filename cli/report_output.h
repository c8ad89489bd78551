// A report as lagwell-cli writes it on standard output: the window's seven
// lines followed by an empty line, or one compact JSON object on a line.
#pragma once

#include <string>

#include "relay/figures.h"
#include "sys/system.h"

namespace lagwell {

// The JSON object, without the line's end. Keys: t (seconds since the
// client was captured), the impairments in force (drop, delay, jitter, seed,
// rate, queue, drop_slots), fifo {local_to_remote, remote_to_local, free},
// last and total, each {l2r, r2l} of {rd_bytes, wr_bytes, rd_packs,
// wr_packs, queue_drops}, and srt (cli/srt_report.h).
std::string ReportJson(const Figures& figures, double secondsSinceCapture);

// Everything one report writes, line ends included; srtLines adds the SRT
// view's lines (cli/srt_report.h) after the text report's.
std::string ReportOutput(const Figures& figures, double secondsSinceCapture, bool json, bool srtLines = false);

// Writes the report to fd as it is made, in one write, whole or not at all,
// without waiting: a reader that does not keep up loses the reports that
// find no room (kNoRoom), and never holds up the run.
System::WriteOutcome WriteReport(System& system, int fd, const Figures& figures, double secondsSinceCapture, bool json,
                                 bool srtLines = false);

}  // namespace lagwell
