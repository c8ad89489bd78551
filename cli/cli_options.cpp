#include "cli/cli_options.h"

#include <cmath>
#include <cstdlib>

#include "platform/winsock.h"

std::optional<int> ParseBoundedInt(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<AddressPort> ParseAddressPort(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    AddressPort result;
    result.address = text.substr(0, colon);
    // inet_pton takes exactly four decimal parts, unlike inet_addr, which
    // also reads octal, hex and shortened forms.
    in_addr parsed{};
    if (inet_pton(AF_INET, result.address.c_str(), &parsed) != 1) return std::nullopt;
    const auto port = ParseBoundedInt(text.substr(colon + 1), 0, 65535);
    if (!port) return std::nullopt;
    result.port = *port;
    return result;
}

std::optional<double> ParseDuration(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    if (seconds <= 0 || seconds > 365.0 * 24 * 3600) return std::nullopt;
    return seconds;
}
