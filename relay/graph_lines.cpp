/*
 * Turns one report into the numbers and labels a traffic graph draws. ReportInterval gives the
 * seconds the report covers; GraphValue divides the traffic lines' counts by them through Rate,
 * and returns the pool lines' sizes undivided. No state is kept between calls, so the caller must
 * remember the previous report's time.
 */
#include "relay/graph_lines.h"

#include <algorithm>

namespace {

constexpr double kShortestIntervalSeconds = 0.1;

// intervalSeconds must be above zero, which ReportInterval ensures. In megabits, 1250000 bytes
// over 0.5 s are 10 Mbit, so 20 Mbit/s.
double Rate(std::int64_t packs, std::int64_t bytes, double intervalSeconds, TrafficUnit unit) {
    const double amount =
        unit == TrafficUnit::kDatagrams ? static_cast<double>(packs) : static_cast<double>(bytes) * 8 / 1e6;
    return amount / intervalSeconds;
}

}  // namespace

const char* GraphLineName(GraphLine line) {
    switch (line) {
        case GraphLine::kL2rRead:
            return "L->R read";
        case GraphLine::kL2rWritten:
            return "L->R written";
        case GraphLine::kR2lRead:
            return "R->L read";
        case GraphLine::kR2lWritten:
            return "R->L written";
        case GraphLine::kQueueL2r:
            return "Local->Remote";
        case GraphLine::kQueueR2l:
            return "Remote->Local";
        case GraphLine::kFree:
            return "Free";
    }
    // Reached only by a value that is no enumerator.
    return "";
}

const char* TrafficUnitName(TrafficUnit unit) { return unit == TrafficUnit::kDatagrams ? "datagrams/s" : "Mbit/s"; }

double ReportInterval(double seconds, double previousSeconds) {
    // Reports at 12.00 and 12.03 s give 0.1, not 0.03; equal or reversed times give 0.1 too.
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
        case GraphLine::kQueueL2r:
            return figures.fifo.localToRemote;
        case GraphLine::kQueueR2l:
            return figures.fifo.remoteToLocal;
        case GraphLine::kFree:
            return figures.fifo.free;
    }
    return 0;
}
