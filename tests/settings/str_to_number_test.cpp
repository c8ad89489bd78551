#include "settings/str_to_number.h"

#include <gtest/gtest.h>

#include <climits>

TEST(StrToNumber, ReadsTheLeadingDigitsAfterTrimming) {
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"", 0},
        {u" \t\r\n\v\f", 0},
        {u"42", 42},
        {u" \t42\t ", 42},
        {u"\u00a042\u2003", 42},  // every space QChar knows is trimmed
        {u"12ab", 12},
        {u"12 34", 12},
        {u"-5", 0},
        {u"+5", 0},
        {u"007", 7},
        {u"80x", 80},
        {u"x80", 0},
        {u"65536", 65536},
        {u"\u0663", 0},  // an Arabic-Indic digit is not a digit here
        {u"2147483647", INT_MAX},
        {u"2147483648", INT_MAX},
        {u"99999999999999999999", INT_MAX},  // too long for an int: saturates, never wraps
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(StrToNumber(text), c.expected) << text.toStdString();
    }
}

// A port box reads as any number box, except that a minus sign right before
// the digits gives -1, a port START refuses: "-1" must not become port 0, nor
// "-80" port 80.
TEST(PortFromText, ReadsAsANumberBoxButKeepsTheMinusSign) {
    const struct {
        const char16_t* text;
        int expected;
    } cases[] = {
        {u"-1", -1},
        {u"-80", -1},
        {u"-0", -1},
        {u" \t-65535 ", -1},
        {u"-99999999999999999999", -1},
        {u"-", 0},    // no digits: as StrToNumber
        {u"-x1", 0},  // the minus is not right before the digits
        {u"- 1", 0},
        {u"+1", 0},
        {u"", 0},
        {u"0", 0},
        {u"12345", 12345},
        {u" 65535 ", 65535},
        {u"65536", 65536},  // left for START to refuse, not cut to 16 bits
        {u"80x", 80},
        {u"1-2", 1},
        {u"2147483648", INT_MAX},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(PortFromText(text), c.expected) << text.toStdString();
    }
}
