// The drop map: how many drops, and where.
#include "relay/drop_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace lagwell {

namespace {

// Slots come out ascending, each once. Vector equality depends on order, so the expected lists
// have to be ascending too.
std::vector<int> DroppedSlots(int drop) {
    DropMap map{};
    FillDropMap(map, drop);
    std::vector<int> slots;
    for (int i = 0; i < kDropMapSlots; ++i) {
        if (map[static_cast<size_t>(i)] != 0) slots.push_back(i);
    }
    return slots;
}

// Both ends are included: Range(493, 499) gives seven slots.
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
        // In C++ -1 % 1000 is -1, so 1000 is added and the remainder taken again, which gives 999.
        for (int j = 0; j < 7; ++j) slots.push_back(((start + b * spacing + j) % 1000 + 1000) % 1000);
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

// A map is cleared before it is filled, so it starts full of drops here.
TEST(DropMap, EveryCountFromZeroToThousandSetsThatManySlots) {
    for (int drop = 0; drop <= 1000; ++drop) {
        DropMap map{};
        map.fill(1);
        FillDropMap(map, drop);
        // The sum counts the drops only while no slot exceeds 1; the next check rules out a 2
        // making up for a missing drop.
        EXPECT_EQ(std::accumulate(map.begin(), map.end(), 0), drop) << "count " << drop;
        EXPECT_TRUE(std::all_of(map.begin(), map.end(), [](std::uint8_t slot) { return slot <= 1; }))
            << "count " << drop;
    }
}

TEST(DropMap, PlacesTheWorkedExamples) {
    struct Case {
        int drop;
        std::vector<int> slots;
    };
    // The parts add up to the count: 100 is 14 bursts of seven plus two slots, and 539 is 77
    // bursts, the last starting at -1 + 76 * 12 = 911.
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
    for (const Case& c : cases) EXPECT_EQ(DroppedSlots(c.drop), c.slots) << "count " << c.drop;
}

TEST(DropMap, SmallCountsMakeOneRunAroundTheMiddle) {
    // Up to 6 the run ends at 499 and grows downwards, 498-499 for 2; from 7 on it starts at 493
    // and grows upwards, to 505 for 13.
    for (int drop = 2; drop <= 6; ++drop) EXPECT_EQ(DroppedSlots(drop), Range(500 - drop, 499)) << "count " << drop;
    for (int drop = 7; drop <= 13; ++drop)
        EXPECT_EQ(DroppedSlots(drop), Range(493, 493 + drop - 1)) << "count " << drop;
}

TEST(DropMap, SameCountGivesTheSameMap) {
    for (int drop : {1, 15, 100, 333, 539, 999}) {
        DropMap first{};
        DropMap second{};
        FillDropMap(first, drop);
        // Other contents than first had, so equality also shows that nothing old stays in the map.
        second.fill(1);
        FillDropMap(second, drop);
        EXPECT_EQ(first, second) << "count " << drop;
    }
}

}  // namespace

}  // namespace lagwell
