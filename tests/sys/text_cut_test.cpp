// The shared text helpers: trims of the given spaces only, and cuts that
// never split a UTF-8 character.
#include "sys/text_cut.h"

#include <gtest/gtest.h>

namespace lagwell {

namespace {

TEST(TextCut, TrimsOnlyTheSpacesNamed) {
    EXPECT_EQ(TrimmedOf(" \tdelay 5\t "), "delay 5");
    EXPECT_EQ(TrimmedOf(" \t "), "");
    EXPECT_EQ(TrimmedOf("x\r"), "x\r");
    EXPECT_EQ(TrimmedOf("x\r", " \t\r"), "x");
}

TEST(TextCut, CutsOnACharacterBoundary) {
    const std::string_view text = "ab\xc3\xa9\xe2\x82\xac";  // "abé€": 2 + 2 + 3 bytes
    const std::size_t cuts[][2] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 7}, {100, 7}};
    for (const auto& [most, cut] : cuts) EXPECT_EQ(Utf8CutAt(text, most), cut) << most;
}

}  // namespace

}  // namespace lagwell
