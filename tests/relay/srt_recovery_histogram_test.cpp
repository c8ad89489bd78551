// Recovery-time percentiles: exact for short times, within 0.4% above, and
// the maximum exact whatever its size.
#include "relay/srt_recovery_histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace lagwell {
namespace {

// The nearest-rank percentile of sorted microseconds, in milliseconds.
double NearestRankMs(const std::vector<std::int64_t>& sorted, int percent) {
    const std::size_t rank = (sorted.size() * static_cast<std::size_t>(percent) + 99) / 100;
    return static_cast<double>(sorted[rank - 1]) / 1000.0;
}

TEST(SrtRecoveryHistogram, ShortTimesAreExact) {
    RecoveryHistogram histogram;
    for (int us = 100; us >= 1; --us) histogram.Add(us);
    const RecoverySummary summary = histogram.Summary();
    EXPECT_EQ(summary.p50Ms, 0.050);
    EXPECT_EQ(summary.p99Ms, 0.099);
    EXPECT_EQ(summary.maxMs, 0.100);
}

TEST(SrtRecoveryHistogram, PercentilesStayWithinHalfAPercent) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> us;
    };
    std::vector<std::int64_t> spread;  // 0.3 ms .. 148 s, denser at the short end
    for (std::int64_t i = 0; i < 2000; ++i) spread.push_back(300 + i * i * 37);
    std::vector<std::int64_t> clustered;  // mostly 40 ms, a tail near 600 ms
    for (std::int64_t i = 0; i < 990; ++i) clustered.push_back(39500 + i);
    for (std::int64_t i = 0; i < 10; ++i) clustered.push_back(600000 + i * 777);
    const Case cases[] = {{"spread", spread}, {"clustered", clustered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryHistogram histogram;
        for (std::int64_t us : c.us) histogram.Add(us);
        std::vector<std::int64_t> sorted = c.us;
        std::sort(sorted.begin(), sorted.end());
        const RecoverySummary summary = histogram.Summary();
        ASSERT_TRUE(summary.p50Ms && summary.p99Ms && summary.maxMs);
        EXPECT_NEAR(*summary.p50Ms, NearestRankMs(sorted, 50), NearestRankMs(sorted, 50) * 0.005);
        EXPECT_NEAR(*summary.p99Ms, NearestRankMs(sorted, 99), NearestRankMs(sorted, 99) * 0.005);
        EXPECT_EQ(*summary.maxMs, static_cast<double>(sorted.back()) / 1000.0);
    }
}

// Past the last bin's range the maximum stays exact and no percentile shows
// above it; a time that went backwards counts as 0.
TEST(SrtRecoveryHistogram, EdgesOfTheRange) {
    RecoveryHistogram histogram;
    const std::int64_t hours = std::int64_t{1} << 34;  // about 4.8 hours in us
    histogram.Add(hours);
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
}

}  // namespace
}  // namespace lagwell
