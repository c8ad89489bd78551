// The drop map: how many drops, where, and that every count finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <vector>

#include "relay/drop_map.h"

namespace {

std::vector<int> DroppedSlots(int nDrop) {
    DropMap map{};
    FillDropMap(map, nDrop);
    std::vector<int> slots;
    for (int i = 0; i < kDropMapSlots; ++i) {
        if (map[static_cast<size_t>(i)] != 0) {
            slots.push_back(i);
        }
    }
    return slots;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> slots(static_cast<size_t>(last - first + 1));
    std::iota(slots.begin(), slots.end(), first);
    return slots;
}

// count bursts of seven, the first starting at start, spacing apart, taken
// onto the ring of slots (a start of -1 covers 999 and 0..5).
std::vector<int> Bursts(int count, int start, int spacing) {
    std::vector<int> slots;
    for (int b = 0; b < count; ++b) {
        for (int j = 0; j < 7; ++j) {
            slots.push_back(((start + b * spacing + j) % 1000 + 1000) % 1000);
        }
    }
    return slots;
}

std::vector<int> Sorted(std::vector<int> slots) {
    std::sort(slots.begin(), slots.end());
    return slots;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return Sorted(a);
}

TEST(DropMap, EveryCountFromZeroToThousandSetsThatManySlots) {
    for (int n = 0; n <= 1000; ++n) {
        DropMap map{};
        map.fill(1);  // a map is cleared before it is filled
        EXPECT_EQ(FillDropMap(map, n), n);
        EXPECT_EQ(std::accumulate(map.begin(), map.end(), 0), n) << "count " << n;
    }
}

TEST(DropMap, PlacesTheWorkedExamples) {
    struct Case {
        int n;
        std::vector<int> slots;
    };
    const Case cases[] = {
        {0, {}},
        {1, {500}},
        {7, Range(493, 499)},
        {10, Range(493, 502)},
        {15, Join(Join(Range(243, 249), {500}), Range(743, 749))},
        {100, Join(Bursts(14, 28, 71), {498, 499})},
        {539, Sorted(Bursts(77, -1, 12))},
        {1000, Range(0, 999)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DroppedSlots(c.n), c.slots) << "count " << c.n;
    }
}

TEST(DropMap, SmallCountsMakeOneRunAroundTheMiddle) {
    for (int n = 2; n <= 6; ++n) {
        EXPECT_EQ(DroppedSlots(n), Range(500 - n, 499)) << "count " << n;
    }
    for (int n = 7; n <= 13; ++n) {
        EXPECT_EQ(DroppedSlots(n), Range(493, 493 + n - 1)) << "count " << n;
    }
}

TEST(DropMap, SameCountGivesTheSameMap) {
    for (int n : {1, 15, 100, 333, 539, 999}) {
        DropMap first{};
        DropMap second{};
        FillDropMap(first, n);
        second.fill(1);
        FillDropMap(second, n);
        EXPECT_EQ(first, second) << "count " << n;
    }
}

// Counts outside 0..1000 cannot be placed as asked; they must still finish,
// as the nearest placeable count, and come back as given.
TEST(DropMap, CountsOutsideTheRangeFinishClamped) {
    struct Case {
        int n;
        int drops;
    };
    for (const Case& c : {Case{1001, 1000}, Case{5000, 1000}, Case{INT_MAX, 1000}, Case{-1, 0}, Case{INT_MIN, 0}}) {
        DropMap map{};
        EXPECT_EQ(FillDropMap(map, c.n), c.n);
        EXPECT_EQ(std::accumulate(map.begin(), map.end(), 0), c.drops) << "count " << c.n;
    }
}

}  // namespace
