#include "cli/terminal_text.h"

#include <locale.h>
#include <wchar.h>

namespace lagwell {

namespace {

constexpr int kUnitsPerColumn = 8;
const QString kCutMark = QStringLiteral("...");

bool IsBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString Hex(char32_t c, int digits) { return QString::number(c, 16).rightJustified(digits, u'0'); }

// The escape a character is written as; empty when it is written itself.
QString Escape(char32_t c) {
    switch (c) {
        case u'\t':
            return QStringLiteral("\\t");
        case u'\n':
            return QStringLiteral("\\n");
        case u'\r':
            return QStringLiteral("\\r");
        default:
            break;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return QStringLiteral("\\x") + Hex(c, 2);
    if (c == 0x2028 || c == 0x2029 || IsBidiControl(c) || (c >= 0xD800 && c <= 0xDFFF)) {
        return QStringLiteral("\\u") + Hex(c, 4);
    }
    return {};
}

// Made once, never freed: the locale only wcwidth reads, in the calling
// thread, so the program's own locale is left alone.
locale_t Utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

int Columns(char32_t c) {
    const locale_t utf8 = Utf8Locale();
    if (utf8 == locale_t{}) return 1;
    const locale_t previous = uselocale(utf8);
    const int columns = wcwidth(static_cast<wchar_t>(c));
    uselocale(previous);
    // Unassigned code points: the terminal shows some glyph.
    return columns < 0 ? 1 : columns;
}

bool Fits(qsizetype units, int width, int maxWidth) {
    return width <= maxWidth && units <= qsizetype{kUnitsPerColumn} * maxWidth;
}

}  // namespace

TerminalCell ToTerminalCell(QStringView text, int maxWidth) {
    const int keptWidth = maxWidth - static_cast<int>(kCutMark.size());
    TerminalCell cell;
    // Where a cut text ends: after the last character that leaves the cell
    // within keptWidth.
    qsizetype keptUnits = 0;
    int keptColumns = 0;
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        QString piece = Escape(c);
        int columns = static_cast<int>(piece.size());
        if (piece.isEmpty()) {
            piece = text.mid(i, units).toString();
            columns = Columns(c);
        }
        i += units;
        if (!Fits(cell.text.size() + piece.size(), cell.width + columns, maxWidth)) {
            cell.text.truncate(keptUnits);
            cell.text += kCutMark;
            cell.width = keptColumns + static_cast<int>(kCutMark.size());
            return cell;
        }
        cell.text += piece;
        cell.width += columns;
        if (Fits(cell.text.size(), cell.width, keptWidth)) {
            keptUnits = cell.text.size();
            keptColumns = cell.width;
        }
    }
    return cell;
}

}  // namespace lagwell
