/*
 * Counts recovery times in bins that widen as the times grow, and reads percentiles back from
 * those counts. BinOf and MiddleOf are two directions of one mapping and must change together.
 * Summary works on its own copy of the counts, so its total and ranks agree even while the worker
 * adds.
 */
#include "relay/srt_recovery_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lagwell {

namespace {

constexpr int kMantissaBits = 8;  // 2^8 = kExactBins

// For 1000 us the bit width is 10 and the shift 2; the top bits are 250, so the bin is 256 + 128 +
// 122 = 506, which holds 1000 .. 1003 and has its middle at 1001.5.
int BinOf(std::int64_t us) {
    const std::uint64_t value = static_cast<std::uint64_t>(std::max<std::int64_t>(us, 0));
    if (value < RecoveryHistogram::kExactBins) return static_cast<int>(value);
    const int shift = std::bit_width(value) - kMantissaBits;  // 1 .. : the top 8 bits stay
    const int bin = RecoveryHistogram::kExactBins + (shift - 1) * RecoveryHistogram::kBinsPerDoubling +
                    static_cast<int>((value >> shift) - RecoveryHistogram::kExactBins / 2);
    // From 2^32 us on the shift exceeds 24, and the bin would lie past the array.
    return std::min(bin, RecoveryHistogram::kBins - 1);
}

// The middle of a bin's values, in microseconds.
double MiddleOf(int bin) {
    if (bin < RecoveryHistogram::kExactBins) return bin;
    const int above = bin - RecoveryHistogram::kExactBins;
    const int shift = above / RecoveryHistogram::kBinsPerDoubling + 1;
    const double width = std::ldexp(1.0, shift);
    const double low = (above % RecoveryHistogram::kBinsPerDoubling + RecoveryHistogram::kExactBins / 2) * width;
    return low + (width - 1) / 2;
}

}  // namespace

void RecoveryHistogram::Add(std::int64_t microseconds) {
    const std::int64_t us = std::max<std::int64_t>(microseconds, 0);
    m_bins[static_cast<std::size_t>(BinOf(us))].fetch_add(1, std::memory_order_relaxed);
    std::int64_t max = m_maxUs.load(std::memory_order_relaxed);
    // A failed exchange reloads max, so us is compared again with what is stored now, for instance
    // after a Zero.
    while (us > max && !m_maxUs.compare_exchange_weak(max, us, std::memory_order_relaxed)) {
    }
}

// Nearest rank: the p-quantile is the smallest time with at least p of all
// times at or below it. A bin's middle may lie above the largest time in it;
// no percentile is shown above the maximum.
RecoverySummary RecoveryHistogram::Summary() const {
    std::array<std::int64_t, kBins> counts;
    std::int64_t total = 0;
    for (int i = 0; i < kBins; ++i) {
        counts[static_cast<std::size_t>(i)] = m_bins[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        total += counts[static_cast<std::size_t>(i)];
    }
    const std::int64_t maxUs = m_maxUs.load(std::memory_order_relaxed);
    RecoverySummary summary;
    // The maximum is raised after the bin is counted, so a count can be seen while the maximum is
    // still -1.
    if (total == 0 || maxUs < 0) return summary;
    const auto percentile = [&](std::int64_t rank) {
        std::int64_t below = 0;
        int bin = 0;
        while (bin < kBins - 1 && below + counts[static_cast<std::size_t>(bin)] < rank) {
            below += counts[static_cast<std::size_t>(bin)];
            ++bin;
        }
        return std::min(MiddleOf(bin), static_cast<double>(maxUs)) / 1000.0;
    };
    // Adding 99 rounds the rank up: of 10 times, the median has rank 5 and p99 rank 10.
    summary.p50Ms = percentile((total * 50 + 99) / 100);
    summary.p99Ms = percentile((total * 99 + 99) / 100);
    summary.maxMs = static_cast<double>(maxUs) / 1000.0;
    return summary;
}

void RecoveryHistogram::Zero() {
    for (auto& bin : m_bins) bin.store(0, std::memory_order_relaxed);
    // Zero would not do as the empty mark, being a valid recovery time.
    m_maxUs.store(-1, std::memory_order_relaxed);
}

}  // namespace lagwell
