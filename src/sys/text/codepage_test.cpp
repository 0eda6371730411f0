#include "sys/text/codepage.h"

#include "testing/zv_test.h"

#include <string>

namespace {

std::u16string Convert(uint32_t codePage, const std::string& bytes) {
    const size_t units = SysMultiByteToWideChar(codePage, bytes.data(), bytes.size(), nullptr, 0);
    std::u16string out(units, u'\0');
    if (units) {
        EXPECT_EQ(SysMultiByteToWideChar(codePage, bytes.data(), bytes.size(), out.data(), units), units);
    }
    return out;
}

TEST(CodePage, LeadBytesOfTheDoubleBytePages) {
    struct Case {
        uint32_t page;
        uint8_t byte;
        bool lead;
    } cases[] = {
        {936, 0x80, false}, {936, 0x81, true},  {936, 0xFE, true},  {936, 0xFF, false}, {936, 0x41, false},
        {950, 0xA4, true},  {949, 0xB0, true},  {932, 0x81, true},  {932, 0x9F, true},  {932, 0xA1, false},
        {932, 0xDF, false}, {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false}, {1252, 0x81, false},
        {12345, 0x81, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysIsDbcsLeadByteEx(c.page, c.byte), c.lead) << c.page << " " << int(c.byte);
}

TEST(CodePage, TextOfThePagesBecomesUtf16) {
    EXPECT_EQ(Convert(936, "ab\xC4\xE3"), u"ab\u4F60");        // "ab" and a two-byte character
    EXPECT_EQ(Convert(950, "\xA7\x41"), u"\u4F60");
    EXPECT_EQ(Convert(932, "\x82\xA0\xB1"), u"\u3042\uFF71");   // hiragana, half-width katakana
    EXPECT_EQ(Convert(949, "\xB0\xA1"), u"\uAC00");
    EXPECT_EQ(Convert(1252, "\x80\xE9"), u"\u20AC\u00E9");
}

TEST(CodePage, BrokenTextCostsOneReplacementPerPiece) {
    // A lead byte cut off at the end, and a pair the page does not have.
    EXPECT_EQ(Convert(936, "a\xC4"), u"a\uFFFD");
    EXPECT_EQ(Convert(950, "\xA1\x20z"), u"\uFFFDz");
    EXPECT_EQ(SysMultiByteToWideChar(4242, "a", 1, nullptr, 0), 0u);
    char16_t small[1];
    EXPECT_EQ(SysMultiByteToWideChar(936, "ab", 2, small, 1), 0u);
    EXPECT_EQ(SysMultiByteToWideChar(936, "", 0, nullptr, 0), 0u);
}

}  // namespace
