// Bytes as text and back: valid UTF-8 decoded as the standard says, every
// other byte kept, so that any file name survives the command-line parser.
#include "cli/byte_text.h"

#include <gtest/gtest.h>

namespace lagwell {

namespace {

using lagwell::BytesOfText;
using lagwell::IsUtf8;
using lagwell::TextOfBytes;

TEST(ByteText, Utf8AsRfc3629DefinesIt) {
    const struct {
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain ascii \x01\x7f", true},
        {"\xc2\x80 \xdf\xbf", true},                  // two bytes, lowest and highest
        {"\xe0\xa0\x80 \xef\xbf\xbf", true},          // three
        {"\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", true},  // four, up to U+10FFFF
        {"\xc0\x80", false},                          // overlong NUL
        {"\xc1\xbf", false},                          // overlong
        {"\xe0\x9f\xbf", false},                      // overlong three
        {"\xf0\x8f\xbf\xbf", false},                  // overlong four
        {"\xed\xa0\x80", false},                      // a surrogate, U+D800
        {"\xf4\x90\x80\x80", false},                  // beyond U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\x80", false},      // a lone continuation
        {"\xe2\x82", false},  // cut short
        {"\xe2\x82x", false},
        {"\xff", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(ByteText, AnyBytesComeBackAsGiven) {
    const std::string cases[] = {
        "",
        "run.jsonl",
        "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "\xff\xfe\x80",
        "a\xc3",
        "\xed\xa0\x80\xed\xb0\x80",  // a surrogate pair, each half encoded alone
        "\xf0\x90\x82\x80",          // U+10080: its low surrogate is U+DC80
        "\xc0\x80\xf4\x90\x80\x80",
        std::string("nul\0inside", 10),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(BytesOfText(TextOfBytes(bytes)), bytes) << testing::PrintToString(bytes);
    }
    // Valid UTF-8 is plain text; each other byte is one character of its own.
    EXPECT_EQ(TextOfBytes("r\xc3\xa9sum\xc3\xa9"), QString::fromUtf8("résumé"));
    EXPECT_EQ(TextOfBytes("a\xff\xc3").size(), 3);
    EXPECT_NE(TextOfBytes("\xff"), TextOfBytes("\xfe"));
}

}  // namespace

}  // namespace lagwell
