// Recovery-time percentiles: exact while there are few times, then to
// 0.1 ms up to 4.2 s and within 0.4% beyond; the maximum exact whatever
// its size.
#include "relay/srt_recovery_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lagwell {
namespace {

// The nearest-rank percentile of sorted microseconds, in milliseconds.
double NearestRankMs(const std::vector<std::int64_t>& sorted, int percent) {
    const std::size_t rank = (sorted.size() * static_cast<std::size_t>(percent) + 99) / 100;
    return static_cast<double>(sorted[rank - 1]) / 1000.0;
}

RecoverySummary SummaryOf(const std::vector<std::int64_t>& us) {
    RecoveryHistogram histogram;
    for (std::int64_t time : us) histogram.Add(time);
    return histogram.Summary();
}

// A few samples, as a short run has: the percentiles are the times
// themselves (they once were bin edges, the same in every run).
TEST(SrtRecoveryHistogram, FewTimesAreExact) {
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < RecoveryHistogram::kExactSamples; ++i) times.push_back(80637 + (i * 7919) % 4001);
    const RecoverySummary summary = SummaryOf(times);
    std::sort(times.begin(), times.end());
    EXPECT_TRUE(summary.exact);
    EXPECT_EQ(summary.p50Ms, NearestRankMs(times, 50));
    EXPECT_EQ(summary.p99Ms, NearestRankMs(times, 99));
    EXPECT_EQ(summary.maxMs, times.back() / 1000.0);

    const RecoverySummary three = SummaryOf({120513, 80637, 81002});
    EXPECT_EQ(three.p50Ms, 81.002);
    EXPECT_EQ(three.p99Ms, 120.513);
}

TEST(SrtRecoveryHistogram, ManyTimesAreToATenthOfAMillisecondThenWithinHalfAPercent) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> us;
        double toleranceMs;  // relative when below 1
    };
    std::vector<std::int64_t> clustered;  // mostly 80 ms, a tail near 600 ms
    for (std::int64_t i = 0; i < 990; ++i) clustered.push_back(80000 + i * 3);
    for (std::int64_t i = 0; i < 10; ++i) clustered.push_back(600000 + i * 777);
    std::vector<std::int64_t> spread;  // 0.3 ms .. 148 s, denser at the short end
    for (std::int64_t i = 0; i < 2000; ++i) spread.push_back(300 + i * i * 37);
    const Case cases[] = {{"clustered", clustered, 0.05}, {"spread", spread, 0.005}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecoverySummary summary = SummaryOf(c.us);
        std::vector<std::int64_t> sorted = c.us;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_TRUE(summary.p50Ms && summary.p99Ms && summary.maxMs);
        EXPECT_FALSE(summary.exact);
        for (const auto& [shown, percent] : {std::pair{*summary.p50Ms, 50}, std::pair{*summary.p99Ms, 99}}) {
            const double truth = NearestRankMs(sorted, percent);
            EXPECT_NEAR(shown, truth, c.toleranceMs < 0.01 ? truth * c.toleranceMs : c.toleranceMs) << percent;
        }
        EXPECT_EQ(*summary.maxMs, static_cast<double>(sorted.back()) / 1000.0);
    }
    // Below 4.2 s a binned percentile is a whole number of tenths.
    const RecoverySummary clusteredSummary = SummaryOf(clustered);
    EXPECT_DOUBLE_EQ(*clusteredSummary.p50Ms * 10, std::round(*clusteredSummary.p50Ms * 10));
}

// Past the last bin's range the maximum stays exact and no percentile shows
// above it; a time that went backwards counts as 0.
TEST(SrtRecoveryHistogram, EdgesOfTheRange) {
    RecoveryHistogram histogram;
    const std::int64_t hours = std::int64_t{1} << 34;  // about 4.8 hours in us
    for (int i = 0; i <= RecoveryHistogram::kExactSamples; ++i) histogram.Add(hours);
    RecoverySummary summary = histogram.Summary();
    EXPECT_EQ(summary.maxMs, static_cast<double>(hours) / 1000.0);
    EXPECT_LE(*summary.p99Ms, *summary.maxMs);
    EXPECT_GT(*summary.p99Ms, 4278190.0) << "the last bin: 255 x 2^24 us and on";

    histogram.Zero();
    EXPECT_EQ(histogram.Summary().p50Ms, std::nullopt);
    EXPECT_EQ(histogram.Summary().maxMs, std::nullopt);
    histogram.Add(-5);
    summary = histogram.Summary();
    EXPECT_EQ(summary.p50Ms, 0.0);
    EXPECT_EQ(summary.maxMs, 0.0);
    EXPECT_TRUE(summary.exact);
}

}  // namespace
}  // namespace lagwell
