#include "relay/impairments_in_force.h"

namespace lagwell {

void ImpairmentsInForce::Set(const Impairments& impairments) {
    MutexLock lock(m_mutex);
    m_value = impairments;
    // Inside the lock: a follower that sees the new generation and then
    // takes the lock finds the new value.
    m_generation.fetch_add(1);
}

Impairments ImpairmentsInForce::Get() const {
    MutexLock lock(m_mutex);
    return m_value;
}

bool ImpairmentsInForce::Follow(Direction direction, LinkValues& copy, std::uint64_t& seenGeneration) const {
    if (m_generation.load() == seenGeneration) return false;
    MutexLock lock(m_mutex);
    copy = m_value.Of(direction);
    seenGeneration = m_generation.load();
    return true;
}

}  // namespace lagwell
