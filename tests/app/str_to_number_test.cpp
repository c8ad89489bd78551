#include <gtest/gtest.h>

#include <climits>

#include "app/str_to_number.h"

TEST(StrToNumber, ReadsTheLeadingDigitsAfterTrimming) {
    const struct {
        const wchar_t* text;
        int expected;
    } cases[] = {
        {L"", 0},          {L" \t\r\n\v\f", 0}, {L"42", 42},          {L" \t42\t ", 42},
        {L"12ab", 12},     {L"12 34", 12},      {L"-5", 0},           {L"+5", 0},
        {L"007", 7},       {L"80x", 80},        {L"x80", 0},          {L"65536", 65536},
        {L"\x0663", 0},    // an Arabic-Indic digit is not a digit here
        {L"2147483647", INT_MAX},
        {L"99999999999999999999", INT_MAX},  // too long for an int: saturates, never wraps
    };
    for (const auto& c : cases) EXPECT_EQ(StrToNumber(c.text), c.expected) << ToUtf8(c.text);
}
