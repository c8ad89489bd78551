// The lines of the traffic graph: the window draws them live from each
// report, lagwell-cli --plot draws them after a run from the JSON reports.
// Both take the values from here, so the two pictures agree.
#pragma once

#include <array>

#include "relay/figures.h"

enum class GraphLine {
    // Traffic: a rate over the report's interval, from the `last` figures.
    kL2rRead,
    kL2rWritten,
    kR2lRead,
    kR2lWritten,
    // The pool: list sizes at the report, in packets.
    kQueueL2r,
    kQueueR2l,
    kFree,
};

inline constexpr std::array<GraphLine, 4> kTrafficLines{GraphLine::kL2rRead, GraphLine::kL2rWritten,
                                                        GraphLine::kR2lRead, GraphLine::kR2lWritten};
inline constexpr std::array<GraphLine, 3> kPoolLines{GraphLine::kQueueL2r, GraphLine::kQueueR2l, GraphLine::kFree};

// What a traffic line counts: datagrams or megabits, per second.
enum class TrafficUnit { kDatagrams, kMegabits };

// The legend's name, in the report's words ("L->R read", "Free").
const char* GraphLineName(GraphLine line);
// The traffic axis' title for the unit ("datagrams/s", "Mbit/s").
const char* TrafficUnitName(TrafficUnit unit);

// The seconds a report's `last` figures cover: from the previous report
// (the capture, at 0 s, for the first one) to this one. Reports come once
// a second; one closer than a tenth of a second to the previous (the last
// report of a run ended right after a regular one) counts as a tenth, so
// that its few datagrams never make a spike.
double ReportInterval(double seconds, double previousSeconds);

// The line's value for one report: a traffic line's rate over
// intervalSeconds in the unit, or a pool line's size (unit unused).
double GraphValue(GraphLine line, const Figures& figures, double intervalSeconds, TrafficUnit unit);
