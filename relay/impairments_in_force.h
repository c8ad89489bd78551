// The impairments in force, shared by the control thread, which sets them,
// and the two workers, which follow them. A worker looks at the generation
// (one atomic load) once a pass and copies the value only when it changed,
// so the datagram path takes no lock while nothing changes. The mutex guards
// the value and is held for one copy, never across anything else.
#pragma once

#include <atomic>
#include <cstdint>

#include "relay/impairments.h"
#include "sys/mutex.h"

namespace lagwell {

class ImpairmentsInForce {
public:
    // Any thread. impairments must already be limited.
    void Set(const Impairments& impairments) EXCLUDES(m_mutex);
    Impairments Get() const EXCLUDES(m_mutex);

    // Copies one direction's values into copy when the value changed since
    // seenGeneration, which it then advances; false when nothing changed. A
    // change of the other direction alone copies the same values again.
    // Start a follower with seenGeneration 0: the first call always copies.
    bool Follow(Direction direction, LinkValues& copy, std::uint64_t& seenGeneration) const EXCLUDES(m_mutex);
    // Whether Follow would copy: one atomic load, no lock.
    bool Changed(std::uint64_t seenGeneration) const { return m_generation.load() != seenGeneration; }

private:
    mutable Mutex m_mutex;
    Impairments m_value GUARDED_BY(m_mutex);
    std::atomic<std::uint64_t> m_generation{1};
};

}  // namespace lagwell
