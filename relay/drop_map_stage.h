// The drop map's stage: the fixed burst pattern of the drop count, or the
// chosen slots, applied cyclically over 1000 datagrams. A changed drop count
// or choice of slots takes effect at the start of the next cycle.
#pragma once

#include "relay/drop_map.h"
#include "relay/stage.h"

namespace lagwell {

class DropMapStage : public Stage {
public:
    bool DecidesLoss() const override { return true; }
    void Follow(const LinkValues& values) override;
    bool Drops(Passage& passage) override;
    void CountDrop(AtomicDirectionCounters& counters, int length) const override;
    CaptureFate DropFate() const override { return m_dropFate; }

private:
    void Refill();

    DropMap m_map{};
    LinkValues m_mapFor;   // the drop count and slots m_map was built for
    LinkValues m_pending;  // the values in force, taken at the cycle's start
    bool m_anyPassed = false;
    int m_cycle = 0;  // slot of m_map the next datagram consults
    // Of the last drop: the map it came from, before a refill changes it.
    CaptureFate m_dropFate = CaptureFate::kDroppedDropMap;
};

}  // namespace lagwell
