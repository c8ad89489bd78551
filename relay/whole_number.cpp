#include "relay/whole_number.h"

#include <charconv>

namespace lagwell {

std::optional<std::uint64_t> ParseDigits(std::string_view digits, std::uint64_t most) {
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits only: the one error left is a value beyond 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size() || value > most) return most;
    return value;
}

std::optional<int> ParseBoundedInt(std::string_view text, int low, int high) {
    constexpr std::size_t kMostDigits = 10;
    if (text.size() > kMostDigits || high < 0) return std::nullopt;
    const std::optional<std::uint64_t> value = ParseDigits(text);
    if (!value || *value > static_cast<std::uint64_t>(high)) return std::nullopt;
    if (low > 0 && *value < static_cast<std::uint64_t>(low)) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> ParseDecimal(std::string_view text, int decimals, int low, int high) {
    if (decimals == 0) return ParseBoundedInt(text, low, high);
    constexpr std::size_t kMostWholeDigits = 10;
    const std::size_t point = text.find('.');
    std::string_view fraction;
    if (point != std::string_view::npos) {
        fraction = text.substr(point + 1);
        text = text.substr(0, point);
        if (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals) || !ParseDigits(fraction)) {
            return std::nullopt;
        }
    }
    if (text.empty() || text.size() > kMostWholeDigits) return std::nullopt;
    std::string digits(text);
    digits += fraction;
    digits.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    // The fraction's digits do not count against the whole number's ten.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    const std::string_view significant =
        firstNonZero == std::string::npos ? std::string_view("0") : std::string_view(digits).substr(firstNonZero);
    if (!ParseDigits(digits)) return std::nullopt;
    return ParseBoundedInt(significant, low, high);
}

std::string DecimalText(int value, int decimals) {
    int scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string text = std::to_string(value / scale);
    int fraction = value % scale;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, static_cast<std::size_t>(decimals) - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    return text + "." + digits;
}

}  // namespace lagwell
