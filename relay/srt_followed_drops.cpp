#include "relay/srt_followed_drops.h"

#include <algorithm>
#include <bit>

#include "relay/srt_seq.h"

namespace lagwell {

FollowedDrops::FollowedDrops() : m_slots(std::make_unique<Slot[]>(kCapacity)) {}

bool FollowedDrops::Used(int slot) const { return (m_used[slot / kWordBits] >> (slot % kWordBits) & 1) != 0; }

void FollowedDrops::Clear(int slot) {
    m_used[slot / kWordBits] &= ~(std::uint64_t{1} << (slot % kWordBits));
    --m_size;
    if (!m_slots[slot].drop.recovered) --m_open;
}

FollowedDrop* FollowedDrops::Find(std::uint32_t seq) {
    const int slot = SlotOf(seq);
    return Used(slot) && m_slots[slot].seq == seq ? &m_slots[slot].drop : nullptr;
}

bool FollowedDrops::Follow(std::uint32_t seq, const FollowedDrop& drop) {
    const int slot = SlotOf(seq);
    if (Used(slot)) return false;
    m_slots[slot] = Slot{seq, drop};
    m_slots[slot].drop.recovered = false;
    m_used[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
    ++m_size;
    ++m_open;
    return true;
}

void FollowedDrops::MarkRecovered(FollowedDrop& drop) {
    if (drop.recovered) return;
    drop.recovered = true;
    --m_open;
}

std::int64_t FollowedDrops::ReleaseBefore(std::optional<std::uint32_t> from, std::uint32_t to) {
    if (m_size == 0) return 0;
    if (!from || SeqOffset(*from, to) >= kCapacity) return ReleaseInWords(0, kCapacity, to);
    if (!SeqLess(*from, to)) return 0;
    const int first = SlotOf(*from);
    const int slots = SeqOffset(*from, to);
    // The stretch may run past the last slot and go on from slot 0.
    const int toEnd = std::min(slots, kCapacity - first);
    return ReleaseInWords(first, toEnd, to) + ReleaseInWords(0, slots - toEnd, to);
}

std::int64_t FollowedDrops::ReleaseAll() {
    const std::int64_t open = m_open;
    m_used.fill(0);
    m_size = 0;
    m_open = 0;
    return open;
}

// Slots firstSlot .. firstSlot + slots - 1, inside the table.
std::int64_t FollowedDrops::ReleaseInWords(int firstSlot, int slots, std::uint32_t to) {
    std::int64_t open = 0;
    const int end = firstSlot + slots;
    int slot = firstSlot;
    while (slot < end) {
        const int word = slot / kWordBits;
        const int wordEnd = std::min((word + 1) * kWordBits, end);
        const int low = slot % kWordBits;
        const int count = wordEnd - slot;
        const std::uint64_t inStretch =
            count == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1) << low;
        std::uint64_t used = m_used[word] & inStretch;
        while (used != 0) {
            const int found = word * kWordBits + std::countr_zero(used);
            used &= used - 1;
            if (SeqLess(m_slots[found].seq, to)) {
                if (!m_slots[found].drop.recovered) ++open;
                Clear(found);
            }
        }
        slot = wordEnd;
    }
    return open;
}

}  // namespace lagwell
