/*
 * Exercises the narrow and wide string functions: lengths, copying, searching, case folding,
 * number parsing, block walking, hashing and tokenizing. Much of it runs tables of inputs against
 * literal results. The integer parsers are instead checked against the C library, with its 64-bit
 * results cut to 32 bits, and the hash against a second implementation written here. The tests
 * share no mutable state, so their order does not matter. Odd-looking expectations, such as signed
 * ordering of narrow bytes, are deliberate parts of the behaviour being pinned.
 */
#include "base/rtl/str/str.h"

#include "base/rtl/mem/mem.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using std::u16string;

TEST(StrBasics, LengthsAndBytes) {
    EXPECT_EQ(StrLen(""), 0u);
    EXPECT_EQ(StrLen("abc"), 3u);
    EXPECT_EQ(StrLen(u"abcd"), 4u);
    // The byte size includes the terminator: "abc" takes 3 + 1 bytes narrow and twice that wide,
    // and an empty wide string still takes 2.
    EXPECT_EQ(StrBytes("abc"), 4u);
    EXPECT_EQ(StrBytes(u"abc"), 8u);
    EXPECT_EQ(StrBytes(u""), 2u);
}

TEST(StrBasics, CopyCutsAndTerminates) {
    struct Case {
        const char16_t* src;
        unsigned dstChars;
        const char16_t* expect;
        unsigned copied;
    };
    // The expected count leaves out the terminator. With dstChars 5, "hello" loses its last letter
    // because one place goes to the terminator, so 4 are copied; with dstChars 1 only the
    // terminator fits.
    const Case cases[] = {
        {u"hello", 10, u"hello", 5}, {u"hello", 6, u"hello", 5}, {u"hello", 5, u"hell", 4},
        {u"hello", 1, u"", 0},       {u"", 4, u"", 0},
    };
    for (const Case& c : cases) {
        char16_t dst[16];
        // The fill makes a write past the limit visible, since dst[dstChars] must still be '#'
        // after the call. The largest dstChars in the table is 10, which keeps that check inside
        // the 16 elements.
        std::fill(std::begin(dst), std::end(dst), u'#');
        EXPECT_EQ(StrCopyLen(dst, c.src, c.dstChars), c.copied);
        EXPECT_EQ(u16string(dst), u16string(c.expect));
        EXPECT_EQ(dst[c.dstChars], u'#') << "wrote past dstChars";
    }
    // With no room at all, not even a terminator may be written.
    char16_t untouched = u'#';
    EXPECT_EQ(StrCopyLen(&untouched, u"x", 0), 0u);
    EXPECT_EQ(untouched, u'#');

    char narrow[4];
    StrCopy(narrow, "abcdef", sizeof(narrow));
    EXPECT_STREQ(narrow, "abc");
}

TEST(StrBasics, CatWithinCapacity) {
    char dst[8] = "abc";
    // The capacity is that of the whole buffer, not of its free part: 8 places take the 3
    // characters already there, 4 of the 7 appended ones and the terminator.
    StrCat(dst, "defghij", sizeof(dst));
    EXPECT_STREQ(dst, "abcdefg");

    char16_t wide[6] = u"ab";
    StrCat(wide, u"cd", 6);
    EXPECT_EQ(u16string(wide), u"abcd");

    // A destination with no terminator in range is cut to dstChars - 1.
    char full[4] = {'w', 'x', 'y', 'z'};
    StrCat(full, "q", 4);
    EXPECT_STREQ(full, "wxy");
}

TEST(StrBasics, ChrAndChrR) {
    const char16_t* s = u"a,b,c";
    EXPECT_EQ(StrChr(s, u',') - s, 1);
    // The third argument bounds the search: only s[0] is looked at, so the comma at index 1 is out
    // of reach.
    EXPECT_EQ(StrChr(s, u',', 1), nullptr);
    EXPECT_EQ(StrChr(s, u'\0') - s, 5);  // the terminator is found for 0
    EXPECT_EQ(StrChr(s, u'z'), nullptr);
    EXPECT_EQ(StrChrR(s, u',') - s, 3);
    EXPECT_EQ(StrChrR(u"", u'a'), nullptr);
    const char* n = "path/to/file";
    EXPECT_EQ(StrChrR(n, '/') - n, 7);
    EXPECT_EQ(StrChr(n, 'x'), nullptr);
}

