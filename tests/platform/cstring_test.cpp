/*
 * Checks a wide string class in the Windows manner, its formatting, trimming, construction and
 * loading from resources, and its conversion to and from UTF-8. Formatting results are built by a
 * small helper and compared with literal text in a table, while the trimming and invalid-byte
 * tests walk pairs of input and expected output. The tests don't depend on each other or on their
 * order; the one thing left behind is a string registered under an identifier that the loading
 * test picks for itself.
 */
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/resources.h"

namespace {

// Arguments are taken by value, so string literals decay to the pointers that %s expects.
template <typename... Args>
CString Formatted(const wchar_t* format, Args... args) {
    CString text;
    text.Format(format, args...);
    return text;
}

// The result is already computed when the table is built; the loop only compares, and the first
// field names the case in a failure.
struct FormatCase {
    const char* what;
    CString actual;
    std::wstring expected;
};

// %s takes wide text here, as in Windows' wide functions, whereas standard wprintf reads it as
// narrow. In "%%s %s" the doubled percent makes the first s plain text, so the single argument
// goes to the second: "%s x".
TEST(CStringFormat, WindowsFormatTextsGiveWindowsOutput) {
    const FormatCase cases[] = {
        {"%s is wide", Formatted(L"%s", L"wide \u00fc\u65e5"), L"wide \u00fc\u65e5"},
        {"%ls stays wide", Formatted(L"%ls", L"abc"), L"abc"},
        {"%d", Formatted(L"%d", -42), L"-42"},
        {"%u of the largest", Formatted(L"%u", 4294967295u), L"4294967295"},
        {"%lld", Formatted(L"%lld", 1234567890123LL), L"1234567890123"},
        {"%05d", Formatted(L"%05d", 42), L"00042"},
        {"%%", Formatted(L"100%%"), L"100%"},
        {"%% before s", Formatted(L"%%s %s", L"x"), L"%s x"},
        {"%5s pads", Formatted(L"[%5s]", L"ab"), L"[   ab]"},
        {"%-5s pads right", Formatted(L"[%-5s]", L"ab"), L"[ab   ]"},
        {"%.2s cuts", Formatted(L"%.2s", L"abcdef"), L"ab"},
        {"%*s takes the width", Formatted(L"%*s", 4, L"x"), L"   x"},
        {"%c is wide", Formatted(L"%c", L'\u00e9'), L"\u00e9"},
        {"positional", Formatted(L"%2$s %1$s", L"world", L"hello"), L"hello world"},
        {"mixed", Formatted(L"%s:%d (%s)", L"127.0.0.1", 5000, L"client"), L"127.0.0.1:5000 (client)"},
        {"report", Formatted(L"Drop %d packets per 1000 packets\r\nDelay %d ms\r\n", 25, 100),
         L"Drop 25 packets per 1000 packets\r\nDelay 100 ms\r\n"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(c.actual.str(), c.expected) << c.what;
    }
}

TEST(CStringFormat, OutputOfAnyLength) {
    // Length may come from an argument (5000 characters) or from the format itself (3000 below);
    // neither may be cut to a fixed buffer.
    const std::wstring longArgument(5000, L'x');
    EXPECT_EQ(Formatted(L"%s|%d", longArgument.c_str(), 7).str(), longArgument + L"|7");

    const std::wstring longFormat(3000, L'f');
    EXPECT_EQ(Formatted((longFormat + L"%d").c_str(), 1).str(), longFormat + L"1");
}

TEST(CStringFormat, ItsOwnTextAsArgument) {
    CString text(L"abc");
    // Both arguments point into the string being written, so the result has to be complete before
    // the old text is replaced.
    text.Format(L"%s!%s", text.GetString(), text.GetString());
    EXPECT_EQ(text.str(), L"abc!abc");
}

TEST(CStringTrim, RemovesWhiteSpaceAtBothEndsOnly) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"  a b \t\r\n", L"a b"}, {L"ab", L"ab"}, {L"", L""}, {L" \t\r\n\v\f", L""}, {L"\ta\tb\t", L"a\tb"},
    };
    for (const auto& [input, expected] : cases) {
        CString text(input);
        EXPECT_EQ(text.Trim().str(), std::wstring(expected)) << ToUtf8(CString(input));
    }
}

// Null counts as empty text, even with a length of 5 beside it, and assigning null clears what was
// there.
TEST(CStringConstruct, NullAndLengths) {
    EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(CString(L"abcdef", 3).str(), L"abc");
    EXPECT_TRUE(CString(L"abc", 0).IsEmpty());
    EXPECT_TRUE(CString(nullptr, 5).IsEmpty());
    CString text(L"x");
    text = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CStringLoadString, MissingGivesFalseAndEmpty) {
    constexpr UINT kRegistered = 61001;
    constexpr UINT kMissing = 61002;
    RegisterStringResource(kRegistered, L"Relay stopped");

    // Filled beforehand to show that a failed load empties the string and doesn't leave the old
    // text.
    CString text(L"previous");
    EXPECT_EQ(text.LoadString(kMissing), FALSE);
    EXPECT_TRUE(text.IsEmpty());

    EXPECT_EQ(text.LoadString(kRegistered), TRUE);
    EXPECT_EQ(text.str(), L"Relay stopped");
}

TEST(Utf8, RoundTripOfEveryPlane) {
    const CString text(L"ASCII \u00fc\u00df \u65e5\u672c \U0001F600 end");
    EXPECT_EQ(FromUtf8(ToUtf8(text)).str(), text.str());
    // Exact bytes are checked as well, since two wrong conversions could cancel out in the round
    // trip.
    EXPECT_EQ(ToUtf8(CString(L"\u00e9\U0001F600")), "\xC3\xA9\xF0\x9F\x98\x80");
}

// A sequence cut short gives one replacement for the bytes that began it validly: E2 82 before x
// becomes one. Bytes that can't begin or continue a valid sequence give one each, so C0 AF becomes
// two and ED A0 80 three.
TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"plain", L"plain"},
        {"\xFF", L"\uFFFD"},
        {"a\xC3", L"a\uFFFD"},                              // cut short at the end
        {"\xE2\x82x", L"\uFFFDx"},                          // cut short inside
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\x80z", L"\uFFFDz"},                              // stray continuation byte
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(FromUtf8(input).str(), expected) << input;
    }
}

TEST(Utf8, UnpairedSurrogateBecomesReplacementCharacter) {
    const wchar_t text[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    // The literal is split because b is a hex digit and would be read as part of the \xBD escape.
    EXPECT_EQ(ToUtf8(CString(text)),
              "a\xEF\xBF\xBD"
              "b");
}

}  // namespace
