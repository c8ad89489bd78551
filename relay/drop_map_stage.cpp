#include "relay/drop_map_stage.h"

namespace lagwell {

// Until the first datagram the map follows every change at once; later
// ones wait for the cycle's end.
void DropMapStage::Follow(const LinkValues& values) {
    m_pending = values;
    if (!m_anyPassed) Refill();
}

bool DropMapStage::Drops(Passage& passage) {
    (void)passage;
    m_anyPassed = true;
    const bool dropped = m_map[static_cast<std::size_t>(m_cycle)] != 0;
    if (dropped) m_dropFate = m_mapFor.dropSlots ? CaptureFate::kDroppedChosenSlots : CaptureFate::kDroppedDropMap;
    if (++m_cycle == kDropMapSlots) {
        m_cycle = 0;
        if (m_pending.drop != m_mapFor.drop || m_pending.dropSlots != m_mapFor.dropSlots) Refill();
    }
    return dropped;
}

void DropMapStage::CountDrop(AtomicDirectionCounters& counters, int length) const {
    (void)length;
    counters.Add(&DirectionFigures::mapDrops, 1);
}

// The chosen slots when there are, else the burst map of the drop count.
void DropMapStage::Refill() {
    m_mapFor = m_pending;
    if (m_mapFor.dropSlots) {
        m_mapFor.dropSlots->Fill(m_map);
    } else {
        FillDropMap(m_map, m_mapFor.drop);
    }
}

}  // namespace lagwell
