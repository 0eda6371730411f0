/*
 * Checks the conversions between UTF-16 and UTF-8 in both directions, first with tables of edge
 * cases and then with random text. StrUtf8Bytes gives the buffer size that StrToUtf8 needs,
 * terminator included, and StrFromUtf8 turns the bytes back into UTF-16. Well-formed text is
 * compared with two small encoders built from the same code points, so an error shared by both
 * directions cannot cancel out. Arbitrary units, unpaired surrogates among them, are checked by
 * the round trip alone.
 */
#include "base/rtl/str/str.h"

#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <string>

namespace {

TEST(StrUtf8, EncodeTable) {
    struct Case {
        const char16_t* src;
        // Room in bytes, including the terminator.
        unsigned dstBytes;
        const char* expect;
    };
    const Case cases[] = {
        {u"\u00E9", 3, "\xC3\xA9"},  // two bytes and the terminator
        {u"\u00E9", 2, ""},          // the character does not fit: only the terminator
        {u"a\u00E9", 3, "a"},
        {u"abc", 3, "ab"},
        {u"\u007F\u0080\u07FF\u0800\uFFFF", 32, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\u4E2D", 4, "\xE4\xB8\xAD"},
        {u"\u4E2D", 3, ""},
        {u"\U0001F600", 5, "\xF0\x9F\x98\x80"},  // a surrogate pair as one four-byte sequence
        {u"\U0001F600", 4, ""},
        {u"\xD800x", 8, "\xED\xA0\x80x"},  // a lone half is encoded on its own
        {u"\xDC00\xD800", 8, "\xED\xB0\x80\xED\xA0\x80"},
        {u"", 1, ""},
    };
    for (const Case& c : cases) {
        // Larger than the biggest dstBytes in the table, 32, so the check at dst[dstBytes] stays
        // inside the array.
        char dst[40];
        std::memset(dst, '#', sizeof(dst));
        unsigned n = StrToUtf8(dst, c.src, c.dstBytes);
        EXPECT_STREQ(dst, c.expect);
        EXPECT_EQ(n, strlen(c.expect));
        EXPECT_EQ(dst[c.dstBytes], '#') << "wrote past dstBytes";
    }
    char untouched = '#';
    // A size of 0 leaves no room even for the terminator, so nothing may be written.
    EXPECT_EQ(StrToUtf8(&untouched, u"a", 0), 0u);
    EXPECT_EQ(untouched, '#');
}

TEST(StrUtf8, BytesNeeded) {
    EXPECT_EQ(StrUtf8Bytes(u""), 1u);
    EXPECT_EQ(StrUtf8Bytes(u"abc", 0), 1u);
    // 1 + 2 + 3 bytes and the terminator make 7. The optional second argument limits the source
    // units read, so a limit of 2 gives 1 + 2 + 1 = 4.
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u4E2D"), 7u);
    EXPECT_EQ(StrUtf8Bytes(u"a\u00E9\u4E2D", 2), 4u);
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600"), 5u);
    EXPECT_EQ(StrUtf8Bytes(u"\U0001F600", 1), 4u);  // the limit splits the pair: a lone half
}

TEST(StrUtf8, DecodeTable) {
    struct Case {
        const char* src;
        // Room in char16_t units, including the terminator; a surrogate pair therefore needs 3.
        unsigned dstChars;
        std::u16string expect;
    };
    // Some literals are split because a hex escape would swallow a following letter such as 'b' as
    // another digit. In the bad-follower case C3 leaves the bits 3, 'A' is consumed without
    // shifting or adding to them, and U+0003 comes out before 'b'. The overlong C0 AF gives 0 << 6
    // | 2F, which is '/'.
    const Case cases[] = {
        {"caf\xC3\xA9", 16, u"caf\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", 16, u"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80!", 16, u"\U0001F600!"},
        {"\xF0\x9F\x98\x80", 2, u""},  // a pair that does not fit is not split
        {"abcdef", 4, u"abc"},
        {"a\x80\xBF" "b", 16, u"ab"},          // stray continuation bytes are skipped
        {"a\xF8\xFF" "b", 16, u"ab"},          // so are invalid leads
        {"\xC3" "A" "b", 16, std::u16string(1, u'\x03') + u"b"},  // a bad follower adds no bits
        {"\xC0\xAF", 16, u"/"},                // overlong forms decode as the rules say
        {"ok\xC3", 16, u"ok"},                 // cut by the terminator: dropped
        {"ok\xE4\xB8", 16, u"ok"},
        {"ok\xF0\x9F\x98", 16, u"ok"},
        {"\xF7\xBF\xBF\xBF", 16, u"\uFFFD"},  // above U+10FFFF
        {"\xED\xA0\x80", 16, u"\xD800"},
        {"", 16, u""},
    };
    for (const Case& c : cases) {
        char16_t dst[20];
        std::fill(std::begin(dst), std::end(dst), u'#');
        unsigned n = StrFromUtf8(dst, c.src, c.dstChars);
        // Builds the string from the returned count, so a wrong count fails even when the stored
        // text is right.
        EXPECT_EQ(std::u16string(dst, n), c.expect) << c.src;
        EXPECT_EQ(dst[n], 0);
        EXPECT_EQ(dst[c.dstChars], u'#');
    }
}

// An independent model of UTF-8 over code points, for well-formed text.
std::string ModelUtf8(const std::u32string& cps) {
    std::string out;
    for (char32_t cp : cps) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // U+00E9 gives C0 | 3 and 80 | 29, that is C3 A9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+4E2D splits into 4, 38 and 2D (hex), giving E4 B8 AD.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string ModelUtf16(const std::u32string& cps) {
    std::u16string out;
    for (char32_t cp : cps) {
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TEST(StrUtf8, WellFormedTextRoundTripsAgainstTheModel) {
    // A fixed seed repeats the same sequence, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        std::u32string cps(rng() % 30, U' ');
        for (char32_t& cp : cps) {
            // Picks the encoded length first, one to four bytes, so each is equally likely. Zero
            // is left out because it would end the source string early.
            switch (rng() % 4) {
            case 0: cp = 1 + rng() % 0x7F; break;
            case 1: cp = 0x80 + rng() % 0x780; break;
            // Surrogates are not code points of well-formed text, so D800..DFFF is moved down to
            // C800..CFFF, which still takes three bytes.
            case 2: cp = 0x800 + rng() % 0xF800; if (cp >= 0xD800 && cp < 0xE000) cp -= 0x1000; break;
            default: cp = 0x10000 + rng() % 0x100000; break;
            }
        }
        std::u16string wide = ModelUtf16(cps);
        std::string utf8 = ModelUtf8(cps);
        ASSERT_EQ(StrUtf8Bytes(wide.c_str()), utf8.size() + 1);
        // The buffer has exactly the size needed: one byte less and the last character would be
        // dropped. The terminator written at the end is popped before comparing.
        std::string encoded(utf8.size() + 1, '#');
        ASSERT_EQ(StrToUtf8(encoded.data(), wide.c_str(), encoded.size()), utf8.size());
        encoded.pop_back();
        ASSERT_EQ(encoded, utf8);
        std::u16string decoded(wide.size() + 1, u'#');
        ASSERT_EQ(StrFromUtf8(decoded.data(), utf8.c_str(), decoded.size()), wide.size());
        decoded.pop_back();
        ASSERT_EQ(decoded, wide);
    }
}

// Any UTF-16, lone halves included, survives the way there and back.
TEST(StrUtf8, AnyUnitsRoundTrip) {
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        std::u16string wide(rng() % 20, u' ');
        // Three units in four come from D700..DFFF, mostly surrogates, so pairs, lone halves and
        // reversed halves are frequent. The rest span 1..FFFF; zero never occurs.
        for (char16_t& ch : wide)
            ch = static_cast<char16_t>(rng() % 4 ? 0xD700 + rng() % 0x900 : 1 + rng() % 0xFFFF);
        // Sized by StrUtf8Bytes itself, so a count that is too small for the text cuts the
        // encoding and breaks the round trip.
        std::string utf8(StrUtf8Bytes(wide.c_str()), '#');
        StrToUtf8(utf8.data(), wide.c_str(), utf8.size());
        std::u16string back(wide.size() + 1, u'#');
        unsigned n = StrFromUtf8(back.data(), utf8.c_str(), back.size());
        // Only the reported units are compared, which leaves out the terminator and makes a short
        // result fail.
        ASSERT_EQ(back.substr(0, n), wide);
    }
}

}  // namespace
