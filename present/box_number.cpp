#include "present/box_number.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "relay/whole_number.h"

namespace lagwell {

namespace {

// The code points that count as white space around a number.
constexpr std::array<char32_t, 19> kSpaces{0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                           0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                           0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The length in bytes of the white space starting at text[at] (0: none).
// Only the two- and three-byte forms of the spaces above need decoding.
std::size_t SpaceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t first = byte(at);
    if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
    char32_t code = 0;
    std::size_t length = 0;
    if ((first & 0xE0) == 0xC0 && at + 1 < text.size()) {
        code = (static_cast<char32_t>(first & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        length = 2;
    } else if ((first & 0xF0) == 0xE0 && at + 2 < text.size()) {
        code = (static_cast<char32_t>(first & 0x0F) << 12) | (static_cast<char32_t>(byte(at + 1) & 0x3F) << 6) |
               (byte(at + 2) & 0x3F);
        length = 3;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    }
    return std::find(kSpaces.begin(), kSpaces.end(), code) != kSpaces.end() ? length : 0;
}

// The length of the white space that ends at text's end.
std::size_t TrailingSpace(std::string_view text) {
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const std::size_t at = text.size() - length;
        if (SpaceAt(text, at) == length) return length;
    }
    return 0;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty()) {
        const std::size_t space = SpaceAt(text, 0);
        if (space == 0) break;
        text.remove_prefix(space);
    }
    while (!text.empty()) {
        const std::size_t space = TrailingSpace(text);
        if (space == 0) break;
        text.remove_suffix(space);
    }
    return text;
}

}  // namespace

// ASCII digits only: other scripts' digits end the number. Nothing the
// boxes need comes near INT_MAX; held there instead of wrapping.
int StrToNumber(std::string_view text) {
    const std::string_view trimmed = Trimmed(text);
    const std::string_view digits = trimmed.substr(0, trimmed.find_first_not_of("0123456789"));
    return static_cast<int>(ParseDigits(digits, INT_MAX).value_or(0));
}

int PortFromText(std::string_view text) {
    const std::string_view trimmed = Trimmed(text);
    if (trimmed.size() >= 2 && trimmed[0] == '-' && trimmed[1] >= '0' && trimmed[1] <= '9') return -1;
    return StrToNumber(trimmed);
}

}  // namespace lagwell
