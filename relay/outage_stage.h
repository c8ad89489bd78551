// The outage's stage: from the moment an outage command is followed, every
// datagram of the direction is dropped for the outage's length, then the
// link is as it was. An outage commanded before the link was made (the
// values a capture starts with) is over: only a new command starts one.
// A new outage in the middle of one starts again from its own moment.
#pragma once

#include <cstdint>

#include "relay/stage.h"

namespace lagwell {

class OutageStage : public Stage {
public:
    // values: those the link is made with.
    explicit OutageStage(const LinkValues& values) : m_serial(values.outage.serial) {}

    bool DecidesLoss() const override { return true; }
    void Follow(const LinkValues& values, std::int64_t nowUs) override;
    bool Drops(Passage& passage) override { return passage.arrivalUs >= m_startUs && passage.arrivalUs < m_endUs; }
    void CountDrop(AtomicDirectionCounters& counters, int length) const override;

private:
    std::uint32_t m_serial;      // of the last outage followed
    std::int64_t m_startUs = 0;  // when the last one was followed
    std::int64_t m_endUs = 0;    // when it ends; 0: none
};

}  // namespace lagwell
