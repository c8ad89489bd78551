// A stored text as a table cell on a terminal: what would drive or break
// the terminal is escaped, wide characters count two columns, a long text
// is cut with a visible mark.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lagwell {

namespace {

using lagwell::ToTerminalCell;

TEST(TerminalText, CharactersThatDriveTheTerminalAreEscaped) {
    const struct {
        QString text;
        const char* shown;
    } cases[] = {
        {QStringLiteral("esc\x1b[31mred"), "esc\\x1b[31mred"},
        {QStringLiteral("a\r\nb\tc"), "a\\r\\nb\\tc"},
        {QStringLiteral("nul") + QChar(0) + u'!', "nul\\x00!"},
        {QStringLiteral("del\x7f"), "del\\x7f"},
        {QString(QChar(0x9B)) + QStringLiteral("2J"), "\\x9b2J"},  // C1 CSI
        {QString(QChar(0x202E)) + QStringLiteral("txt.exe"), "\\u202etxt.exe"},
        {QString(QChar(0x2066)) + u'a' + QChar(0x2069), "\\u2066a\\u2069"},
        {QStringLiteral("a") + QChar(0x2028) + u'b' + QChar(0x2029), "a\\u2028b\\u2029"},
        {QStringLiteral("lone") + QChar(0xD800), "lone\\ud800"},
        {QString(QChar(0xDC00)) + QChar(0xD800), "\\udc00\\ud800"},  // a pair the wrong way round
        {QStringLiteral("back\\slash \"q\" %25"), "back\\slash \"q\" %25"},
    };
    for (const auto& c : cases) {
        const lagwell::TerminalCell cell = ToTerminalCell(c.text, 40);
        EXPECT_EQ(cell.text.toStdString(), c.shown);
        EXPECT_EQ(cell.width, static_cast<int>(std::strlen(c.shown))) << c.shown;
    }
}

TEST(TerminalText, WidthIsTheColumnsATerminalGives) {
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {"lab 2", 5},       {"日本", 4}, {"ＡＢ", 4},  // fullwidth forms
        {"😀x", 3},                                     // outside the BMP
        {"e\u0301", 1},                                // a combining accent
        {"👍\U0001F3FD", 4},                            // emoji and skin tone: two wide characters to glibc
        {"café", 4},
    };
    for (const auto& c : cases) {
        const lagwell::TerminalCell cell = ToTerminalCell(QString::fromUtf8(c.text), 40);
        EXPECT_EQ(cell.text, QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(cell.width, c.width) << c.text;
    }
}

// Cut text keeps what fits in three columns less and ends in "...": never
// half an escape or half a wide character.
TEST(TerminalText, LongTextIsCutWithAMark) {
    const struct {
        QString text;
        const char* shown;
        int width;
    } cases[] = {
        {QString(10, u'x'), "xxxxxxxxxx", 10},
        {QString(11, u'x'), "xxxxxxx...", 10},
        {QString(1'000'000, u'x'), "xxxxxxx...", 10},
        {QString::fromUtf8("日日日日日日"), "日日日...", 9},
        {QStringLiteral("ab\x1b\x1b\x1b"), "ab\\x1b...", 9},
        {QString::fromUtf8("😀😀😀😀😀😀"), "😀😀😀...", 9},
    };
    for (const auto& c : cases) {
        const lagwell::TerminalCell cell = ToTerminalCell(c.text, 10);
        EXPECT_EQ(cell.text.toStdString(), c.shown);
        EXPECT_EQ(cell.width, c.width) << c.shown;
    }
}

// Characters that take no column still fill the terminal's line: a flood of
// them is cut too.
TEST(TerminalText, AFloodOfZeroWidthCharactersIsCut) {
    const QString text = u'a' + QString(100'000, QChar(0x0301));
    const lagwell::TerminalCell cell = ToTerminalCell(text, 10);
    EXPECT_TRUE(cell.text.startsWith(u'a'));
    EXPECT_TRUE(cell.text.endsWith(QStringLiteral("...")));
    EXPECT_LE(cell.text.size(), 80);
    EXPECT_EQ(cell.width, 4);
}

}  // namespace

}  // namespace lagwell
