/*
 * Runs StrPrintf over tables of formats and values and checks the text, and often the returned
 * count, it produces in char and char16_t buffers. Where the C library defines the same result,
 * snprintf fills a second buffer as the model; where it does not, as with the string width rule,
 * cutting and odd specs, the expected text is written out. The wide formatter's numbers are
 * compared with the narrow one's. Buffers filled with '#' beforehand show whether a cut result
 * stayed inside the given size.
 */
#include "base/rtl/str/str.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns each char into one char16_t without decoding, so it is right for ASCII text only, which is
// what number formatting yields.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The narrow formatter against the C library for everything both define
// alike: the numeric conversions with every flag, width and precision.
TEST(StrPrintf, NumbersMatchSnprintf) {
    // Zero is the value to watch here: "%.0d" prints nothing for it, "%+.0d" only the sign, while
    // "%#.0o" still prints "0".
    const char* intFormats[] = {"%d",   "%i",    "%5d",   "%-5d|", "%05d",  "%+d",   "% d",   "%.3d",
                                "%.0d", "%8.3d", "%-+8d|", "%x",   "%X",    "%#x",   "%#X",   "%#o",
                                "%o",   "%08x",  "%#08x", "%u",    "%10u",  "%-10u|", "%.0u", "%#.0o",
                                "%+.0d", "%3c", "%-3c|", "%02u"};
    const int ints[] = {0, 1, -1, 42, -42, 255, 6112, INT32_MAX, INT32_MIN, 100000};
    for (const char* f : intFormats) {
        for (int v : ints) {
            // Looks up the conversion letter behind the flags and width. A %c with value 0 would
            // put a terminator inside the text and end the comparison early, so only printable
            // codes go through; of the values above that leaves 42, a '*'.
            if (f[std::string(f).find_first_of("cdiuoxX")] == 'c' && (v < 32 || v > 126))
                continue;
            char model[64], ours[64];
            std::snprintf(model, sizeof(model), f, v);
            int n = StrPrintf(ours, sizeof(ours), f, v);
            EXPECT_STREQ(ours, model) << f << " " << v;
            EXPECT_EQ(n, static_cast<int>(strlen(model)));
        }
    }
    // A long long goes to each of these formats, so the model needs long, size_t and intmax_t to
    // be 64 bits wide as well.
    const char* longFormats[] = {"%lld", "%llu", "%llx", "%I64d", "%I64u", "%ld", "%lu", "%zu", "%jd", "%016llX"};
    const long long longs[] = {0, -1, 1LL << 40, LLONG_MIN, LLONG_MAX};
    for (const char* f : longFormats) {
        for (long long v : longs) {
            std::string cf = f;
            // I64 is not a standard length prefix, so the model gets the equivalent "ll" while
            // StrPrintf gets the format as listed.
            if (cf.find("I64") != std::string::npos)
                cf.replace(cf.find("I64"), 3, "ll");
            char model[64], ours[64];
            std::snprintf(model, sizeof(model), cf.c_str(), v);
            StrPrintf(ours, sizeof(ours), f, v);
            EXPECT_STREQ(ours, model) << f << " " << v;
        }
    }
    // The argument arrives as a full int and must be narrowed before printing: 70000 under %hd
    // gives 70000 - 65536 = 4464, and 300 under %hhx gives 2c.
    const char* shortFormats[] = {"%hd", "%hu", "%hhd", "%hhx"};
    for (const char* f : shortFormats) {
        for (int v : {0, 65535, -1, 300, 70000}) {
            char model[64], ours[64];
            std::snprintf(model, sizeof(model), f, v);
            StrPrintf(ours, sizeof(ours), f, v);
            EXPECT_STREQ(ours, model) << f << " " << v;
        }
    }
    const char* floatFormats[] = {"%f",    "%.2f",  "%0.6f", "%.0f",  "%0.f", "%3.2f", "%10.3f", "%-10.3f|",
                                  "%+f",   "% f",   "%010.2f", "%e", "%E",  "%.3e", "%g",    "%G",
                                  "%.1g",  "%.0g",  "%g",    "%#g",   "%#.0f", "%a",  "%A",    "%.10g",
                                  "%.30f", "%.350f", "%F",  "%015e", "%-+12.4g|"};
    // Includes ties (2.5 and 3.5 under "%.0f" become 2 and 4), a negative zero that keeps its
    // sign, the smallest denormal, and 999999.5, which "%g" rounds up into exponent form as 1e+06.
    const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 2.5, 3.5, 1e-7, 123456789.125, 1e300, -1e-300,
                              INFINITY, -INFINITY, NAN, 0.000123, 999999.5, 1e15, 5e-324};
    for (const char* f : floatFormats) {
        for (double v : doubles) {
            // The longest result is 1e300 under "%.350f": 301 digits, a point and 350 decimals,
            // 652 characters in all.
            char model[1024], ours[1024];
            std::snprintf(model, sizeof(model), f, v);
            StrPrintf(ours, sizeof(ours), f, v);
            EXPECT_STREQ(ours, model) << f << " " << v;
        }
    }
    char model[64], ours[64];
    // Both values are exact in binary, so the text does not depend on how wide long double is. The
    // second one also shows that the first was fetched at its full size.
    std::snprintf(model, sizeof(model), "%Lf|%10.3Le", 1.25L, -2.5L);
    StrPrintf(ours, sizeof(ours), "%Lf|%10.3Le", 1.25L, -2.5L);
    EXPECT_STREQ(ours, model);
    // Each star takes an int ahead of the value it applies to, width before precision. The result
    // is "    42|7   |3.14|    ab|".
    std::snprintf(model, sizeof(model), "%*d|%-*d|%.*f|%*.*s|", 6, 42, 4, 7, 2, 3.14159, 6, 2, "abcdef");
    StrPrintf(ours, sizeof(ours), "%*d|%-*d|%.*f|%*.*s|", 6, 42, 4, 7, 2, 3.14159, 6, 2, "abcdef");
    EXPECT_STREQ(ours, model);
    // A negative precision counts as not given, so -3 with 7 prints a plain "7".
    std::snprintf(model, sizeof(model), "%*d|%.*d|", -6, 42, -3, 7);  // negative width left-aligns
    StrPrintf(ours, sizeof(ours), "%*d|%.*d|", -6, 42, -3, 7);
    EXPECT_STREQ(ours, model);
}

