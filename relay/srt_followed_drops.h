// The data packets Lagwell dropped, each followed from its first drop until
// the receiver acknowledges past it: open until a copy of the same sequence
// number is relayed, then waiting for that copy to leave Lagwell, recovered
// from then on, so that a later drop of another copy is known for one.
// Owned and used by one worker only; nothing here is shared.
//
// Memory is fixed at construction: one slot per sequence number modulo
// kCapacity, so at most kCapacity drops are followed at once, and two drops
// kCapacity numbers apart (or any multiple) cannot both be. Every operation
// but ReleaseBefore and ReleaseAll is a few steps; ReleaseBefore looks at
// the slots the acknowledged stretch covers, 64 at a time, and at the drops
// it finds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace lagwell {

// No deadline known: the conversation's latency could not be read.
constexpr std::int64_t kNoDeadline = INT64_MAX;

enum class DropState : std::uint8_t {
    kOpen,        // no copy relayed
    kCopyQueued,  // a copy relayed, not yet gone from Lagwell
    kRecovered,   // a copy left Lagwell
};

struct FollowedDrop {
    std::int64_t dropUs = 0;  // when the first drop was read
    // The latest moment a copy can leave Lagwell and still reach the
    // receiver in time (on the same clock), or kNoDeadline.
    std::int64_t deadlineUs = kNoDeadline;
    DropState state = DropState::kOpen;
};

// The drops an ACK passed that were still open, by whether the ACK came
// before their deadline.
struct PassedDrops {
    std::int64_t inTime = 0;
    std::int64_t late = 0;
};

class FollowedDrops {
public:
    static constexpr int kCapacity = 65536;

    FollowedDrops();

    // The drop of seq, or null when seq is not followed. Valid until the
    // next Follow or release.
    FollowedDrop* Find(std::uint32_t seq);
    // Starts following seq, open. False, and nothing changes, when seq is
    // followed already or another followed drop holds its slot.
    bool Follow(std::uint32_t seq, const FollowedDrop& drop);
    // Counts the drop as recovered: it stays followed, no longer open.
    void MarkRecovered(FollowedDrop& drop);
    // Stops following seq.
    void Release(std::uint32_t seq);
    // The receiver's acknowledged position moved from `from` (nothing: no
    // position known before) to `to`, at atUs: stops following every drop
    // before `to` but those whose copy is still on its way (it will leave,
    // however late), and returns the open ones. Drops followed while `from`
    // held are at or after it, so only the slots of from .. to - 1 are
    // looked at; with no `from`, or a stretch as long as the table, every
    // slot is.
    PassedDrops ReleaseBefore(std::optional<std::uint32_t> from, std::uint32_t to, std::int64_t atUs);
    // Stops following every drop; returns how many were not recovered.
    std::int64_t ReleaseAll();

    // The drops followed and not recovered (open, or a copy queued).
    std::int64_t Open() const { return m_open; }

private:
    struct Slot {
        std::uint32_t seq;
        FollowedDrop drop;
    };
    static constexpr int kWordBits = 64;
    static constexpr int kWords = kCapacity / kWordBits;

    static int SlotOf(std::uint32_t seq) { return static_cast<int>(seq % kCapacity); }
    bool Used(int slot) const;
    void Clear(int slot);
    void ReleaseInWords(int firstSlot, int slots, std::uint32_t to, std::int64_t atUs, PassedDrops& passed);

    std::unique_ptr<Slot[]> m_slots;                // kCapacity, valid where m_used has the bit
    std::array<std::uint64_t, kWords> m_used = {};  // bit i of word w: slot w * 64 + i follows a drop
    std::int64_t m_size = 0;                        // the drops followed, open or recovered
    std::int64_t m_open = 0;
};

}  // namespace lagwell
