/*
 * Turns bytes into QString text and back around one strict UTF-8 decoder. NextCodePoint takes
 * either one whole sequence or one bad byte per call and moves the caller's index, which is how
 * IsUtf8 and TextOfBytes walk their input. BytesOfText is the reverse of TextOfBytes and depends
 * on the same escape range for bad bytes.
 */
#include "cli/byte_text.h"

namespace lagwell {

namespace {

// A byte that is no part of valid UTF-8 (0x80..0xFF) as text: U+DC00 + byte.
constexpr char16_t kByteEscape = 0xDC00;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// at must be below bytes.size(), since the lead byte is read unchecked. Each call moves at forward
// by at least one, so the callers' loops end.
std::optional<char32_t> NextCodePoint(std::string_view bytes, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    int length = 0;
    char32_t code = 0;
    // The second byte's range for the leads whose forms would otherwise be
    // overlong, surrogates or beyond U+10FFFF (RFC 3629, section 4).
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        ++at;
        return std::nullopt;
    }
    // Comes before bytes[at + 1] is read. Only the lead is consumed, so a cut-short E2 82 gives
    // two failures, first for E2 and then for 82.
    if (at + length > bytes.size()) {
        ++at;
        return std::nullopt;
    }
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (second < low || second > high) {
        ++at;
        return std::nullopt;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(next)) {
            ++at;
            return std::nullopt;
        }
        // Six bits per continuation byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    at += length;
    return code;
}

bool IsUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (!NextCodePoint(bytes, at)) return false;
    }
    return true;
}

QString TextOfBytes(std::string_view bytes) {
    QString text;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        if (const auto code = NextCodePoint(bytes, at)) {
            // Appended by hand: QString::fromUcs4 would skip a U+FEFF.
            if (QChar::requiresSurrogates(*code)) {
                text += QChar(QChar::highSurrogate(*code));
                text += QChar(QChar::lowSurrogate(*code));
            } else {
                text += QChar(static_cast<char16_t>(*code));
            }
        } else {
            text += QChar(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(bytes[start])));
        }
    }
    return text;
}

std::string BytesOfText(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A pair must be taken whole and first: the low half of U+10080 is U+DC80, which alone
        // would be read as an escaped byte.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += QStringView(text).mid(i, 2).toUtf8().toStdString();
            ++i;
        } else if (c.unicode() >= kByteEscape + 0x80 && c.unicode() <= kByteEscape + 0xFF) {
            bytes += static_cast<char>(c.unicode() - kByteEscape);
        } else {
            bytes += QStringView(&c, 1).toUtf8().toStdString();
        }
    }
    return bytes;
}

}  // namespace lagwell
