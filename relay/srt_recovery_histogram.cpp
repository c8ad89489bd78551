#include "relay/srt_recovery_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lagwell {

namespace {

using H = RecoveryHistogram;

// Beyond the linear bins, the top 8 bits of a time pick its bin: 128 per
// doubling.
constexpr int kMantissaBits = 8;
constexpr int kLinearEndBits = 23;  // bit width of kLinearEndUs

// The linear bins are centred on their multiples of 0.1 ms.
int BinOf(std::int64_t us) {
    if (us < H::kLinearEndUs) return static_cast<int>((us + H::kBinUs / 2) / H::kBinUs);
    const auto value = static_cast<std::uint64_t>(us);
    const int width = std::bit_width(value);
    const int bin = H::kLinearBins + (width - kLinearEndBits) * H::kBinsPerDoubling +
                    static_cast<int>((value >> (width - kMantissaBits)) - H::kBinsPerDoubling);
    return std::min(bin, H::kBins - 1);
}

// The time a bin stands for, in microseconds.
double MiddleOf(int bin) {
    if (bin < H::kLinearBins) return static_cast<double>(bin * H::kBinUs);
    const int above = bin - H::kLinearBins;
    const int shift = above / H::kBinsPerDoubling + kLinearEndBits - kMantissaBits;
    const double width = std::ldexp(1.0, shift);
    const double low = (above % H::kBinsPerDoubling + H::kBinsPerDoubling) * width;
    return low + width / 2;
}

// Nearest rank: the smallest time with at least p of all times at or below
// it.
std::int64_t Rank(std::int64_t total, int percent) { return (total * percent + 99) / 100; }

}  // namespace

void RecoveryHistogram::Add(std::int64_t microseconds) {
    const std::int64_t us = std::max<std::int64_t>(microseconds, 0);
    const std::int64_t count = m_count.load(std::memory_order_relaxed);
    if (count < kExactSamples) m_samples[static_cast<std::size_t>(count)].store(us, std::memory_order_relaxed);
    m_bins[static_cast<std::size_t>(BinOf(us))].fetch_add(1, std::memory_order_relaxed);
    if (us > m_maxUs.load(std::memory_order_relaxed)) m_maxUs.store(us, std::memory_order_relaxed);
    m_count.store(count + 1, std::memory_order_release);
}

// A bin's middle may lie above the largest time in it: no percentile is
// shown above the maximum.
RecoverySummary RecoveryHistogram::Summary() const {
    RecoverySummary summary;
    const std::int64_t total = m_count.load(std::memory_order_acquire);
    const std::int64_t maxUs = m_maxUs.load(std::memory_order_relaxed);
    if (total <= 0 || maxUs < 0) return summary;
    summary.maxMs = static_cast<double>(maxUs) / 1000.0;
    if (total <= kExactSamples) {
        std::array<std::int64_t, kExactSamples> sorted;
        const auto end = sorted.begin() + total;
        for (std::int64_t i = 0; i < total; ++i) {
            sorted[static_cast<std::size_t>(i)] =
                m_samples[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
        }
        std::sort(sorted.begin(), end);
        const auto at = [&](int percent) { return static_cast<double>(sorted[Rank(total, percent) - 1]) / 1000.0; };
        summary.p50Ms = at(50);
        summary.p99Ms = at(99);
        return summary;
    }
    // Two passes over the bins, none copied: a time added between them
    // only moves a rank's bin earlier, and one that is not reached shows
    // the maximum.
    std::int64_t binned = 0;
    for (const auto& bin : m_bins) binned += bin.load(std::memory_order_relaxed);
    const std::int64_t ranks[] = {Rank(binned, 50), Rank(binned, 99)};
    double found[] = {static_cast<double>(maxUs), static_cast<double>(maxUs)};
    std::int64_t seen = 0;
    int next = 0;
    for (int bin = 0; bin < kBins && next < 2; ++bin) {
        seen += m_bins[static_cast<std::size_t>(bin)].load(std::memory_order_relaxed);
        while (next < 2 && seen >= ranks[next]) found[next++] = std::min(MiddleOf(bin), static_cast<double>(maxUs));
    }
    summary.p50Ms = found[0] / 1000.0;
    summary.p99Ms = found[1] / 1000.0;
    summary.exact = false;
    return summary;
}

void RecoveryHistogram::Zero() {
    m_count.store(0, std::memory_order_relaxed);
    for (auto& sample : m_samples) sample.store(0, std::memory_order_relaxed);
    for (auto& bin : m_bins) bin.store(0, std::memory_order_relaxed);
    m_maxUs.store(-1, std::memory_order_relaxed);
}

}  // namespace lagwell
