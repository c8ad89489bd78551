// The data packets Lagwell dropped and follows until a copy of the same
// sequence number is relayed or the receiver acknowledges past it. Owned and
// used by one worker only; nothing here is shared.
//
// Memory is fixed at construction: one slot per sequence number modulo
// kCapacity, so at most kCapacity drops are followed at once, and two drops
// kCapacity numbers apart (or any multiple) cannot both be. Every operation
// but ReleaseBefore is a few steps; ReleaseBefore looks at the slots the
// acknowledged stretch covers, 64 at a time, and at the drops it finds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace lagwell {

class FollowedDrops {
public:
    static constexpr int kCapacity = 65536;

    FollowedDrops();

    bool Contains(std::uint32_t seq) const;
    // Starts following seq, dropped at dropUs. False, and nothing changes,
    // when seq is followed already or another followed drop holds its slot.
    bool Follow(std::uint32_t seq, std::int64_t dropUs);
    // Stops following seq; its drop time, or nothing when it was not
    // followed.
    std::optional<std::int64_t> Release(std::uint32_t seq);
    // The receiver's acknowledged position moved from `from` (nothing: no
    // position known before) to `to`: stops following every drop before
    // `to`, and returns how many. Drops followed while `from` held are at or
    // after it, so only the slots of from .. to - 1 are looked at; with no
    // `from`, or a stretch as long as the table, every slot is.
    std::int64_t ReleaseBefore(std::optional<std::uint32_t> from, std::uint32_t to);

    // Stops following every drop; returns how many there were.
    std::int64_t ReleaseAll();

    std::int64_t Size() const { return m_size; }

private:
    struct Slot {
        std::uint32_t seq;
        std::int64_t dropUs;
    };
    static constexpr int kWordBits = 64;
    static constexpr int kWords = kCapacity / kWordBits;

    static int SlotOf(std::uint32_t seq) { return static_cast<int>(seq % kCapacity); }
    bool Used(int slot) const;
    void Clear(int slot);
    std::int64_t ReleaseInWords(int firstSlot, int slots, std::uint32_t to);

    std::unique_ptr<Slot[]> m_slots;                // kCapacity, valid where m_used has the bit
    std::array<std::uint64_t, kWords> m_used = {};  // bit i of word w: slot w * 64 + i follows a drop
    std::int64_t m_size = 0;
};

}  // namespace lagwell
