// The stages of loss, outage, reordering, corruption and duplication in a
// direction's link: seeded decisions, shares near those set, the bursty
// model's own figures, each stage's draws its own, an outage from the
// moment it is followed, reordered datagrams the only ones that overtake,
// and no bit of a protected header ever flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "relay/direction_link.h"

namespace lagwell {

namespace {

constexpr std::int64_t kStartUs = 5'000'000'000;
constexpr std::int64_t kGapUs = 1000;
constexpr int kLength = 100;

// What the link did to each datagram: -1 dropped, else its due time, a
// mark for a duplicate and one for changed bytes.
struct Trace {
    std::vector<std::int64_t> outcomes;
    std::vector<bool> reordered;
    std::vector<std::vector<std::uint8_t>> sent;  // each kept datagram's bytes
    DirectionFigures counts;

    std::int64_t Dropped() const { return std::count(outcomes.begin(), outcomes.end(), -1); }
};

std::vector<std::uint8_t> BytesOf(int i, int length) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    for (int b = 0; b < length; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(i * 7 + b);
    return bytes;
}

Trace PassAll(const LinkValues& values, int count, int protectedBytes = 0, int length = kLength,
              Direction direction = Direction::kL2r) {
    DirectionLink link(direction, values);
    AtomicDirectionCounters counters;
    Trace trace;
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> bytes = BytesOf(i, length);
        Passage passage;
        passage.arrivalUs = kStartUs + i * kGapUs;
        passage.length = length;
        passage.data = bytes.data();
        passage.protectedBytes = protectedBytes;
        const std::int64_t reorderedBefore = counters.Load().reordered;
        if (const Stage* dropper = link.Pass(passage)) {
            dropper->CountDrop(counters, length);
            trace.outcomes.push_back(-1);
            trace.reordered.push_back(false);
            continue;
        }
        link.CountKept(counters, passage);
        const bool changed = bytes != BytesOf(i, length);
        trace.outcomes.push_back(passage.dueUs * 4 + (passage.duplicate ? 2 : 0) + (changed ? 1 : 0));
        trace.reordered.push_back(counters.Load().reordered > reorderedBefore);
        trace.sent.push_back(bytes);
    }
    trace.counts = counters.Load();
    return trace;
}

struct StageCase {
    const char* name;
    std::function<void(LinkValues&)> set;
    std::int64_t DirectionFigures::*counter;
    double share;  // of the datagrams the counter should count
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

LinkValues Delayed() {
    LinkValues values;
    values.delayMs = 100;
    return values;
}

const StageCase kStages[] = {
    {"loss 2", [](LinkValues& v) { v.lossPct = 2000; }, &DirectionFigures::lossDrops, 0.02},
    {"loss 0.125", [](LinkValues& v) { v.lossPct = 125; }, &DirectionFigures::lossDrops, 0.00125},
    // The share of time in the bad state: P / (P + R).
    {"gemodel 1,25",
     [](LinkValues& v) {
         v.lossGemodel = GilbertElliott{1000, 25000, 100000, 0};
     },
     &DirectionFigures::lossDrops, 1.0 / 26.0},
    {"reorder 5", [](LinkValues& v) { v.reorderPct = 5000; }, &DirectionFigures::reordered, 0.05},
    {"duplicate 3", [](LinkValues& v) { v.duplicatePct = 3000; }, &DirectionFigures::duplicated, 0.03},
    {"corrupt 1.5", [](LinkValues& v) { v.corruptPct = 1500; }, &DirectionFigures::corrupted, 0.015},
};

class EachStage : public ::testing::TestWithParam<StageCase> {};

TEST_P(EachStage, RepeatsWithItsSeedDiffersWithAnotherAndKeepsItsShare) {
    constexpr int kCount = 20000;
    constexpr int kManyCount = 400000;
    LinkValues values = Delayed();
    GetParam().set(values);
    const Trace first = PassAll(values, kCount);
    EXPECT_EQ(PassAll(values, kCount).outcomes, first.outcomes);
    LinkValues reseeded = values;
    reseeded.seed = 2;
    EXPECT_NE(PassAll(reseeded, kCount).outcomes, first.outcomes);
    EXPECT_NE(PassAll(values, kCount, 0, kLength, Direction::kR2l).outcomes, first.outcomes)
        << "each way its own draws";
    const double share = static_cast<double>(PassAll(values, kManyCount).counts.*GetParam().counter) / kManyCount;
    EXPECT_NEAR(share, GetParam().share, GetParam().share * 0.05);
}

INSTANTIATE_TEST_SUITE_P(Stages, EachStage, ::testing::ValuesIn(kStages));

// Switching other stages on changes neither the loss decisions nor the
// jitter's holds.
TEST(LinkStages, EachStageDrawsFromItsOwnSource) {
    constexpr int kCount = 20000;
    LinkValues lossOnly = Delayed();
    lossOnly.lossPct = 5000;
    LinkValues all = lossOnly;
    all.reorderPct = 10000;
    all.duplicatePct = 10000;
    all.corruptPct = 10000;
    const Trace alone = PassAll(lossOnly, kCount);
    const Trace together = PassAll(all, kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(alone.outcomes[i] == -1, together.outcomes[i] == -1) << "datagram " << i;
    }

    LinkValues jitterOnly = Delayed();
    jitterOnly.jitterMs = 30;
    LinkValues marked = jitterOnly;
    marked.duplicatePct = 20000;
    marked.corruptPct = 20000;
    const Trace plain = PassAll(jitterOnly, kCount);
    const Trace withMarks = PassAll(marked, kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(plain.outcomes[i] / 4, withMarks.outcomes[i] / 4) << "datagram " << i;
}

// The bursty model's loss rate is pi_G * (1-K) + pi_B * (1-H) with
// pi_B = P / (P + R); with no loss when good and all when bad, a burst is a
// stay in the bad state, 1 / R datagrams long on average.
TEST(LinkStages, BurstyLossHasTheModelsRateAndBurstLength) {
    struct ModelCase {
        GilbertElliott model;
        double burstLength;  // 0: not checked
    } cases[] = {{{1000, 25000, 100000, 0}, 4.0}, {{2000, 10000, 100000, 0}, 10.0}, {{3000, 30000, 80000, 1000}, 0}};
    constexpr int kCount = 400000;
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model.Text());
        LinkValues values = Delayed();
        values.lossGemodel = c.model;
        const Trace trace = PassAll(values, kCount);
        const double bad = static_cast<double>(c.model.goodToBad) / (c.model.goodToBad + c.model.badToGood);
        const double rate = (1 - bad) * c.model.lossInGood / 1e5 + bad * c.model.lossInBad / 1e5;
        EXPECT_NEAR(static_cast<double>(trace.Dropped()) / kCount, rate, rate * 0.05);
        if (c.burstLength == 0) continue;
        int bursts = 0;
        for (int i = 0; i < kCount; ++i) bursts += trace.outcomes[i] == -1 && (i == 0 || trace.outcomes[i - 1] != -1);
        EXPECT_NEAR(static_cast<double>(trace.Dropped()) / bursts, c.burstLength, c.burstLength * 0.05);
    }
}

// An outage drops what arrives from its moment on for its length; a new
// one, even of the same length, starts at its own moment, and one of 0
// ends one going on.
TEST(LinkStages, AnOutageDropsEverythingFromItsMomentForItsLength) {
    LinkValues values = Delayed();
    DirectionLink link(Direction::kL2r, values);
    AtomicDirectionCounters counters;
    const auto pass = [&](std::int64_t atUs) {
        Passage passage;
        passage.arrivalUs = atUs;
        passage.length = kLength;
        const Stage* dropper = link.Pass(passage);
        if (dropper != nullptr) dropper->CountDrop(counters, kLength);
        return dropper == nullptr;
    };
    EXPECT_TRUE(pass(kStartUs));
    const std::int64_t appliedUs = kStartUs + 123'456;
    values.outage = {2000, 1, appliedUs};
    link.Follow(values);
    EXPECT_TRUE(pass(appliedUs - 1)) << "read before it was applied";
    EXPECT_FALSE(pass(appliedUs));
    EXPECT_FALSE(pass(appliedUs + 1'999'999));
    EXPECT_TRUE(pass(appliedUs + 2'000'000)) << "the link comes back as it was";
    EXPECT_EQ(counters.Load().outageDrops, 2);

    values.outage = {2000, 2, appliedUs + 4'000'000};
    link.Follow(values);
    EXPECT_FALSE(pass(appliedUs + 5'000'000));
    values.outage = {0, 3, appliedUs + 5'100'000};
    link.Follow(values);
    EXPECT_TRUE(pass(appliedUs + 5'100'000));
    EXPECT_EQ(counters.Load().outageDrops, 3);
}

// With datagrams 1 ms apart and a delay of 100 ms, a reordered one (sent at
// once: the whole delay sooner, or 30 ms sooner) overtakes those ahead of
// it; the others leave in the order they came.
TEST(LinkStages, OnlyReorderedDatagramsOvertake) {
    for (const int reorderMs : {0, 30}) {
        SCOPED_TRACE(reorderMs);
        LinkValues values = Delayed();
        values.jitterMs = 5;
        values.reorderPct = 10000;
        values.reorderMs = reorderMs;
        const Trace trace = PassAll(values, 5000);
        std::int64_t latestUs = 0;  // of the ones not reordered so far
        int overtaking = 0;
        for (std::size_t i = 0; i < trace.outcomes.size(); ++i) {
            const std::int64_t dueUs = trace.outcomes[i] / 4;
            const std::int64_t arrivalUs = kStartUs + static_cast<std::int64_t>(i) * kGapUs;
            if (trace.reordered[i]) {
                overtaking += dueUs < latestUs;
                EXPECT_GE(dueUs, arrivalUs);
                if (reorderMs == 0) {
                    EXPECT_LE(dueUs, arrivalUs + 5000) << "the whole delay sooner";
                }
                continue;
            }
            ASSERT_GE(dueUs, latestUs) << "datagram " << i << " overtook without being chosen";
            latestUs = dueUs;
        }
        EXPECT_EQ(overtaking, trace.counts.reordered) << "every reordered one overtakes";
        EXPECT_GT(trace.counts.reordered, 400);
    }
}

// One bit of a chosen datagram flips, never in the protected header; one
// no longer than the header is left whole.
TEST(LinkStages, CorruptionFlipsOneBitPastTheHeader) {
    LinkValues values = Delayed();
    values.corruptPct = 50000;
    for (const int protectedBytes : {0, 16}) {
        SCOPED_TRACE(protectedBytes);
        const Trace trace = PassAll(values, 4000, protectedBytes);
        int headerHits = 0;
        for (std::size_t i = 0; i < trace.sent.size(); ++i) {
            const std::vector<std::uint8_t> original = BytesOf(static_cast<int>(i), kLength);
            int bits = 0;
            for (int b = 0; b < kLength; ++b) {
                const int flipped = __builtin_popcount(trace.sent[i][b] ^ original[b]);
                bits += flipped;
                if (b < 16) headerHits += flipped;
            }
            ASSERT_LE(bits, 1);
        }
        EXPECT_NEAR(trace.counts.corrupted, 2000, 150);
        if (protectedBytes == 16) {
            EXPECT_EQ(headerHits, 0);
        } else {
            EXPECT_GT(headerHits, 0) << "without a header every byte may be hit";
        }
    }
    EXPECT_EQ(PassAll(values, 1000, 16, 16).counts.corrupted, 0) << "nothing past the header";
}

}  // namespace

}  // namespace lagwell
