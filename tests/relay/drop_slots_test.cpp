// Chosen loss positions: the texts taken and the canonical text they give,
// the texts refused and the error that names the fault, and the drop map
// filled from the slots.
#include "relay/drop_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace lagwell {

namespace {

using lagwell::DropSlots;

// Canonical text is ascending, with duplicates dropped and touching or overlapping runs joined:
// 1-3,2-6,6 names nine slots, holds six and reads 1-6. Two neighbours also become a range, as
// 10,11 gives 10-11.
TEST(DropSlots, TakesListsAndGivesThemBackCanonical) {
    const struct {
        std::string text;
        std::string canonical;
        int count;
    } cases[] = {
        {"0,5-9,500", "0,5-9,500", 7},
        {"", "", 0},
        {" \t ", "", 0},
        {" 500 , 0,\t5 - 9 ", "0,5-9,500", 7},
        {"9,8,7", "7-9", 3},
        {"10,11", "10-11", 2},
        {"1-3,2-6,6", "1-6", 6},
        {"5,5,5", "5", 1},
        {"4-4", "4", 1},
        {"999,0", "0,999", 2},
        {"0-999", "0-999", 1000},
        {"0-499,500-999", "0-999", 1000},
        {"007,0000000000000000000000000998", "7,998", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        // A marker that is no parse message, so the check below shows that a successful parse
        // leaves error alone.
        std::string error = "untouched";
        const std::optional<DropSlots> slots = DropSlots::Parse(c.text, error);
        // Ends the test on failure, since reading an empty optional through -> is undefined.
        ASSERT_TRUE(slots.has_value()) << error;
        EXPECT_EQ(slots->Text(), c.canonical);
        EXPECT_EQ(slots->Count(), c.count);
        EXPECT_EQ(error, "untouched");
        // Canonical text has to be valid input that parses back to itself.
        const std::optional<DropSlots> again = DropSlots::Parse(slots->Text(), error);
        ASSERT_TRUE(again.has_value()) << error;
        EXPECT_EQ(again->Text(), c.canonical);
    }
}

// Items are counted from 1, and a trailing comma has its own message without a number. In a range
// the whole item is quoted first, then the end at fault, as in 998-1000. A number too long for 64
// bits is still reported as out of range, not as a wrapped value.
TEST(DropSlots, RefusesBadListsSayingWhichItemAndWhy) {
    // A longer item is quoted cut, with three dots after it, and a newline is shown as a question
    // mark. The last text has 1 + 11 * 2 = 23 bytes; a cut at 20 would split the tenth two-byte
    // character, so the quote stops after 19.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {",", "item 1 is empty"},
        {",1", "item 1 is empty"},
        {"1,,2", "item 2 is empty"},
        {"1, \t,2", "item 2 is empty"},
        {"1,", "the list ends with a comma"},
        {"1-3, ", "the list ends with a comma"},
        {"abc", "item 1 (\"abc\") is not a number"},
        {"1,2.5", "item 2 (\"2.5\") is not a number"},
        {"+5", "item 1 (\"+5\") is not a number"},
        {"5 6", "item 1 (\"5 6\") is not a number"},
        {"0x10", "item 1 (\"0x10\") is not a number"},
        {"1;2", "item 1 (\"1;2\") is not a number"},
        {"1000", "item 1 (\"1000\") is out of 0..999"},
        {"0,1,2,3,1000", "item 5 (\"1000\") is out of 0..999"},
        {"99999999999999999999999", "item 1 (\"99999999999999999999...\") is out of 0..999"},
        {"998-1000", "item 1 (\"998-1000\"): \"1000\" is out of 0..999"},
        {"5-x", "item 1 (\"5-x\"): \"x\" is not a number"},
        {"9-5", "item 1 (\"9-5\") runs backwards: 9 is after 5"},
        {"5-", "item 1 (\"5-\") has no last slot"},
        {"-5", "item 1 (\"-5\") has no first slot"},
        {"1-2-3", "item 1 (\"1-2-3\") has more than one \"-\""},
        {"a\nb", "item 1 (\"a?b\") is not a number"},
        {std::string(100000, 'x'), "item 1 (\"xxxxxxxxxxxxxxxxxxxx...\") is not a number"},
        // Cut to at most 20 bytes, never inside a character.
        {"a\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC",
         "item 1 (\"a\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC...\") is not a number"},
    };
    for (const auto& c : cases) {
        // One text has 100000 characters, so the trace shows at most 40.
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string error;
        EXPECT_FALSE(DropSlots::Parse(c.text, error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

// A list of a hundred thousand items is read in one pass; the fault at its end
// is still found and named by its place.
TEST(DropSlots, LongListsAreReadToTheEnd) {
    std::string text;
    // Each item ends in a comma, so the text needs one more item to be valid, and that one is
    // number 100001. The first item, 0-999, already covers all slots, and the rest overlap it.
    for (int i = 0; i < 100000; ++i) text += std::to_string(i % 1000) + "-999,";
    std::string error;
    const std::optional<DropSlots> all = DropSlots::Parse(text + "0", error);
    ASSERT_TRUE(all.has_value()) << error;
    EXPECT_EQ(all->Text(), "0-999");
    EXPECT_FALSE(DropSlots::Parse(text + "x", error).has_value());
    EXPECT_EQ(error, "item 100001 (\"x\") is not a number");
}

// The map drops exactly the chosen slots, whatever it held before.
TEST(DropSlots, FillsTheDropMapWithExactlyItsSlots) {
    std::vector<int> every(kDropMapSlots);
    std::iota(every.begin(), every.end(), 0);
    const struct {
        std::string text;
        std::vector<int> slots;
    } cases[] = {
        {"0,5-9,500,999", {0, 5, 6, 7, 8, 9, 500, 999}},
        {"", {}},
        {"0-999", every},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const std::optional<DropSlots> slots = DropSlots::Parse(c.text, error);
        ASSERT_TRUE(slots.has_value()) << error;
        // Starting from 0 shows that the chosen slots are set, starting from 1 that the others are
        // cleared.
        for (const std::uint8_t before : {0, 1}) {
            DropMap map{};
            map.fill(before);
            slots->Fill(map);
            std::vector<int> dropped;
            for (int i = 0; i < kDropMapSlots; ++i) {
                // Fill may leave only 0 or 1; the next line alone would take any other nonzero
                // value for a drop.
                ASSERT_LE(map[static_cast<size_t>(i)], 1);
                if (map[static_cast<size_t>(i)] != 0) dropped.push_back(i);
            }
            EXPECT_EQ(dropped, c.slots);
        }
    }
}

}  // namespace

}  // namespace lagwell