TEST(StrBasics, CompareTable) {
    struct Case {
        const char* a;
        const char* b;
        unsigned chars;
        // Results are compared for equality, so the functions must return exactly -1, 0 or 1, not
        // just a value of the right sign.
        int cmp;
        int cmpI;
    };
    const Case cases[] = {
        {"abc", "abc", STR_UNBOUNDED, 0, 0},
        {"abX", "abY", 2, 0, 0},  // differ only in the third character
        {"abX", "abY", 3, -1, -1},
        {"abc", "ABC", STR_UNBOUNDED, 1, 0},
        {"ab", "abc", STR_UNBOUNDED, -1, -1},
        {"b", "a", STR_UNBOUNDED, 1, 1},
        {"\xE9", "a", STR_UNBOUNDED, -1, -1},  // signed bytes: 0xE9 ranks below 'a'
        {"[", "a", STR_UNBOUNDED, -1, -1},       // '[' lies between 'Z' and 'a'
        {"[", "A", STR_UNBOUNDED, 1, -1},        // folding A-Z moves it
        {"", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrCmp(c.a, c.b, c.chars), c.cmp) << c.a << " vs " << c.b;
        EXPECT_EQ(StrCmpI(c.a, c.b, c.chars), c.cmpI) << c.a << " vs " << c.b;
    }
    // Wide characters compare unsigned: U+00E9 ranks above 'a'.
    EXPECT_EQ(StrCmp(u"\u00E9", u"a"), 1);
    EXPECT_EQ(StrCmpI(u"Hello World", u"HELLO WORLD"), 0);
    EXPECT_EQ(StrCmpI(u"\u00C9", u"\u00E9"), -1);  // only A-Z fold
    EXPECT_EQ(StrCmp(u"abX", u"abY", 2), 0);
}

TEST(StrBasics, SearchTable) {
    struct Case {
        const char* s;
        const char* needle;
        int at;    // -1: not found
        int atI;
    };
    // An empty needle matches at index 0. For "aaab" and "aab", the match begun at index 0 fails
    // at its third character, and the search has to resume at index 1 rather than behind the
    // failed part.
    const Case cases[] = {
        {"hello world", "world", 6, 6}, {"hello world", "WORLD", -1, 6}, {"hello", "", 0, 0},
        {"", "a", -1, -1},              {"aaab", "aab", 1, 1},           {"abc", "abcd", -1, -1},
    };
    for (const Case& c : cases) {
        const char* found = StrStr(c.s, c.needle);
        EXPECT_EQ(found ? found - c.s : -1, c.at) << c.s << " / " << c.needle;
        const char* foundI = StrStrI(c.s, c.needle);
        EXPECT_EQ(foundI ? foundI - c.s : -1, c.atI) << c.s << " / " << c.needle;
    }
    const char16_t* w = u"Morning Star";
    EXPECT_EQ(StrStr(w, u"Star") - w, 8);
    EXPECT_EQ(StrStrI(w, u"STAR") - w, 8);
    EXPECT_EQ(StrStr(w, u""), w);
}

TEST(StrBasics, DupIsAHeapCopy) {
    char16_t* copy = StrDup(u"text");
    EXPECT_EQ(u16string(copy), u"text");
    // Four characters and the terminator take 5 units, or 10 bytes. The check is a lower bound, so
    // a heap that rounds block sizes up passes as well.
    EXPECT_GE(MemSize(copy), 10u);
    // The copy belongs to the caller, who returns it with MemFree; the copy of an empty string is
    // freed in the same way.
    MemFree(copy);
    char* narrow = StrDup("");
    EXPECT_STREQ(narrow, "");
    MemFree(narrow);
}

