// The program's names are bytes: its arguments, the files they name, a
// section's name. QCommandLineParser takes text, and a picture takes valid
// XML text. These turn one into the other without losing a byte: UTF-8 is
// decoded, and each byte that is not part of a valid UTF-8 sequence becomes
// U+DC00 + byte (U+DC80..U+DCFF), a lone surrogate that no valid UTF-8
// decodes to, so BytesOfText gives back the very bytes TextOfBytes was
// given.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace lagwell {

// The code point of the UTF-8 sequence at bytes[at], at moved past it; or
// nullopt when no valid sequence starts there (an overlong form, an encoded
// surrogate, beyond U+10FFFF, cut short), at moved past that one byte.
std::optional<char32_t> NextCodePoint(std::string_view bytes, std::size_t& at);

bool IsUtf8(std::string_view bytes);

QString TextOfBytes(std::string_view bytes);
std::string BytesOfText(const QString& text);

}  // namespace lagwell
