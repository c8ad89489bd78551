// The lines of the traffic graph: the window draws them live from each
// report, lagwell-cli --plot draws them after a run from the JSON reports.
// Both take every line's name, identifier, colour and dash from the one
// table here, and its value from GraphValue (SrtGraphValue for the SRT
// chart's), so the two pictures agree.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "relay/figures.h"

namespace lagwell {

enum class GraphLine {
    // Traffic: a rate over the report's interval, from the `last` figures.
    kL2rRead,
    kL2rWritten,
    kR2lRead,
    kR2lWritten,
    kL2rQueueDrops,
    kR2lQueueDrops,
    // The pool: list sizes at the report, in packets.
    kQueueL2r,
    kQueueR2l,
    kFree,
    // SRT: a rate over the report's interval, from the growth of the srt
    // totals since the previous report.
    kSrtL2rRetransmitted,
    kSrtR2lRetransmitted,
    kSrtR2lNaks,
    kSrtL2rNaks,
    kSrtL2rRecovered,
    kSrtR2lRecovered,
    kSrtL2rRecoveredLate,
    kSrtR2lRecoveredLate,
};

// How a line is drawn. Local to remote blue, remote to local orange; read
// solid, written lighter and dashed; the free list grey. SRT's
// retransmissions solid in their direction's colour, its NAKs lighter and
// dashed, the recoveries of Lagwell's drops green (L->R) and olive (R->L),
// those too late for the receiver red and violet, dashed.
struct GraphLineStyle {
    GraphLine line;
    const char* name;    // the legend's, in the report's words ("L->R read")
    const char* id;      // the SVG element's identifier ("l2r-read")
    const char* colour;  // "#rrggbb"
    bool dashed;
};

// In GraphLine's order.
inline constexpr std::array<GraphLineStyle, 17> kGraphLineStyles{{
    {GraphLine::kL2rRead, "L->R read", "l2r-read", "#1f77b4", false},
    {GraphLine::kL2rWritten, "L->R written", "l2r-written", "#5aa6dc", true},
    {GraphLine::kR2lRead, "R->L read", "r2l-read", "#ff7f0e", false},
    {GraphLine::kR2lWritten, "R->L written", "r2l-written", "#ffa552", true},
    {GraphLine::kL2rQueueDrops, "L->R queue drops", "l2r-queue-drops", "#d62728", false},
    {GraphLine::kR2lQueueDrops, "R->L queue drops", "r2l-queue-drops", "#9467bd", false},
    {GraphLine::kQueueL2r, "Local->Remote", "queue-l2r", "#1f77b4", false},
    {GraphLine::kQueueR2l, "Remote->Local", "queue-r2l", "#ff7f0e", false},
    {GraphLine::kFree, "Free", "free", "#808080", false},
    {GraphLine::kSrtL2rRetransmitted, "L->R retransmitted", "srt-l2r-retransmitted", "#1f77b4", false},
    {GraphLine::kSrtR2lRetransmitted, "R->L retransmitted", "srt-r2l-retransmitted", "#ff7f0e", false},
    {GraphLine::kSrtR2lNaks, "R->L NAKs", "srt-r2l-naks", "#ffa552", true},
    {GraphLine::kSrtL2rNaks, "L->R NAKs", "srt-l2r-naks", "#5aa6dc", true},
    {GraphLine::kSrtL2rRecovered, "L->R recovered", "srt-l2r-recovered", "#2ca02c", false},
    {GraphLine::kSrtR2lRecovered, "R->L recovered", "srt-r2l-recovered", "#bcbd22", false},
    {GraphLine::kSrtL2rRecoveredLate, "L->R recovered late", "srt-l2r-recovered-late", "#d62728", true},
    {GraphLine::kSrtR2lRecoveredLate, "R->L recovered late", "srt-r2l-recovered-late", "#9467bd", true},
}};

// The queue drops, in red and violet, come last: they stay at 0 unless the
// link has a bottleneck.
inline constexpr std::array<GraphLine, 6> kTrafficLines{GraphLine::kL2rRead,       GraphLine::kL2rWritten,
                                                        GraphLine::kR2lRead,       GraphLine::kR2lWritten,
                                                        GraphLine::kL2rQueueDrops, GraphLine::kR2lQueueDrops};
inline constexpr std::array<GraphLine, 3> kPoolLines{GraphLine::kQueueL2r, GraphLine::kQueueR2l, GraphLine::kFree};
// Data usually runs L->R and its NAKs R->L: each NAK line follows the
// retransmissions it asks for.
inline constexpr std::array<GraphLine, 8> kSrtLines{GraphLine::kSrtL2rRetransmitted, GraphLine::kSrtR2lRetransmitted,
                                                    GraphLine::kSrtR2lNaks,          GraphLine::kSrtL2rNaks,
                                                    GraphLine::kSrtL2rRecovered,     GraphLine::kSrtR2lRecovered,
                                                    GraphLine::kSrtL2rRecoveredLate, GraphLine::kSrtR2lRecoveredLate};

// The SRT chart's title and value axis, drawn only for an SRT run.
inline constexpr const char* kSrtChartTitle = "SRT, each second";
inline constexpr const char* kSrtValueTitle = "packets/s";

constexpr const GraphLineStyle& StyleOf(GraphLine line) { return kGraphLineStyles[static_cast<std::size_t>(line)]; }

// What a traffic line counts: datagrams or megabits, per second.
enum class TrafficUnit { kDatagrams, kMegabits };

// The traffic axis' title for the unit ("datagrams/s", "Mbit/s").
const char* TrafficUnitName(TrafficUnit unit);

// The seconds a report's `last` figures cover: from the previous report
// (the capture, at 0 s, for the first one) to this one. Reports come once
// a second; one closer than a tenth of a second to the previous (the last
// report of a run ended right after a regular one) counts as a tenth, so
// that its few datagrams never make a spike.
double ReportInterval(double seconds, double previousSeconds);

// The line's value for one report: a traffic line's rate over
// intervalSeconds in the unit, or a pool line's size (unit unused). An SRT
// line needs the previous report too: 0 here, its value is SrtGraphValue's.
double GraphValue(GraphLine line, const Figures& figures, double intervalSeconds, TrafficUnit unit);

// An SRT line's value for one report: what its total grew by from previous
// (the previous report's srt; none at the first report, when the totals
// grow from 0 at the capture) to srt, per second over intervalSeconds. 0
// when srt is none (no SRT conversation) or the line is no SRT line. A total
// below the previous report's was reset in between: all of it is new.
double SrtGraphValue(GraphLine line, const std::optional<SrtFigures>& srt, const std::optional<SrtFigures>& previous,
                     double intervalSeconds);

}  // namespace lagwell
