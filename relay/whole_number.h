// The one reading of a whole decimal number that the flags, the control
// commands, the chosen slots, the store and the window's boxes use: ASCII
// digits only, no sign, no spaces, no other base.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace lagwell {

// The value of digits, held at `most` when it is larger (any length of
// digits, never its low bits); none when digits is empty or holds anything
// but '0'..'9'.
std::optional<std::uint64_t> ParseDigits(std::string_view digits,
                                         std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

// ParseDigits within low..high, of ten digits at most (leading zeros
// included), as the flags and commands have always read them.
std::optional<int> ParseBoundedInt(std::string_view text, int low, int high);

// A decimal number with up to `decimals` digits after a point ("1.5",
// "0.125", "2"; not ".5", "2.", "1e3" or a sign), as the whole number of
// its value times 10^decimals, within low..high of that number.
std::optional<int> ParseDecimal(std::string_view text, int decimals, int low, int high);
// value / 10^decimals written with as many decimals as it needs.
std::string DecimalText(int value, int decimals);

}  // namespace lagwell
