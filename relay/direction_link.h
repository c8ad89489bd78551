// A direction's link: the ordered stages one direction's datagrams pass,
// made from that direction's values alone. The loss decisions come first
// (the drop map or chosen slots, an outage, random or bursty loss), then the
// due-time rule (delay, jitter, bottleneck), then the stages that keep
// every datagram (reordering, corruption, duplication). A new impairment is a new stage in the list made here, and
// its row in relay/impairments.h; the worker does not change.
//
// Random stages draw from sources of their own, each derived from the
// direction's seed, the direction and the stage, so that adding a stage
// does not change the draws of the others.
//
// Not thread-safe: one per direction, made at the capture and used by the
// thread that reads that direction's datagrams until it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "relay/impairments.h"
#include "relay/stage.h"

namespace lagwell {

class DirectionLink {
public:
    // values: the direction's, limited, in force at the capture.
    DirectionLink(Direction direction, const LinkValues& values);

    // The direction's values changed (limited).
    void Follow(const LinkValues& values);
    // The datagram through every stage: nullptr when it is kept (its due
    // time set), else the stage that dropped it.
    const Stage* Pass(Passage& passage);
    // Counts what the stages did to the datagram Pass just kept.
    void CountKept(AtomicDirectionCounters& counters, const Passage& passage) const;
    // The client's first datagram: only the stages that do not decide
    // losses, so it is always relayed and takes no slot of the drop map.
    std::int64_t DueOfFirst(Passage& passage);

private:
    std::vector<std::unique_ptr<Stage>> m_stages;
};

}  // namespace lagwell
