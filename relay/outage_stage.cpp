#include "relay/outage_stage.h"

namespace lagwell {

void OutageStage::Follow(const LinkValues& values, std::int64_t nowUs) {
    if (values.outage.serial == m_serial) return;
    m_serial = values.outage.serial;
    m_startUs = nowUs;
    m_endUs = nowUs + static_cast<std::int64_t>(values.outage.ms) * 1000;
}

void OutageStage::CountDrop(AtomicDirectionCounters& counters, int length) const {
    (void)length;
    counters.Add(&DirectionFigures::outageDrops, 1);
}

}  // namespace lagwell
