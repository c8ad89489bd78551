// Recovery times: how long each followed drop waited for a relayed copy.
// One worker adds, the control thread reads percentiles and zeroes; every
// bin is an atomic, so neither ever waits for the other, and the memory is
// the same whatever the run.
//
// Bins are log-linear over microseconds: exact below 256 us, then 128 bins
// per doubling, so a bin is at most 1/128 of its values wide (a percentile
// is off by at most 0.4%). Times from 2^32 us (71 minutes) on share the
// last bin; the maximum is kept exactly.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

namespace lagwell {

struct RecoverySummary {
    // Milliseconds; all absent until a recovery is added.
    std::optional<double> p50Ms;
    std::optional<double> p99Ms;
    std::optional<double> maxMs;
};

class RecoveryHistogram {
public:
    static constexpr int kExactBins = 256;
    static constexpr int kBinsPerDoubling = 128;
    static constexpr int kDoublings = 24;  // 2^8 .. 2^32 us
    static constexpr int kBins = kExactBins + kDoublings * kBinsPerDoubling;

    // The worker that owns the bookkeeping; a negative time counts as 0.
    void Add(std::int64_t microseconds);
    // Any thread. A load while the worker adds may miss the latest time.
    RecoverySummary Summary() const;
    // Any thread; an Add meanwhile lands before or after.
    void Zero();

private:
    std::array<std::atomic<std::int64_t>, kBins> m_bins{};
    std::atomic<std::int64_t> m_maxUs{-1};
};

}  // namespace lagwell
