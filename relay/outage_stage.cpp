#include "relay/outage_stage.h"

namespace lagwell {

bool OutageStage::Drops(Passage& passage) {
    return m_outage.startUs >= 0 && passage.arrivalUs >= m_outage.startUs &&
           passage.arrivalUs < m_outage.startUs + static_cast<std::int64_t>(m_outage.ms) * 1000;
}

void OutageStage::CountDrop(AtomicDirectionCounters& counters, int length) const {
    (void)length;
    counters.Add(&DirectionFigures::outageDrops, 1);
}

}  // namespace lagwell
