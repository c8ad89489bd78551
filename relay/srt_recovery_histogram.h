// Recovery times: how long each followed drop waited for its copy. One
// worker adds, the control thread reads percentiles and zeroes; every
// sample and bin is an atomic, so neither ever waits for the other, and the
// memory is the same whatever the run.
//
// The first kExactSamples times are kept as they are, to the microsecond,
// and while there are no more the percentiles are exact. From then on they
// come from bins of 0.1 ms up to kLinearEndUs (4.2 s); beyond, from bins
// 1/128 of their values wide, up to 2^32 us (71 minutes), which the last
// bin holds too. The maximum is always exact.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace lagwell {

struct RecoverySummary {
    // Milliseconds, nearest-rank; all absent until a time is added.
    std::optional<double> p50Ms;
    std::optional<double> p99Ms;
    std::optional<double> maxMs;
    // True while every time is kept: p50 and p99 are exact to the
    // microsecond. Otherwise each is the middle of its bin: a multiple of
    // 0.1 ms up to kLinearEndUs, beyond it within 0.4%.
    bool exact = true;
};

class RecoveryHistogram {
public:
    static constexpr int kExactSamples = 512;
    static constexpr std::int64_t kBinUs = 100;
    static constexpr std::int64_t kLinearEndUs = std::int64_t{1} << 22;
    static constexpr int kLinearBins = static_cast<int>((kLinearEndUs - 1 + kBinUs / 2) / kBinUs) + 1;
    static constexpr int kBinsPerDoubling = 128;
    static constexpr int kDoublings = 10;  // 2^22 .. 2^32 us
    static constexpr int kBins = kLinearBins + kDoublings * kBinsPerDoubling;

    // The worker that owns the bookkeeping; a negative time counts as 0.
    void Add(std::int64_t microseconds);
    // Any thread. A load while the worker adds may miss the latest time.
    RecoverySummary Summary() const;
    // Any thread; an Add meanwhile lands before or after.
    void Zero();

private:
    std::array<std::atomic<std::int64_t>, kExactSamples> m_samples{};
    std::atomic<std::int64_t> m_count{0};  // stored after the sample it counts (release)
    std::array<std::atomic<std::int64_t>, kBins> m_bins{};
    std::atomic<std::int64_t> m_maxUs{-1};
};

}  // namespace lagwell