// The width rule: in a narrow format %s is narrow and %S wide; in a wide
// format the reverse. h and l force the width either way.
TEST(StrPrintf, StringWidthRule) {
    char narrow[64];
    // The returned count leaves out the terminator: "[ab|cd]" is 7.
    EXPECT_EQ(StrPrintf(narrow, 64, "[%s|%S]", "ab", u"cd"), 7);
    EXPECT_STREQ(narrow, "[ab|cd]");
    StrPrintf(narrow, 64, "[%hs|%ls|%hS|%lS|%ws]", "n1", u"w1", "n2", u"w2", u"w3");
    EXPECT_STREQ(narrow, "[n1|w1|n2|w2|w3]");
    // One wide character may become several bytes: U+00E9 comes out as C3 A9.
    StrPrintf(narrow, 64, "%c%C%c", 'x', u'\u00E9', 'y');
    EXPECT_STREQ(narrow, "x\xC3\xA9y");

    char16_t wide[64];
    EXPECT_EQ(StrPrintf(wide, 64, u"[%s|%S]", u"ab", "cd"), 7);
    EXPECT_EQ(std::u16string(wide), u"[ab|cd]");
    StrPrintf(wide, 64, u"[%hs|%ls|%hS|%lS]", "n1", u"w1", "n2", u"w2");
    EXPECT_EQ(std::u16string(wide), u"[n1|w1|n2|w2]");
    StrPrintf(wide, 64, u"%c%C%C", u'\u00E9', 'y', 0xE9);
    EXPECT_EQ(std::u16string(wide), u"\u00E9y\uFFFD");  // a lone non-ASCII byte is no character

    // Text that changes width goes through UTF-8, both ways.
    StrPrintf(narrow, 64, "%S", u"caf\u00E9 \u4E2D \U0001F600");
    EXPECT_STREQ(narrow, "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    StrPrintf(wide, 64, u"%S", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
    EXPECT_EQ(std::u16string(wide), u"caf\u00E9 \u4E2D \U0001F600");

    // Width pads output characters, precision counts source characters.
    StrPrintf(narrow, 64, "[%5S|%-4S|%.2S]", u"\u00E9", u"ab", u"\u00E9\u00E9\u00E9");
    // Width 5 is measured in output bytes, so the two-byte character gets three spaces. Precision
    // 2 takes two source characters, which become four bytes.
    EXPECT_STREQ(narrow, "[   \xC3\xA9|ab  |\xC3\xA9\xC3\xA9]");
    // In the other direction the two source bytes make one output character: width 4 adds three
    // spaces, and precision 2 is just enough to read both bytes.
    StrPrintf(wide, 64, u"[%4S|%.2S|%3s]", "\xC3\xA9", "\xC3\xA9", u"x");
    EXPECT_EQ(std::u16string(wide), u"[   \u00E9|\u00E9|  x]");

    StrPrintf(narrow, 64, "%s|%S", static_cast<const char*>(nullptr), static_cast<const char16_t*>(nullptr));
    EXPECT_STREQ(narrow, "(null)|(null)");
}

TEST(StrPrintf, WideFormatsNumbersLikeNarrow) {
    const char* formats[] = {"%d|%5u|%-4x|%08.3f|%e|%g|%%|%+i", "%#x %o %X %.0f %G"};
    char16_t wide[128];
    char narrow[128];
    // One argument list serves both formats. The second uses the first five arguments and leaves
    // the last two unread, which variadic calls allow.
    for (const char* f : formats) {
        std::u16string wf = Widen(f);
        StrPrintf(narrow, 128, f, -12, 34u, 0xab, 3.14159, 1e-5, 0.5, 9);
        StrPrintf(wide, 128, wf.c_str(), -12, 34u, 0xab, 3.14159, 1e-5, 0.5, 9);
        EXPECT_EQ(std::u16string(wide), Widen(narrow)) << f;
    }
}

TEST(StrPrintf, CutsToTheDestination) {
    char dst[16];
    // Eight characters of room for a ten-character result: 7 and a terminator.
    std::memset(dst, '#', sizeof(dst));
    // Unlike snprintf, which would report the full length of 10, the return value is the number of
    // characters stored.
    EXPECT_EQ(StrPrintf(dst, 8, "%s", "0123456789"), 7);
    EXPECT_STREQ(dst, "0123456");
    // The index equal to the size is the first element outside the room.
    EXPECT_EQ(dst[8], '#');

    char16_t wide[16];
    std::fill(std::begin(wide), std::end(wide), u'#');
    // The size counts char16_t elements, not bytes. The cut falls inside the second conversion:
    // five digits from %u, then two characters of the string.
    EXPECT_EQ(StrPrintf(wide, 8, u"%u%S", 12345u, "6789"), 7);
    EXPECT_EQ(std::u16string(wide), u"1234567");
    EXPECT_EQ(wide[8], u'#');

    dst[0] = '#';
    // With size 0 not even a terminator is written; with size 1 the terminator is all that fits.
    EXPECT_EQ(StrPrintf(dst, 0, "abc"), 0);
    EXPECT_EQ(dst[0], '#');
    EXPECT_EQ(StrPrintf(dst, 1, "abc"), 0);
    EXPECT_EQ(dst[0], 0);
    // A wide string cut in the middle of its UTF-8 form leaves no partial
    // tail beyond the room, and never writes past it.
    std::memset(dst, '#', sizeof(dst));
    // The full text needs four bytes and a terminator. The expected count is 3, the whole room,
    // not the 2 that a cut between characters would give.
    EXPECT_EQ(StrPrintf(dst, 4, "%S", u"\u00E9\u00E9"), 3);
    EXPECT_EQ(dst[4], '#');
}

TEST(StrPrintf, OddSpecs) {
    char dst[64];
    int target = 5;
    StrPrintf(dst, 64, "a%nb", &target);  // %n writes nothing
    EXPECT_STREQ(dst, "ab");
    EXPECT_EQ(target, 5);
    StrPrintf(dst, 64, "100%%");
    EXPECT_STREQ(dst, "100%");
    StrPrintf(dst, 64, "50%");  // cut short: kept as text
    EXPECT_STREQ(dst, "50%");
    StrPrintf(dst, 64, "%y|%5k");  // unknown: kept as text, no argument taken
    EXPECT_STREQ(dst, "%y|%5k");
    // Pointers print as sixteen upper-case hex digits, zero-padded and without "0x". The C library
    // leaves this form to the implementation, so the text is spelled out here.
    StrPrintf(dst, 64, "%p", reinterpret_cast<void*>(0x1234ABCD));
    EXPECT_STREQ(dst, "000000001234ABCD");
    StrPrintf(dst, 64, "%.3s|%.0s|%-6s|%6s", "abcdef", "abc", "ab", "ab");
    EXPECT_STREQ(dst, "abc||ab    |    ab");
    // Precision bounds the read: the source needs no terminator.
    const char unterminated[3] = {'x', 'y', 'z'};
    StrPrintf(dst, 64, "%.*s", 3, unterminated);
    EXPECT_STREQ(dst, "xyz");
}

}  // namespace
