/*
 * Tests the array forms of formatting and tokenizing: text appended over several calls, growth
 * past the first room, the assertions on the array's state, and tokens of 500 characters and more.
 * Counts are checked along with content, because the terminator is part of the count.
 */
#include "base/rtl/str/strarray.h"

#include "base/rtl/str/str.h"
#include "testing/zv_test.h"

#include <string>

namespace {

TEST(StrArray, PrintfAppendsAndGrows) {
    TArray<char16_t> text;
    StrPrintfArray(&text, u"%s=%u", u"port", 6112u);
    EXPECT_EQ(std::u16string(text.Ptr()), u"port=6112");
    EXPECT_EQ(text.Count(), 10u);  // the terminator is the last element
    // The new text takes the place of the old terminator: 9 characters, 6 more and one terminator
    // make 16.
    StrPrintfArray(&text, u", %S", "next");
    EXPECT_EQ(std::u16string(text.Ptr()), u"port=6112, next");
    EXPECT_EQ(text.Count(), 16u);

    // A text longer than the first rooms: 128, 256, ... until it fits.
    std::u16string longText(1000, u'x');
    StrPrintfArray(&text, u"%s", longText.c_str());
    EXPECT_EQ(std::u16string(text.Ptr()), u"port=6112, next" + longText);
    EXPECT_EQ(text.Count(), 15u + 1000u + 1u);

    TArray<char> narrow;
    StrPrintfArray(&narrow, "%d%%", 50);
    // An empty format adds nothing, and the count stays at three characters plus the terminator.
    StrPrintfArray(&narrow, "");
    EXPECT_STREQ(narrow.Ptr(), "50%");
    EXPECT_EQ(narrow.Count(), 4u);
}

TEST(StrArray, PrintfNeedsATerminatedString) {
    TArray<char> narrow;
    narrow.Add('x');
    EXPECT_ASSERT(StrPrintfArray(&narrow, "y"), "!*dest->Top()");
}

TEST(StrArray, TokenizeWithoutLimit) {
    std::u16string line = u"short \"" + std::u16string(500, u'q') + u" q\" end";
    const char16_t* cursor = line.c_str();
    TArray<char16_t> token;
    ASSERT_EQ(StrTokenizeArray(&cursor, &token, u" \t\""), 1);
    EXPECT_EQ(std::u16string(token.Ptr()), u"short");
    // StrTokenizeArray demands an empty array, so a reused one is emptied first; the call further
    // down that skips this step asserts.
    token.SetCount(0);
    ASSERT_EQ(StrTokenizeArray(&cursor, &token, u" \t\""), 1);
    EXPECT_EQ(std::u16string(token.Ptr()), std::u16string(500, u'q') + u" q");
    EXPECT_ASSERT(StrTokenizeArray(&cursor, &token, u" "), "!destArray->Count()");
    token.SetCount(0);
    ASSERT_EQ(StrTokenizeArray(&cursor, &token, u" \t\""), 1);
    EXPECT_EQ(std::u16string(token.Ptr()), u"end");
    token.SetCount(0);
    EXPECT_EQ(StrTokenizeArray(&cursor, &token, u" \t\""), 0);
    EXPECT_EQ(token.Count(), 0u);
}

}  // namespace
