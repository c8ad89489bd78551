// lagwell-cli --plot: a run's --json reports as a picture a CI job can keep,
// an SVG file with the traffic graph's two charts (present/graph_lines.h)
// over the whole run: the datagrams read and written each second in each
// direction, and the two queues and the free list against the pool. The
// commands applied during the run (the reports' changes) are dashed
// vertical marks on the traffic chart, each with its text. A run with SRT
// figures has a third chart below: SRT's retransmissions, NAKs and
// recoveries each second.
//
// Each line is a polyline named by its id (its style's id, present/graph_lines.h); its group's
// data-origin and data-scale attributes tell where a figure lands, so the
// figures can be read back from the picture; a mark's line holds its time
// in data-t.
#pragma once

#include <string>
#include <vector>

#include "cli/run_reports.h"
#include "present/graph_lines.h"

namespace lagwell {

// The largest pool the reports show: the most packets ever counted in the
// two queues and the free list together (a worker holds a packet or two
// outside them while it reads and sends).
int PoolSeen(const std::vector<RunReport>& reports);

// The whole file. reports hold figures as ReadRunReports lets through
// (finite, within its ranges). title heads the picture (the run's file name,
// say: any bytes, written as valid XML text); poolPackets tops the queues'
// chart.
std::string RunPlotSvg(const std::vector<RunReport>& reports, int poolPackets, const std::string& title);

// --plot: reads the run's reports from runPath and writes the picture to
// picturePath ("-": standard input, standard output; cli/picture_file.h
// tells how), headed by the run's file name, the queues drawn against
// PoolSeen. A picture that would replace the run's file is refused before
// anything is opened (kExitUsage); a read error is no end of the input
// (kExitNoInput); memory run out is kExitInternal. Returns the exit status
// (cli/exit_status.h); when it is not 0, error says why, one line.
int PlotRunFile(const std::string& runPath, const std::string& picturePath, std::string& error);

}  // namespace lagwell
