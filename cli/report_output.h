// A report as lagwell-cli writes it on standard output: the window's seven
// lines followed by an empty line, or one compact JSON object on a line.
#pragma once

#include <string>

#include "relay/figures.h"
#include "run/control_command.h"
#include "sys/system.h"

namespace lagwell {

// The JSON object, without the line's end. Keys: t (seconds since the
// client was captured), the values in force (drop, delay, jitter, seed,
// rate, queue, drop_slots), fifo {local_to_remote, remote_to_local, free},
// last and total, each {l2r, r2l} of {rd_bytes, wr_bytes, rd_packs,
// wr_packs, queue_drops}, srt (cli/srt_report.h), strangers {l2r, r2l} (the
// datagrams from other senders on each side, never relayed), and changes, the commands
// applied since the previous report, each {t, command}. The line stays
// within one whole write (System::kMaxWholeWrite, its end included): the
// changes that do not fit, and those the run left off, are counted in
// changes_left_off, a key that is there only when some were.
std::string ReportJson(const Figures& figures, double secondsSinceCapture, const RunChanges& changes = {});

// Everything one report writes, line ends included. The text has no line
// for the changes: it stays the window's; srtLines adds the SRT view's lines
// (cli/srt_report.h) after it.
std::string ReportOutput(const Figures& figures, double secondsSinceCapture, bool json, const RunChanges& changes = {},
                         bool srtLines = false);

// Writes the report to fd as it is made, in one write, whole or not at all,
// without waiting: a reader that does not keep up loses the reports that
// find no room (kNoRoom), and never holds up the run.
System::WriteOutcome WriteReport(System& system, int fd, const Figures& figures, double secondsSinceCapture, bool json,
                                 const RunChanges& changes = {}, bool srtLines = false);

}  // namespace lagwell
