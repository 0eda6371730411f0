/*
 * Checks lead byte detection and both conversions against known byte sequences, then round trips
 * through the double-byte pages. Two helpers make the usual pair of calls, one to measure and one
 * to fill, and so also check that both report the same size. Failures that the helpers would hide
 * behind an empty string are tested on the functions directly.
 */
#include "sys/text/codepage.h"

#include "testing/zv_test.h"

#include <string>

namespace {

// An empty result can mean empty text or a failed conversion, as both measure 0.
std::u16string Convert(uint32_t codePage, const std::string& bytes) {
    const size_t units = SysMultiByteToWideChar(codePage, bytes.data(), bytes.size(), nullptr, 0);
    std::u16string out(units, u'\0');
    if (units) {
        EXPECT_EQ(SysMultiByteToWideChar(codePage, bytes.data(), bytes.size(), out.data(), units), units);
    }
    return out;
}

// The cases sit on the edges of the ranges: for 936 just outside and inside 0x81..0xFE, for 932
// also both ends of the gap 0xA0..0xDF's half-width part. Page 12345 is not in the table.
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
    // 0xA1 leads, so it takes the 0x20 with it: one U+FFFD stands for both bytes, and "z"
    // survives.
    EXPECT_EQ(Convert(950, "\xA1\x20z"), u"\uFFFDz");
    EXPECT_EQ(SysMultiByteToWideChar(4242, "a", 1, nullptr, 0), 0u);
    char16_t small[1];
    // Two units are needed and one is offered, so the call answers 0 instead of cutting the text.
    EXPECT_EQ(SysMultiByteToWideChar(936, "ab", 2, small, 1), 0u);
    EXPECT_EQ(SysMultiByteToWideChar(936, "", 0, nullptr, 0), 0u);
}

std::string Narrow(uint32_t codePage, const std::u16string& text) {
    const size_t bytes = SysWideCharToMultiByte(codePage, text.data(), text.size(), nullptr, 0);
    std::string out(bytes, '\0');
    if (bytes) {
        EXPECT_EQ(SysWideCharToMultiByte(codePage, text.data(), text.size(), out.data(), bytes), bytes);
    }
    return out;
}

TEST(CodePage, Utf16BecomesTextOfThePages) {
    EXPECT_EQ(Narrow(936, u"ab\u4F60"), "ab\xC4\xE3");
    EXPECT_EQ(Narrow(950, u"\u4F60"), "\xA7\x41");
    EXPECT_EQ(Narrow(932, u"\u3042\uFF71"), "\x82\xA0\xB1");
    EXPECT_EQ(Narrow(1252, u"\u20AC\u00E9"), "\x80\xE9");
    // What the page lacks, and broken surrogates, become '?'.
    EXPECT_EQ(Narrow(1252, u"a\u4F60\U0001F600" + std::u16string(1, char16_t(0xD800)) + u"b"), "a???b");
    char small[2];
    // Takes three bytes in 936, C4 E3 61, one more than the buffer holds.
    const std::u16string text = u"\u4F60a";
    EXPECT_EQ(SysWideCharToMultiByte(936, text.data(), text.size(), small, sizeof small), 0u);
    EXPECT_EQ(SysWideCharToMultiByte(7, text.data(), text.size(), nullptr, 0), 0u);
    // Round trip through each double-byte page.
    for (uint32_t page : {932u, 936u, 949u, 950u}) {
        // Two double-byte characters come before a single-byte one, so losing step between lead
        // and trail bytes would spoil the end.
        const std::u16string sample = page == 949 ? u"\uAC00\uD7A3x" : page == 932 ? u"\u65E5\u672C1" : u"\u4E2D\u6587z";
        EXPECT_EQ(Convert(page, Narrow(page, sample)), sample) << page;
    }
}

}  // namespace
