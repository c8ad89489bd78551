// The sections a settings file lists when its groups were written by hand:
// only groups a section name loads, each under that name, so that what
// lagwell-cli --list shows is what --section and the window load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/section_store.h"
#include "settings/store_fixture.h"

namespace lagwell {

namespace {

using SectionListingTest = testsupport::StoreTest;

TEST_F(SectionListingTest, EachListedSectionLoadsItsOwnGroup) {
    // Each group holds a delay of its own, so a name that loads another
    // group (or none) shows.
    WriteFile(
        "[General]\nDelayMS=1\n"
        "[]\nDelayMS=2\n"
        "[a/b/c]\nDelayMS=3\n"
        "[x\\y]\nDelayMS=4\n"
        "[x%U005Cy]\nDelayMS=5\n"
        "[x%5Cy]\nDelayMS=6\n"
        "[%GENERAL]\nDelayMS=7\n"
        "[a%252fb]\nDelayMS=8\n"
        "[lab]\nDelayMS=9\nsub/Key=1\n"
        "[%U0023%U0031]\nDelayMS=10\n"
        "[a%252Fb]\nDelayMS=11\n"
        "[x%255Cy]\nDelayMS=12\n"
        "[e%UD83D%UDE00]\nDelayMS=13\n"
        "[ padded ]\nDelayMS=14\n"
        "[%2567eneral]\nDelayMS=15\n");
    const struct {
        const char* section;
        int delay;
    } listed[] = {
        {"#1", 10},       // %U0023%U0031: another spelling of the group "#1"
        {"a/b", 11},      // not [a%252fb]: "a%2fb" is no group a name is stored in
        {"e😀", 13},       // outside the BMP, as the toolkit writes it
        {"general", 15},  // its first letter as %67, as the programs write it
        {"lab", 9},       // not "lab/sub": a key's path is no section
        {"padded", 14},   // the toolkit trims a group's blanks
        {"x\\y", 12},     // not [x\y], [x%5Cy] or [x%U005Cy]
    };
    std::vector<std::string> expected;
    for (const auto& s : listed) expected.push_back(s.section);
    EXPECT_EQ(m_store.Sections(), expected) << "never a nameless section, \"a\", \"x\", \"x/y\" or \"GENERAL\"";
    EXPECT_EQ(m_store.LastError(), "");
    for (const auto& s : listed) {
        EXPECT_EQ(m_store.Load(s.section).impairments.l2r.delayMs, s.delay) << s.section;
    }
}

}  // namespace

}  // namespace lagwell
