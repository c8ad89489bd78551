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

}  // namespace lagwell
