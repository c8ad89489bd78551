// SRT packet sequence numbers: 31 bits that wrap from 2^31 - 1 to 0. Two
// numbers compare by their distance the short way round, so an order holds
// only between numbers less than 2^30 apart, as in SRT itself.
#pragma once

#include <cstdint>

namespace lagwell {

constexpr std::uint32_t kSrtSeqMask = 0x7FFFFFFFu;

// The signed distance from `from` to `to`, in -2^30 .. 2^30 - 1: positive
// when `to` comes after `from`.
constexpr std::int32_t SeqOffset(std::uint32_t from, std::uint32_t to) {
    const std::int64_t ahead = (to - from) & kSrtSeqMask;  // 0 .. 2^31 - 1
    return static_cast<std::int32_t>(ahead < (std::int64_t{1} << 30) ? ahead : ahead - (std::int64_t{1} << 31));
}

// True when a comes before b.
constexpr bool SeqLess(std::uint32_t a, std::uint32_t b) { return SeqOffset(a, b) > 0; }

constexpr std::uint32_t SeqNext(std::uint32_t seq) { return (seq + 1) & kSrtSeqMask; }

// A step of a conversation's sequence numbers at least this long, either
// way, is no step SRT takes (its windows are far shorter): the sender started
// afresh, or broke the rules. Far below 2^30, so numbers within it of each
// other keep their order.
constexpr std::int32_t kSrtFarJump = std::int32_t{1} << 24;

// How many numbers first .. last holds, going forward from first: 1 .. 2^31
// (last just before first covers the whole space).
constexpr std::int64_t SeqRangeCount(std::uint32_t first, std::uint32_t last) {
    return static_cast<std::int64_t>((last - first) & kSrtSeqMask) + 1;
}

}  // namespace lagwell
