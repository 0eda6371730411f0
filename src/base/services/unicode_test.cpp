/*
 * Tests the character classes mostly at the edges of their ranges, where a wrong bound or
 * comparison would show. Each table pairs characters with the expected answer, and the failure
 * message prints the character in hex.
 */
#include "base/services/unicode.h"

#include "testing/zv_test.h"

namespace {

// The ranges count whole: U+00D7, the multiplication sign, lies between U+00C0 and U+017F and so
// passes as a letter. The second list holds neighbours just outside the ranges, such as '@' before
// 'A' and '[' after 'Z'.
TEST(Unicode, LetterTest) {
    const char16_t letters[] = {u'A', u'z', 0x00C0, 0x017F, 0x0391, 0x045F, 0x3131, 0x318E, 0xAC00, 0xD7A3,
                                0x3105, 0x3129, 0x3041, 0x3094, 0x30A1, 0x30FE, 0x4E00, 0x9FA5, 0xF900,
                                0xFA6A, 0xFF21, 0xFF3A, 0xFF41, 0xFF5A, 0x00D7};
    for (char16_t ch : letters)
        EXPECT_EQ(UnicodeIsLetter(ch), 1) << std::hex << (unsigned)ch;
    const char16_t others[] = {u'0', u'@', u'[', u'`', u'{', 0x00BF, 0x0180, 0x0390, 0x0460, 0x3040,
                               0x30FF, 0x4DFF, 0x9FA6, 0xFF20, 0xFF3B, 0xFF5B, 0xD800, 0};
    for (char16_t ch : others)
        EXPECT_EQ(UnicodeIsLetter(ch), 0) << std::hex << (unsigned)ch;
}

TEST(Unicode, AsciiCase) {
    EXPECT_EQ(UnicodeToLowerAscii(u'A'), u'a');
    EXPECT_EQ(UnicodeToLowerAscii(u'a'), u'a');
    EXPECT_EQ(UnicodeToLowerAscii(0x00C0), 0x00C0);
    EXPECT_EQ(UnicodeToUpperAscii(u'z'), u'Z');
    EXPECT_EQ(UnicodeToUpperAscii(u'{'), u'{');
    EXPECT_EQ(UnicodeToUpperAscii(0x00E0), 0x00E0);
}

// Characters in the gaps between blocks give -1, for instance U+007F and U+00A0 between blocks 1
// and 2.
TEST(Unicode, BlocksAtTheirEdges) {
    struct Case {
        char16_t ch;
        int block;
    };
    const Case cases[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x00A0, -1}, {0x00A1, 2},
        {0x017F, 2},  {0x0180, -1}, {0x0391, 3},  {0x045F, 3},  {0x2010, 4},  {0x20B5, 4},  {0x20B6, -1},
        {0x2100, 5},  {0x266A, 5},  {0x3000, 6},  {0x301F, 6},  {0x3041, 7},  {0x3094, 7},  {0x30A1, 8},
        {0x30FE, 8},  {0x3105, 9},  {0x3129, 9},  {0x3131, 10}, {0x318E, 10}, {0x4E00, 11}, {0x9FA5, 11},
        {0xAC00, 12}, {0xD7A3, 12}, {0xF900, 13}, {0xFA6A, 13}, {0xFF01, 14}, {0xFF64, 14}, {0xFF65, 15},
        {0xFF9F, 15}, {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1}, {0xD800, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnicodeGetBlock(c.ch), c.block) << std::hex << (unsigned)c.ch;
}

TEST(Unicode, CjkTable) {
    const uint8_t first[] = {85, 85, 128, 85, 128, 128, 128, 85};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(UnicodeCjkInfo(static_cast<char16_t>(0x4E00 + i)), first[i]);
    // Both kinds of entry pass: 85 is 0x55 and keeps 0x40 under the mask, 128 keeps 0x80. The
    // counter is wider than a character, and the cast narrows it for the call.
    for (unsigned ch = 0x4E00; ch <= 0x9FA5; ++ch)
        ASSERT_TRUE(UnicodeCjkInfo(static_cast<char16_t>(ch)) & 0xC0) << std::hex << ch;
    EXPECT_EQ(UnicodeCjkInfo(0x4DFF), 0);
    EXPECT_EQ(UnicodeCjkInfo(0x9FA6), 0);
    EXPECT_EQ(UnicodeCjkInfo(u'A'), 0);
}

}  // namespace