TEST(StrBasics, LowerAndCharToLower) {
    char16_t s[] = u"ABC\u00C9xyZ";
    // With a limit of 4 only the first three characters change and the final 'Z' survives; the
    // call without a limit then reaches it.
    StrLower(s, 4);  // at most chars - 1 characters
    EXPECT_EQ(u16string(s), u"abc\u00C9xyZ");
    StrLower(s);
    EXPECT_EQ(u16string(s), u"abc\u00C9xyz");  // only A-Z

    char16_t dst[5];
    // Five places hold four lowered letters and the terminator.
    StrCopyLower(dst, u"HeLLo World", 5);
    EXPECT_EQ(u16string(dst), u"hell");

    struct Case {
        char16_t in, out;
    };
    // StrCharToLower folds more than StrLower: besides A-Z it takes parts of Latin-1, where the
    // small letter lies 0x20 above the capital. The rows pin the edges: U+00C0 and U+00D6 fold,
    // U+00D7 and U+00D8 stay, U+00D9 and U+00DD fold, U+00DE stays.
    const Case cases[] = {
        {u'A', u'a'},           {u'Z', u'z'},           {u'a', u'a'},           {u'@', u'@'},
        {u'\u00C0', u'\u00E0'}, {u'\u00D6', u'\u00F6'}, {u'\u00D7', u'\u00D7'}, {u'\u00D8', u'\u00D8'},
        {u'\u00D9', u'\u00F9'}, {u'\u00DD', u'\u00FD'}, {u'\u00DE', u'\u00DE'}, {u'\u0100', u'\u0100'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrCharToLower(c.in), c.out) << std::hex << (unsigned)c.in;
    EXPECT_EQ(StrHexDigit(0), '0');
    EXPECT_EQ(StrHexDigit(10), 'A');
    // 0x1F gives the digit of its low four bits, 15.
    EXPECT_EQ(StrHexDigit(0x1F), 'F');
}

// The integer parsers follow strtol / strtoul with a 32-bit long; the
// standard functions (64-bit long here) are the model inside that range.
TEST(StrNumbers, IntegersMatchTheStandardRules) {
    // The texts sit at the edges of the rules: signs or prefixes with no digit after them, an
    // octal prefix before an invalid digit, and values on either side of the signed and unsigned
    // 32-bit limits.
    const char* texts[] = {"0",          "42",          "-42",         "+7",        "  \t12abc",   "0x1F",
                           "0X1f",       "0x",          "0xg",         "017",       "08",          "-0",
                           "",           "abc",         "-",           "2147483647", "2147483648", "-2147483648",
                           "-2147483649", "4294967295", "4294967296",  "-1",        "99999999999999999999",
                           "0x7fffffff", "0xFFFFFFFF", "1e5",         " +0x10 "};
    for (int radix : {0, 10, 16, 8, 2, 36}) {
        for (const char* text : texts) {
            char* modelEnd;
            // Cutting the 64-bit result to the 32-bit range gives what a 32-bit strtol returns on
            // overflow: "2147483648" in radix 10 becomes 2147483647.
            long model = std::strtol(text, &modelEnd, radix);
            if (model > INT32_MAX)
                model = INT32_MAX;
            if (model < INT32_MIN)
                model = INT32_MIN;
            const char* end;
            EXPECT_EQ(StrToInt(text, &end, radix), model) << text << " radix " << radix;
            // An overflowing number is still read to its last digit, so the end pointers agree
            // without any correction.
            EXPECT_EQ(end, modelEnd) << text << " radix " << radix;

            unsigned long umodel = std::strtoul(text, &modelEnd, radix);
            // strtoul with a 32-bit long: a magnitude past 32 bits saturates,
            // a minus sign negates in 32 bits.
            std::string digits = text;
            long long big = std::strtoll(text, nullptr, radix);
            unsigned long long ubig = std::strtoull(text, nullptr, radix);
            // A minus anywhere counts as the sign, which works because no text in the list has a
            // '-' behind its number.
            bool negative = digits.find('-') != std::string::npos;
            // strtoull has already negated a signed text in 64 bits, so negating again brings back
            // the magnitude: "-1" gives 2^64 - 1 and then 1.
            unsigned long long magnitude = negative ? 0ull - ubig : ubig;
            // Within 32 bits the low half of the model is the answer, so "-1" yields 0xFFFFFFFF
            // and "-2147483649" yields 0x7FFFFFFF in radix 10. The LLONG_MIN test covers a
            // negative text beyond 64 bits, where strtoull saturates and the negation above would
            // leave a magnitude of 1.
            uint32_t expect = magnitude > 0xFFFFFFFFull || (negative && big == LLONG_MIN)
                                  ? 0xFFFFFFFFu
                                  : static_cast<uint32_t>(umodel);
            EXPECT_EQ(StrToUnsigned(text, &end, radix), expect) << text << " radix " << radix;
            EXPECT_EQ(end, modelEnd) << text << " radix " << radix;
        }
    }
    const char16_t* wend;
    EXPECT_EQ(StrToUnsigned(u"6112", &wend, 0), 6112u);
    EXPECT_EQ(*wend, 0);
    // Radix 0 lets the prefix choose the base: 0x means 16 here, while "6112" above is read as
    // decimal.
    EXPECT_EQ(StrToInt(u"-0x10z", &wend, 0), -16);
    EXPECT_EQ(*wend, u'z');
    // The end pointer may be null when the stop position is not wanted.
    EXPECT_EQ(StrToInt(u"12", nullptr, 0), 12);
    EXPECT_EQ(StrToInt(u"12", &wend, 1), 0);  // a radix outside 2-36 converts nothing
}

TEST(StrNumbers, FloatsFollowWcstod) {
    struct Case {
        const char16_t* text;
        float value;
        // Units from the start of the text to the end pointer; 0 when nothing was converted.
        int used;
    };
    // Leading blanks count as used, so "  -2.25e2x" stops at index 9. An exponent mark without
    // digits is left unread, hence 1 for "1e"; "+.e1" has no digit before its exponent and
    // converts nothing; 1e39 is past the float range but is still read whole.
    const Case cases[] = {
        {u"1.5", 1.5f, 3},         {u"  -2.25e2x", -225.0f, 9}, {u"0x1p4", 16.0f, 5},  {u"abc", 0.0f, 0},
        {u".5", 0.5f, 2},          {u"1e", 1.0f, 1},            {u"+.e1", 0.0f, 0},    {u"3.", 3.0f, 2},
        {u"0.1", 0.1f, 3},         {u"1e39", INFINITY, 4},      {u"\u00e91", 0.0f, 0}, {u"7\u00e9", 7.0f, 1},
    };
    for (const Case& c : cases) {
        const char16_t* end;
        // The comparison is exact, so "0.1" must round to the same float as the literal 0.1f.
        EXPECT_EQ(StrToFloat(c.text, &end), c.value);
        EXPECT_EQ(end - c.text, c.used);
    }
    const char16_t* end;
    EXPECT_TRUE(std::isnan(StrToFloat(u"nan", &end)));
    EXPECT_EQ(end - u"nan", 0 + 3);
    // A long digit run is parsed whole.
    std::u16string longText(300, u'1');
    longText += u".5";
    // Three hundred digits exceed the float range, so both sides are infinite; the end at 302 is
    // what shows that the digits and the ".5" were consumed.
    EXPECT_EQ(StrToFloat(longText.c_str(), &end), std::strtof(std::string(300, '1').append(".5").c_str(), nullptr));
    EXPECT_EQ(end - longText.c_str(), 302);
}

TEST(StrBasics, BlockNext) {
    const char block[] = "one\0two\0thr";  // the last string has no terminator in range
    const char* cursor = block;
    // The literal's own terminator sits at block[11], behind 3 + 1 + 3 + 1 + 3 characters, so this
    // end hides it.
    const char* end = block + 11;
    EXPECT_STREQ(StrBlockNext(&cursor, end), "one");
    EXPECT_STREQ(StrBlockNext(&cursor, end), "two");
    // A string without a terminator before end is not handed out, and the cursor must stay at its
    // start.
    const char* before = cursor;
    EXPECT_EQ(StrBlockNext(&cursor, end), nullptr);
    EXPECT_EQ(cursor, before);

    const char16_t wide[] = u"a\0";
    const char16_t* wc = wide;
    EXPECT_EQ(u16string(StrBlockNext(&wc, wide + 2)), u"a");
    // The range held just 'a' and its terminator, so the cursor now equals the end and nothing is
    // left.
    EXPECT_EQ(StrBlockNext(&wc, wide + 2), nullptr);
}

// The hash straight from its definition, on 64-bit arithmetic masked back
// to 32 bits, as an independent model.
uint64_t ModelHash(const std::u16string& s, bool fold, bool signExtendBytes) {
    static const uint64_t m[16] = {0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D,
                                   0x726F48ED, 0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
                                   0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};
    const uint64_t mask = 0xFFFFFFFF;
    // r is the result, so its starting value is also the hash of an empty string.
    uint64_t h = 0xE2C15C9D, r = 0x325D1EAE, a = 0x2170A28A;
    for (char16_t ch : s) {
        uint64_t c = ch;
        // Folding goes up: subtracting 32 turns a-z into A-Z and leaves other characters alone.
        if (fold && ch >= u'a' && ch <= u'z')
            c -= 32;
        // Models the conversion of a signed byte to 32 bits: 0xE9 becomes 0xFFFFFFE9.
        if (signExtendBytes && c >= 0x80)
            c = (c | 0xFFFFFF00) & mask;
        // The order matters: h takes in the character first, its low four bits then pick the word
        // added to a, and r mixes in the sum of both. Masking at each step reproduces 32-bit
        // wraparound.
        h = (c ^ (h << 3)) & mask;
        a = (a + m[h & 15]) & mask;
        r = (r ^ (a + h)) & mask;
    }
    return r;
}

TEST(StrHashing, Vectors) {
    EXPECT_EQ(StrHash(""), 0x325D1EAEu);
    EXPECT_EQ(StrHash(u""), 0x325D1EAEu);
    EXPECT_EQ(StrHashI(u""), 0x325D1EAEu);
    // One character worked by hand: h = 'a' ^ (0xE2C15C9D << 3) = 0x160AE489,
    // a = 0x2170A28A + M[9] = 0x53544368, r = 0x325D1EAE ^ (a + h) = 0x5B02395F.
    EXPECT_EQ(StrHash(u"a"), 0x5B02395Fu);
    EXPECT_EQ(StrHash("a"), 0x5B02395Fu);
    EXPECT_EQ(StrHashI(u"A"), StrHashI(u"a"));
    EXPECT_EQ(StrHashI(u"a"), StrHash(u"A"));  // folding goes to upper case
    EXPECT_EQ(StrHashI(u"Item Rare"), StrHashI(u"ITEM RARE"));
    EXPECT_NE(StrHash(u"Item Rare"), StrHash(u"ITEM RARE"));
    // Stopping after three characters gives the hash of the shorter string, so the length itself
    // does not enter the hash.
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc"));
    EXPECT_EQ(StrHash(u"abc", 0), 0x325D1EAEu);
    // Narrow bytes sign-extend; wide units do not.
    EXPECT_EQ(StrHash("\xE9"), ModelHash(u"\u00E9", false, true));
    EXPECT_NE(StrHash("\xE9"), StrHash(u"\u00E9"));
    EXPECT_EQ(StrHash(u"\u00E9"), ModelHash(u"\u00E9", false, false));
}

TEST(StrHashing, MatchesTheModelOnRandomText) {
    // The fixed seed makes a failure repeat with the same texts.
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        std::u16string s(rng() % 40, u' ');
        // Adding 1 keeps zero out of the text, where it would end the C string early while the
        // model went on. Odd rounds draw from 1 to 0x7F, even rounds from 1 to 0xFFFE.
        for (char16_t& ch : s)
            ch = static_cast<char16_t>(1 + rng() % (i % 2 ? 0x7F : 0xFFFE));
        ASSERT_EQ(StrHash(s.c_str()), ModelHash(s, false, false));
        ASSERT_EQ(StrHashI(s.c_str()), ModelHash(s, true, false));
        std::string narrow(s.size(), ' ');
        std::u16string widened(s.size(), u' ');
        for (size_t k = 0; k < s.size(); ++k) {
            // The remainder plus 1 lies in 1 to 255, so the narrow text has no zero byte either.
            // The widened copy keeps the unsigned byte value, because ModelHash does the sign
            // extension itself.
            narrow[k] = static_cast<char>(1 + s[k] % 255);
            widened[k] = static_cast<unsigned char>(narrow[k]);
        }
        ASSERT_EQ(StrHash(narrow.c_str()), ModelHash(widened, false, true));
    }
}

