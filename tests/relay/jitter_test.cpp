// The jitter source: the same holds for the same seed and direction on every
// platform, different ones for the other direction, and an even spread over
// the whole range.
#include "relay/jitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace lagwell {

namespace {

using lagwell::JitterSource;

std::vector<std::int64_t> Holds(JitterSource& source, int jitterMs, int count) {
    std::vector<std::int64_t> holds;
    for (int i = 0; i < count; ++i) holds.push_back(source.NextHoldUs(jitterMs));
    return holds;
}

// Worked out by hand from splitmix64: a seed written down in a bug report
// gives these holds on any machine, whatever its standard library.
TEST(JitterSource, SeedGivesTheSameHoldsEverywhere) {
    const struct {
        std::uint64_t seed;
        std::uint64_t direction;
        int jitterMs;
        std::vector<std::int64_t> holds;
    } cases[] = {
        {2024, 0, 20, {12304, 19907, 16826, 3869, 14492, 19636}},
        {2024, 1, 20, {3650, 3321, 19796, 780, 322, 13493}},
        {0, 0, 1000, {733173, 179992, 162069}},
    };
    for (const auto& c : cases) {
        JitterSource source(c.seed, c.direction);
        EXPECT_EQ(Holds(source, c.jitterMs, static_cast<int>(c.holds.size())), c.holds)
            << "seed " << c.seed << ", direction " << c.direction;
    }
}

TEST(JitterSource, SameSeedAndDirectionRepeatOthersDiffer) {
    JitterSource first(77, 0);
    JitterSource again(77, 0);
    JitterSource otherDirection(77, 1);
    JitterSource otherSeed(78, 0);
    const std::vector<std::int64_t> holds = Holds(first, 1000, 1000);
    EXPECT_EQ(Holds(again, 1000, 1000), holds);
    int sameAsOtherDirection = 0;
    int sameAsOtherSeed = 0;
    for (const std::int64_t hold : holds) {
        sameAsOtherDirection += otherDirection.NextHoldUs(1000) == hold ? 1 : 0;
        sameAsOtherSeed += otherSeed.NextHoldUs(1000) == hold ? 1 : 0;
    }
    EXPECT_LE(sameAsOtherDirection, 1);
    EXPECT_LE(sameAsOtherSeed, 1);
}

// Both ends of the range come, nothing outside it, and each tenth of it gets
// its share within 5 %: no bias toward the low end from a plain modulo, no
// end cut off.
TEST(JitterSource, HoldsSpreadEvenlyOverTheWholeRange) {
    for (const int jitterMs : {1, 20, 1000}) {
        SCOPED_TRACE(jitterMs);
        const std::int64_t top = jitterMs * 1000;
        constexpr int kDraws = 200000;
        JitterSource source(jitterMs, 0);
        std::array<int, 10> tenths{};
        std::int64_t lowest = top;
        std::int64_t highest = 0;
        for (int i = 0; i < kDraws; ++i) {
            const std::int64_t hold = source.NextHoldUs(jitterMs);
            ASSERT_GE(hold, 0);
            ASSERT_LE(hold, top);
            lowest = std::min(lowest, hold);
            highest = std::max(highest, hold);
            ++tenths[static_cast<size_t>(std::min<std::int64_t>(hold * 10 / top, 9))];
        }
        if (jitterMs == 1) {
            EXPECT_EQ(lowest, 0);
            EXPECT_EQ(highest, top);
        }
        for (const int count : tenths) {
            EXPECT_NEAR(count, kDraws / 10, kDraws / 200);
        }
    }
}

}  // namespace

}  // namespace lagwell

namespace lagwell {

namespace {

// The other distributions: never below the delay, within eight spreads,
// the same with the same seed, and the share of holds at the delay itself
// that of draws below their mean (a half for the normal one, 1 - (3/4)^4
// for the Pareto tail of shape 4).
TEST(JitterSource, DistributionsKeepTheirShapeAboveTheDelay) {
    const struct {
        JitterDistribution distribution;
        double atDelay;  // the share of holds of 0; < 0: not checked
    } cases[] = {{JitterDistribution::kNormal, 0.5},
                 {JitterDistribution::kPareto, 1 - 0.31640625},
                 {JitterDistribution::kParetoNormal, -1}};
    constexpr int kJitterMs = 20;
    constexpr int kCount = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(JitterDistributionName(c.distribution));
        JitterSource source(7, 0);
        JitterSource again(7, 0);
        int atDelay = 0;
        for (int i = 0; i < kCount; ++i) {
            const std::int64_t hold = source.NextHoldUs(kJitterMs, c.distribution);
            ASSERT_EQ(hold, again.NextHoldUs(kJitterMs, c.distribution));
            ASSERT_GE(hold, 0);
            ASSERT_LE(hold, 8 * kJitterMs * 1000);
            atDelay += hold == 0;
        }
        if (c.atDelay >= 0) {
            EXPECT_NEAR(static_cast<double>(atDelay) / kCount, c.atDelay, 0.01);
        }
    }
    JitterSource uniform(7, 0);
    JitterSource plain(7, 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(uniform.NextHoldUs(kJitterMs, JitterDistribution::kUniform), plain.NextHoldUs(kJitterMs));
    }
}

}  // namespace

}  // namespace lagwell
