#include "relay/traffic_counters.h"

namespace lagwell {

namespace {

DirectionFigures LoadDirection(const AtomicDirectionCounters& counters) {
    DirectionFigures figures;
    figures.rdBytes = counters.rdBytes.load();
    figures.wrBytes = counters.wrBytes.load();
    figures.rdPacks = counters.rdPacks.load();
    figures.wrPacks = counters.wrPacks.load();
    figures.queueDrops = counters.queueDrops.load();
    figures.queueDropBytes = counters.queueDropBytes.load();
    figures.mapDrops = counters.mapDrops.load();
    return figures;
}

void ZeroDirection(AtomicDirectionCounters& counters) {
    counters.rdBytes.store(0);
    counters.wrBytes.store(0);
    counters.rdPacks.store(0);
    counters.wrPacks.store(0);
    counters.queueDrops.store(0);
    counters.queueDropBytes.store(0);
    counters.mapDrops.store(0);
}

}  // namespace

// Each counter is read on its own: a worker adding meanwhile may show in one
// figure of this load and in the others only at the next.
TrafficFigures TrafficCounters::Load() const {
    TrafficFigures figures;
    figures.l2r = LoadDirection(l2r);
    figures.r2l = LoadDirection(r2l);
    return figures;
}

void TrafficCounters::Zero() {
    ZeroDirection(l2r);
    ZeroDirection(r2l);
}

}  // namespace lagwell