// One row of the tokenizer table. dstChars counts the terminator and must not exceed 64, the size
// of the buffer that the test passes.
struct TokenCase {
    const char16_t* text;
    const char16_t* delimiters;
    unsigned dstChars;
    std::vector<std::u16string> tokens;
};

TEST(StrTokenizer, Table) {
    // Listing the quote among the delimiters is what turns quoting on.
    const char16_t* blanks = u" \t\"";
    const TokenCase cases[] = {
        {u"\"two words\" next", blanks, 64, {u"two words", u"next"}},
        {u"  a\tb  ", blanks, 64, {u"a", u"b"}},
        {u"\"\"", blanks, 64, {u""}},                    // an empty quoted token counts
        {u"a \"\" b", blanks, 64, {u"a", u"", u"b"}},
        {u"\"unterminated quote", blanks, 64, {u"unterminated quote"}},
        {u"\"", blanks, 64, {u""}},
        {u"", blanks, 64, {}},
        {u"   ", blanks, 64, {}},
        {u"abcdefgh ij", blanks, 4, {u"abc", u"ij"}},    // the rest of a long token is dropped
        {u"x\"quoted\"", blanks, 64, {u"x", u"quoted"}},  // a quote also ends a word
        {u"a,b;;c", u",;", 64, {u"a", u"b", u"c"}},
        {u"\"no quoting\" here", u" ", 64, {u"\"no", u"quoting\"", u"here"}},  // '"' is no delimiter
    };
    for (const TokenCase& c : cases) {
        const char16_t* cursor = c.text;
        std::vector<std::u16string> got;
        char16_t token[64];
        // The return value ends the loop, not an empty token, since a pair of quotes yields a
        // token of length 0.
        while (StrTokenize(&cursor, token, c.dstChars, c.delimiters))
            got.push_back(token);
        EXPECT_EQ(got, c.tokens) << std::string(c.text, c.text + StrLen(c.text));
        // When no token is left the cursor must stand on the terminator, with trailing delimiters
        // consumed.
        EXPECT_EQ(*cursor, 0);
    }
}

TEST(StrTokenizer, DelimiterStaysAtTheCursor) {
    const char16_t* cursor = u"key=value";
    char16_t token[16];
    ASSERT_EQ(StrTokenize(&cursor, token, 16, u"="), 1);
    EXPECT_EQ(u16string(token), u"key");
    // The delimiter that ended the token is not consumed, so a caller can look at it before the
    // next call skips it.
    EXPECT_EQ(*cursor, u'=');
}

TEST(StrTokenizer, ZeroRoomIsAProgramError) {
    const char16_t* cursor = u"word";
    char16_t token[1];
    // Zero places cannot hold even the terminator, so the call has to assert rather than return.
    EXPECT_ASSERT(StrTokenize(&cursor, token, 0, u" "), "offset < chars");
}

}  // namespace
