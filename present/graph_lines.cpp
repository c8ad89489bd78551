/*
 * Turns the figures of one report into the number plotted for one graph line. ReportInterval comes
 * first, since its result is the divisor that GraphValue and SrtGraphValue use without checking it
 * for zero. Traffic lines divide the report's `last` counts by it, pool lines pass a list size
 * through unchanged, and SRT lines divide the growth between two reports' totals. Nothing is
 * remembered between calls, so the caller keeps the previous report's time and srt figures.
 */
#include "present/graph_lines.h"

#include <algorithm>

namespace lagwell {

namespace {

constexpr double kShortestIntervalSeconds = 0.1;

// The table is indexed by GraphLine.
constexpr bool TableInLineOrder() {
    for (size_t i = 0; i < kGraphLineStyles.size(); ++i) {
        if (static_cast<size_t>(kGraphLineStyles[i].line) != i) return false;
    }
    return true;
}
// StyleOf indexes the table by enum value without searching, so a misplaced row stops the build
// here. The check walks the table, not the enum: a value added at the end of GraphLine needs its
// own row too.
static_assert(TableInLineOrder());

// Bytes become megabits of 10^6 bits: 1,250,000 bytes over 1 s give 10 Mbit/s.
double Rate(std::int64_t packs, std::int64_t bytes, double intervalSeconds, TrafficUnit unit) {
    const double amount =
        unit == TrafficUnit::kDatagrams ? static_cast<double>(packs) : static_cast<double>(bytes) * 8 / 1e6;
    return amount / intervalSeconds;
}

// The total an SRT line follows.
std::int64_t SrtTotal(GraphLine line, const SrtFigures& srt) {
    switch (line) {
        case GraphLine::kSrtL2rRetransmitted:
            return srt.l2r.retransmitted;
        case GraphLine::kSrtR2lRetransmitted:
            return srt.r2l.retransmitted;
        case GraphLine::kSrtR2lNaks:
            return srt.r2l.nak;
        case GraphLine::kSrtL2rNaks:
            return srt.l2r.nak;
        case GraphLine::kSrtL2rRecovered:
            return srt.l2r.recovered;
        case GraphLine::kSrtR2lRecovered:
            return srt.r2l.recovered;
        case GraphLine::kSrtL2rRecoveredLate:
            return srt.l2r.recoveredLate;
        case GraphLine::kSrtR2lRecoveredLate:
            return srt.r2l.recoveredLate;
        // Traffic and pool lines have no SRT total; 0 in both reports makes their SrtGraphValue 0.
        default:
            return 0;
    }
}

}  // namespace

const char* TrafficUnitName(TrafficUnit unit) { return unit == TrafficUnit::kDatagrams ? "datagrams/s" : "Mbit/s"; }

double ReportInterval(double seconds, double previousSeconds) {
    // Reports at 12.00 s and 12.04 s give 0.1, not 0.04. The floor also keeps the divisor above
    // zero when both times are equal.
    return std::max(seconds - previousSeconds, kShortestIntervalSeconds);
}

double GraphValue(GraphLine line, const Figures& figures, double intervalSeconds, TrafficUnit unit) {
    const TrafficFigures& last = figures.last;
    switch (line) {
        case GraphLine::kL2rRead:
            return Rate(last.l2r.rdPacks, last.l2r.rdBytes, intervalSeconds, unit);
        case GraphLine::kL2rWritten:
            return Rate(last.l2r.wrPacks, last.l2r.wrBytes, intervalSeconds, unit);
        case GraphLine::kR2lRead:
            return Rate(last.r2l.rdPacks, last.r2l.rdBytes, intervalSeconds, unit);
        case GraphLine::kR2lWritten:
            return Rate(last.r2l.wrPacks, last.r2l.wrBytes, intervalSeconds, unit);
        case GraphLine::kL2rQueueDrops:
            return Rate(last.l2r.queueDrops, last.l2r.queueDropBytes, intervalSeconds, unit);
        case GraphLine::kR2lQueueDrops:
            return Rate(last.r2l.queueDrops, last.r2l.queueDropBytes, intervalSeconds, unit);
        // A list size is a momentary level, so it is not divided by the interval.
        case GraphLine::kQueueL2r:
            return figures.fifo.localToRemote;
        case GraphLine::kQueueR2l:
            return figures.fifo.remoteToLocal;
        case GraphLine::kFree:
            return figures.fifo.free;
        case GraphLine::kSrtL2rRetransmitted:
        case GraphLine::kSrtR2lRetransmitted:
        case GraphLine::kSrtR2lNaks:
        case GraphLine::kSrtL2rNaks:
        case GraphLine::kSrtL2rRecovered:
        case GraphLine::kSrtR2lRecovered:
        case GraphLine::kSrtL2rRecoveredLate:
        case GraphLine::kSrtR2lRecoveredLate:
            break;
    }
    return 0;
}

double SrtGraphValue(GraphLine line, const std::optional<SrtFigures>& srt, const std::optional<SrtFigures>& previous,
                     double intervalSeconds) {
    if (!srt) return 0;
    const std::int64_t now = SrtTotal(line, *srt);
    const std::int64_t before = previous ? SrtTotal(line, *previous) : 0;
    // Over 2 s, a total going from 40 to 46 gives 3 per second; one falling from 40 to 5 counts as
    // 5 new, giving 2.5 rather than a negative rate.
    const std::int64_t grown = now >= before ? now - before : now;
    return static_cast<double>(grown) / intervalSeconds;
}

}  // namespace lagwell
