#include "present/box_number.h"

#include <gtest/gtest.h>

#include <climits>

namespace lagwell {
namespace {

TEST(StrToNumber, ReadsTheLeadingDigitsAfterTrimming) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},
        {" \t\r\n\v\f", 0},
        {"42", 42},
        {" \t42\t ", 42},
        {"\u00a042\u2003", 42},
        {"\u300042\u0085", 42},  // Unicode spaces are trimmed too
        {"12ab", 12},
        {"12 34", 12},
        {"-5", 0},
        {"+5", 0},
        {"007", 7},
        {"80x", 80},
        {"x80", 0},
        {"65536", 65536},
        {"\u0663", 0},  // an Arabic-Indic digit is not a digit here
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999", INT_MAX},  // too long for an int: saturates, never wraps
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToNumber(c.text), c.expected) << c.text;
    }
}

// A port box reads as any number box, except that a minus sign right before
// the digits gives -1, a port START refuses: "-1" must not become port 0, nor
// "-80" port 80.
TEST(PortFromText, ReadsAsANumberBoxButKeepsTheMinusSign) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"-1", -1},
        {"-80", -1},
        {"-0", -1},
        {" \t-65535 ", -1},
        {"-99999999999999999999", -1},
        {"-", 0},    // no digits: as StrToNumber
        {"-x1", 0},  // the minus is not right before the digits
        {"- 1", 0},
        {"+1", 0},
        {"", 0},
        {"0", 0},
        {"12345", 12345},
        {" 65535 ", 65535},
        {"65536", 65536},  // left for START to refuse, not cut to 16 bits
        {"80x", 80},
        {"1-2", 1},
        {"2147483648", INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortFromText(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace lagwell
