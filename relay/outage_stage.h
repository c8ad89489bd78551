// The outage's stage: every datagram of the direction that arrives within
// the outage commanded last is dropped; after it the link is as it was. The
// relay gives each outage its moment on the clock of the arrivals as it is
// applied (or, applied before the capture, the capture's), so it starts
// then, not when a worker next looks, and an outage of an earlier run is
// over.
#pragma once

#include "relay/stage.h"

namespace lagwell {

class OutageStage : public Stage {
public:
    explicit OutageStage(const LinkValues& values) : m_outage(values.outage) {}

    bool DecidesLoss() const override { return true; }
    CaptureFate DropFate() const override { return CaptureFate::kDroppedOutage; }
    void Follow(const LinkValues& values) override { m_outage = values.outage; }
    bool Drops(Passage& passage) override;
    void CountDrop(AtomicDirectionCounters& counters, int length) const override;

private:
    Outage m_outage;
};

}  // namespace lagwell
