/*
 * Checks the strict conversions in both directions, the broken forms they must refuse, and how
 * many replacements the lossy ones write for the same kinds of break.
 */
#include "sys/text/utf.h"

#include "testing/zv_test.h"

namespace {

TEST(Utf, StrictRoundTripsEveryPlane) {
    // One character for each UTF-8 length from one to four bytes, with "z" last to show that the
    // pair before it was consumed exactly.
    const std::u16string text = u"a\u00e9\u4e2d\U0001F600z";
    std::string utf8;
    ASSERT_TRUE(SysUtf16ToUtf8(text.data(), text.size(), &utf8));
    EXPECT_EQ(utf8, "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z");
    std::u16string back;
    ASSERT_TRUE(SysUtf8ToUtf16(utf8.data(), utf8.size(), &back));
    EXPECT_EQ(back, text);
}

TEST(Utf, StrictRefusesBrokenInput) {
    const std::u16string lone[] = {u"\xd800", u"a\xdc00", std::u16string(u"\xd800" u"b")};
    for (const std::u16string& t : lone) {
        std::string out;
        EXPECT_FALSE(SysUtf16ToUtf8(t.data(), t.size(), &out));
    }
    const std::string bad[] = {
        "\xc0\xaf",           // overlong "/"
        "\xe0\x80\xaf",       // overlong, three bytes
        "\xed\xa0\x80",       // an encoded surrogate
        "\xf4\x90\x80\x80",   // beyond U+10FFFF
        "\xe4\xb8",           // cut short
        "\x80",               // a lone continuation byte
        "\xf8\x88\x80\x80\x80",
    };
    for (const std::string& t : bad) {
        std::u16string out;
        EXPECT_FALSE(SysUtf8ToUtf16(t.data(), t.size(), &out)) << t.size();
    }
    // The explicit length keeps the embedded NUL, which is valid text and must not end the
    // conversion.
    std::string nul("a\0b", 3);
    std::u16string out;
    EXPECT_TRUE(SysUtf8ToUtf16(nul.data(), nul.size(), &out));
    EXPECT_EQ(out.size(), 3u);
}

TEST(Utf, LossyGivesOneReplacementPerBreak) {
    // C0 AF and E4 B8 are one break each, while the two 80 bytes cannot lead and count separately.
    // The literal is split so that "b" and "c" are not read as hex digits.
    const std::string bad = "a\xc0\xaf" "b\xe4\xb8" "c\x80\x80" "d";
    EXPECT_EQ(SysUtf8ToUtf16Lossy(bad.data(), bad.size()), u"a\ufffdb\ufffdc\ufffd\ufffdd");
    const std::u16string lone = u"x\xd800y";
    EXPECT_EQ(SysUtf16ToUtf8Lossy(lone.data(), lone.size()), "x\xef\xbf\xbdy");
}

}  // namespace
