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
    if (m_slots[slot].drop.state != DropState::kRecovered) --m_open;
}

FollowedDrop* FollowedDrops::Find(std::uint32_t seq) {
    const int slot = SlotOf(seq);
    return Used(slot) && m_slots[slot].seq == seq ? &m_slots[slot].drop : nullptr;
}

bool FollowedDrops::Follow(std::uint32_t seq, const FollowedDrop& drop) {
    const int slot = SlotOf(seq);
    if (Used(slot)) return false;
    m_slots[slot] = Slot{seq, drop};
    m_slots[slot].drop.state = DropState::kOpen;
    m_used[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
    ++m_size;
    ++m_open;
    return true;
}

void FollowedDrops::MarkRecovered(FollowedDrop& drop) {
    if (drop.state == DropState::kRecovered) return;
    drop.state = DropState::kRecovered;
    --m_open;
}

void FollowedDrops::Release(std::uint32_t seq) {
    if (Find(seq) != nullptr) Clear(SlotOf(seq));
}

PassedDrops FollowedDrops::ReleaseBefore(std::optional<std::uint32_t> from, std::uint32_t to, std::int64_t atUs) {
    PassedDrops passed;
    if (m_size == 0) return passed;
    if (!from || SeqOffset(*from, to) >= kCapacity) {
        ReleaseInWords(0, kCapacity, to, atUs, passed);
        return passed;
    }
    if (!SeqLess(*from, to)) return passed;
    const int first = SlotOf(*from);
    const int slots = SeqOffset(*from, to);
    // The stretch may run past the last slot and go on from slot 0.
    const int toEnd = std::min(slots, kCapacity - first);
    ReleaseInWords(first, toEnd, to, atUs, passed);
    ReleaseInWords(0, slots - toEnd, to, atUs, passed);
    return passed;
}

std::int64_t FollowedDrops::ReleaseAll() {
    const std::int64_t open = m_open;
    m_used.fill(0);
    m_size = 0;
    m_open = 0;
    return open;
}

// Slots firstSlot .. firstSlot + slots - 1, inside the table.
void FollowedDrops::ReleaseInWords(int firstSlot, int slots, std::uint32_t to, std::int64_t atUs, PassedDrops& passed) {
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
            const FollowedDrop& drop = m_slots[found].drop;
            if (SeqLess(m_slots[found].seq, to) && drop.state != DropState::kCopyQueued) {
                if (drop.state == DropState::kOpen) ++(atUs <= drop.deadlineUs ? passed.inTime : passed.late);
                Clear(found);
            }
        }
        slot = wordEnd;
    }
}

}  // namespace lagwell
