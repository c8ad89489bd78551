// Plain text helpers every layer shares, without Qt: the ASCII spaces
// trimmed from both ends, and the cut of UTF-8 text on a character boundary.
#pragma once

#include <cstddef>
#include <string_view>

namespace lagwell {

// text without the characters of spaces at either end; " \t" unless told.
inline std::string_view TrimmedOf(std::string_view text, std::string_view spaces = " \t") {
    const std::size_t first = text.find_first_not_of(spaces);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

// The longest length of at most `most` bytes at which text can be cut
// without splitting a UTF-8 character: never in front of a continuation
// byte. text's own length when it is no longer.
inline std::size_t Utf8CutAt(std::string_view text, std::size_t most) {
    if (text.size() <= most) return text.size();
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace lagwell
