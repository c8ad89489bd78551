// The one reading of a whole number: digits only, held at the most instead
// of wrapping, whatever their length.
#include "relay/whole_number.h"

#include <gtest/gtest.h>

#include <string>

namespace lagwell {

namespace {

TEST(WholeNumber, DigitsAreReadWholeAndHeldAtTheMost) {
    const struct {
        std::string digits;
        std::uint64_t most;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"0", 10, 0},
        {"007", 10, 7},
        {"10", 10, 10},
        {"11", 10, 10},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, UINT64_MAX},  // beyond 64 bits: held, never its low bits
        {std::string(400, '9'), 1000, 1000},
        {"", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1e3", 10000, std::nullopt},
        {"0x10", 100, std::nullopt},
        {"\xd9\xa3", 10, std::nullopt},  // an Arabic-Indic digit is no ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDigits(c.digits, c.most), c.value) << c.digits;
}

TEST(WholeNumber, BoundedValuesKeepTheirRangeAndTenDigits) {
    EXPECT_EQ(ParseBoundedInt("2147483647", 0, 2147483647), 2147483647);
    EXPECT_EQ(ParseBoundedInt("0000000001", 1, 10), 1);
    for (const char* bad : {"00000000001", "2147483648", "0", "11", ""}) {
        EXPECT_FALSE(ParseBoundedInt(bad, 1, 10).has_value()) << bad;
    }
}

}  // namespace

}  // namespace lagwell
