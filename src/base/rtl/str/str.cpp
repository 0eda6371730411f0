/*
 * Implements the terminated-string helpers for narrow and wide text: copying, searching,
 * comparing, number parsing, hashing, tokenizing and UTF-8 conversion. Templates in the unnamed
 * namespace hold one algorithm for both character types, and the public overloads mostly just pick
 * the type and whether case is folded. Integer parsing is layered: one parser gathers sign and
 * magnitude, then a signed or unsigned wrapper clamps. The UTF-8 loops handle the common forms
 * inline and leave the rest to the one-character encoder and decoder. Functions with a destination
 * reserve one place for the terminator before they write, and cursor-based readers return their
 * progress through the caller's pointer.
 */
#include "base/rtl/str/str.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str_internal.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// Narrow characters are signed: the compares and the hash see 0x80-0xFF as
// negative values. Wide characters are unsigned 16-bit values.
inline int CharValue(char ch) { return static_cast<signed char>(ch); }
inline int CharValue(char16_t ch) { return ch; }

// Folds only the 26 ASCII letters, so 'A' (0x41) becomes 0x61. A narrow byte from 0x80 up is
// returned unchanged.
template <typename C>
inline C FoldLower(C ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<C>(ch + ('a' - 'A')) : ch;
}

template <typename C>
unsigned Len(const C* s) {
    const C* p = s;
    while (*p)
        ++p;
    return static_cast<unsigned>(p - s);
}

// Returns the characters copied, not the source length: "hello" into dstChars 4 stores "hel" and
// returns 3, so a result of dstChars - 1 may mean the text was cut.
template <typename C>
unsigned CopyLen(C* dst, const C* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    unsigned n = 0;
    // The room test comes before the read of src[n], so a source longer than the room is not read
    // past the cut and need not be terminated there.
    while (n + 1 < dstChars && src[n]) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
    return n;
}

template <typename C>
void Cat(C* dst, const C* src, unsigned dstChars) {
    if (!dstChars)
        return;
    unsigned len = 0;
    while (len + 1 < dstChars && dst[len])
        ++len;
    // No terminator within dstChars - 1 characters: the text is cut there.
    dst[len] = 0;
    // The remaining capacity includes the terminator just written, which the copy overwrites. With
    // dstChars 8, "abc" plus "defghij" leaves 5, so four characters are added and the result is
    // "abcdefg".
    CopyLen(dst + len, src, dstChars - len);
}

template <typename C>
const C* Chr(const C* s, C ch, unsigned chars) {
    for (unsigned i = 0; i < chars; ++i) {
        // The match is tested before the terminator, which is what lets a search for 0 return the
        // terminator's address.
        if (s[i] == ch)
            return s + i;
        if (!s[i])
            break;
    }
    return nullptr;
}

// One forward pass that remembers the latest match. The terminator is not compared, so searching
// for 0 gives null.
template <typename C>
const C* ChrR(const C* s, C ch) {
    const C* found = nullptr;
    for (; *s; ++s)
        if (*s == ch)
            found = s;
    return found;
}

// Orders by the first differing character through CharValue, so narrow 0xE9 counts as -23 and
// ranks below 'a', while wide 0xE9 ranks above it. With chars 0 the texts compare equal.
template <bool fold, typename C>
int Cmp(const C* a, const C* b, unsigned chars) {
    for (unsigned i = 0; i < chars; ++i) {
        C ca = a[i];
        C cb = b[i];
        if (fold) {
            ca = FoldLower(ca);
            cb = FoldLower(cb);
        }
        if (ca != cb)
            return CharValue(ca) < CharValue(cb) ? -1 : 1;
        // Both characters are equal here, so one zero test ends both strings.
        if (!ca)
            break;
    }
    return 0;
}

// Tries the whole needle at each place where its first character matches. Finding "aab" in "aaab"
// fails at offset 0 on the third character, then succeeds at offset 1.
template <bool fold, typename C>
const C* Str(const C* s, const C* needle) {
    if (!*needle)
        return s;
    C first = fold ? FoldLower(*needle) : *needle;
    for (; *s; ++s) {
        if ((fold ? FoldLower(*s) : *s) != first)
            continue;
        unsigned i = 1;
        for (;; ++i) {
            C n = needle[i];
            if (!n)
                return s;
            C c = s[i];
            // If the text ends first, c is 0 while n is not, so this mismatch also keeps the scan
            // from passing the text's terminator.
            if (fold ? FoldLower(c) != FoldLower(n) : c != n)
                break;
        }
    }
    return nullptr;
}

template <typename C>
C* Dup(const C* s) {
    unsigned bytes = (Len(s) + 1) * sizeof(C);
    C* copy = static_cast<C*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    MemCopy(copy, s, bytes);
    return copy;
}

template <typename C>
inline bool IsSpace(C ch) {
    return ch == ' ' || (ch >= 9 && ch <= 13);
}

// The 99 is larger than the highest accepted radix, 36, so a character that is no digit ends the
// digit loop whatever the radix. Negative narrow characters arrive as huge unsigned values and
// land there too.
inline int DigitValue(unsigned ch) {
    if (ch >= '0' && ch <= '9')
        return static_cast<int>(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return static_cast<int>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return static_cast<int>(ch - 'A' + 10);
    return 99;
}

// strtol/strtoul with a 32-bit long: the magnitude is gathered saturated
// and the caller clamps it to its own range.
template <typename C>
bool ParseInteger(const C* string, const C** end, int radix, bool* negative, uint64_t* magnitude) {
    *negative = false;
    *magnitude = 0;
    const C* p = string;
    // Set before any check, so each failing return reports that nothing was used, even after white
    // space or a sign was skipped.
    if (end)
        *end = string;
    if (radix < 0 || radix == 1 || radix > 36)
        return false;
    while (IsSpace(*p))
        ++p;
    if (*p == '-' || *p == '+') {
        *negative = *p == '-';
        ++p;
    }
    // The prefix counts only when a hexadecimal digit follows. "0xg" with radix 0 therefore parses
    // as octal 0 and leaves the end at 'x'.
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
    // With radix 0, "0x1F" gives 31, "017" gives 15 and "17" gives 17. The leading 0 of an octal
    // number is not skipped, so a plain "0" still has a digit.
    if (radix == 0)
        radix = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (radix == 16 && hexPrefix)
        p += 2;
    const C* digits = p;
    uint64_t value = 0;
    for (int d; (d = DigitValue(*p)) < radix; ++p) {
        // The value is at most 0x100000000 before this step, so multiplying by up to 36 cannot
        // overflow 64 bits however many digits follow.
        value = value * radix + d;
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull;  // saturated: stays out of every range
    }
    if (p == digits)
        return false;
    if (end)
        *end = p;
    *magnitude = value;
    return true;
}

template <typename C>
int32_t ToInt(const C* string, const C** end, int radix) {
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(string, end, radix, &negative, &magnitude))
        return 0;
    // A magnitude of 0x80000000 has no positive int32_t form, so INT32_MIN is returned directly
    // instead of negating a cast.
    if (negative)
        return magnitude >= 0x80000000ull ? INT32_MIN : -static_cast<int32_t>(magnitude);
    return magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
}

template <typename C>
uint32_t ToUnsigned(const C* string, const C** end, int radix) {
    bool negative;
    uint64_t magnitude;
    if (!ParseInteger(string, end, radix, &negative, &magnitude))
        return 0;
    // Overflow is checked before the sign: "-4294967296" clamps to 0xFFFFFFFF, while "-1" reaches
    // the same value by wrapping below.
    if (magnitude > 0xFFFFFFFFull)
        return 0xFFFFFFFFu;
    uint32_t value = static_cast<uint32_t>(magnitude);
    return negative ? 0u - value : value;
}

// Created on the first call and kept for later ones, so number parsing does not depend on the
// locale the process has set.
locale_t CLocale() {
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return s_locale;
}

// Deliberately wider than a decimal number: letters, brackets and underscore admit exponents,
// hexadecimal floats, infinity and nan(...). Text such as "1.5abc" is collected whole, and strtod
// decides where the number ends.
bool IsFloatChar(char16_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '.' ||
           ch == '+' || ch == '-' || ch == '(' || ch == ')' || ch == '_';
}

// An empty string in the block is returned like any other and moves the cursor by one, so callers
// detect the end by null. An unterminated tail also gives null.
template <typename C>
const C* BlockNext(const C** cursor, const C* end) {
    for (const C* p = *cursor; p < end; ++p) {
        if (!*p) {
            const C* string = *cursor;
            *cursor = p + 1;
            return string;
        }
    }
    return nullptr;
}

const uint32_t s_hashMix[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// The order matters: h takes in the character, its low four bits choose the entry added to a, and
// r mixes in both new values. Changing the order or the table changes the hashes. Narrow 0xE9
// enters sign-extended as 0xFFFFFFE9 but wide as 0xE9, so the two widths are sure to agree only
// for ASCII text.
template <bool upper, typename C>
inline void HashStep(C ch, uint32_t& h, uint32_t& r, uint32_t& a) {
    if (upper && ch >= 'a' && ch <= 'z')
        ch = static_cast<C>(ch - ('a' - 'A'));
    h = static_cast<uint32_t>(CharValue(ch)) ^ (h << 3);
    a += s_hashMix[h & 15];
    r ^= a + h;
}

template <bool upper, typename C>
uint32_t Hash(const C* s, unsigned chars) {
    uint32_t h = 0xE2C15C9D;
    uint32_t r = 0x325D1EAE;
    uint32_t a = 0x2170A28A;
    if (chars == STR_UNBOUNDED) {  // the usual call: only the terminator ends it
        for (; *s; ++s)
            HashStep<upper>(*s, h, r, a);
        return r;
    }
    for (unsigned i = 0; i < chars && s[i]; ++i)
        HashStep<upper>(s[i], h, r, a);
    return r;
}

}  // namespace

unsigned StrLen(const char* string) { return Len(string); }
unsigned StrLen(const char16_t* string) { return Len(string); }
unsigned StrBytes(const char* string) { return Len(string) + 1; }
unsigned StrBytes(const char16_t* string) { return (Len(string) + 1) * 2; }

void StrCopy(char* dst, const char* src, unsigned dstChars) { CopyLen(dst, src, dstChars); }
void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars) { CopyLen(dst, src, dstChars); }
unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned dstChars) { return CopyLen(dst, src, dstChars); }
void StrCat(char* dst, const char* src, unsigned dstChars) { Cat(dst, src, dstChars); }
void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars) { Cat(dst, src, dstChars); }

const char* StrChr(const char* string, char ch, unsigned chars) { return Chr(string, ch, chars); }
const char16_t* StrChr(const char16_t* string, char16_t ch, unsigned chars) { return Chr(string, ch, chars); }
const char* StrChrR(const char* string, char ch) { return ChrR(string, ch); }
const char16_t* StrChrR(const char16_t* string, char16_t ch) { return ChrR(string, ch); }

int StrCmp(const char* a, const char* b, unsigned chars) { return Cmp<false>(a, b, chars); }
int StrCmp(const char16_t* a, const char16_t* b, unsigned chars) { return Cmp<false>(a, b, chars); }
// Folding goes to lower case, which affects order as well as equality: '_' (0x5F) ranks before
// 'A', because 'A' is compared as 0x61.
int StrCmpI(const char* a, const char* b, unsigned chars) { return Cmp<true>(a, b, chars); }
int StrCmpI(const char16_t* a, const char16_t* b, unsigned chars) { return Cmp<true>(a, b, chars); }

const char* StrStr(const char* string, const char* needle) { return Str<false>(string, needle); }
const char16_t* StrStr(const char16_t* string, const char16_t* needle) { return Str<false>(string, needle); }
const char* StrStrI(const char* string, const char* needle) { return Str<true>(string, needle); }
const char16_t* StrStrI(const char16_t* string, const char16_t* needle) { return Str<true>(string, needle); }

char* StrDup(const char* string) { return Dup(string); }
char16_t* StrDup(const char16_t* string) { return Dup(string); }

void StrLower(char16_t* string, unsigned chars) {
    for (unsigned i = 0; i + 1 < chars && string[i]; ++i)
        string[i] = FoldLower(string[i]);
}

void StrCopyLower(char16_t* dst, const char16_t* src, unsigned dstChars) {
    if (!dstChars)
        return;
    unsigned n = 0;
    for (; n + 1 < dstChars && src[n]; ++n)
        dst[n] = FoldLower(src[n]);
    dst[n] = 0;
}

// Reaches further than FoldLower: U+00C9 becomes U+00E9 here, yet StrCmpI still treats those two
// as different.
char16_t StrCharToLower(char16_t ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xD6) || (ch >= 0xD9 && ch <= 0xDD))
        return static_cast<char16_t>(ch + 32);
    return ch;
}

char StrHexDigit(unsigned n) { return "0123456789ABCDEF"[n & 15]; }

int32_t StrToInt(const char* string, const char** end, int radix) { return ToInt(string, end, radix); }
int32_t StrToInt(const char16_t* string, const char16_t** end, int radix) { return ToInt(string, end, radix); }
uint32_t StrToUnsigned(const char* string, const char** end, int radix) { return ToUnsigned(string, end, radix); }
uint32_t StrToUnsigned(const char16_t* string, const char16_t** end, int radix) {
    return ToUnsigned(string, end, radix);
}

float StrToFloat(const char16_t* string, const char16_t** end) {
    // strtod in the C locale does the work; the number's candidate characters
    // are ASCII, so offsets map one to one.
    const char16_t* p = string;
    while (IsSpace(*p))
        ++p;
    unsigned count = 0;
    while (IsFloatChar(p[count]))
        ++count;
    char local[64];
    // Up to 63 characters fit the local array with their terminator; longer runs use a heap block,
    // released below once the end offset has been taken.
    char* narrow = count < sizeof(local) ? local : static_cast<char*>(MEM_ALLOC(count + 1));
    for (unsigned i = 0; i < count; ++i)
        narrow[i] = static_cast<char>(p[i]);
    narrow[count] = 0;
    char* narrowEnd = narrow;
    double value = strtod_l(narrow, &narrowEnd, CLocale());
    // When nothing parsed, the end goes back to the original string, before any white space. For "
    // 1.5x" the narrow offset is 3, so the end is string + 5, at the 'x'.
    if (end)
        *end = narrowEnd == narrow ? string : p + (narrowEnd - narrow);
    if (narrow != local)
        MemFree(narrow);
    return static_cast<float>(value);
}

const char* StrBlockNext(const char** cursor, const char* end) { return BlockNext(cursor, end); }
const char16_t* StrBlockNext(const char16_t** cursor, const char16_t* end) { return BlockNext(cursor, end); }

uint32_t StrHash(const char* string, unsigned chars) { return Hash<false>(string, chars); }
uint32_t StrHash(const char16_t* string, unsigned chars) { return Hash<false>(string, chars); }
// Folds the same 26 letters as StrCmpI, though to upper case, so wide strings that StrCmpI finds
// equal hash alike.
uint32_t StrHashI(const char16_t* string, unsigned chars) { return Hash<true>(string, chars); }

// Returns the token as a span inside the text, without copying. With comma, space and quote as
// delimiters, a, "b c" d yields a, then b c, then d. At the end of the text it returns false and
// leaves token and chars unset.
bool StrTokenSpan(const char16_t** cursor, const char16_t* delimiters, const char16_t** token, unsigned* chars) {
    auto isDelimiter = [delimiters](char16_t ch) {
        for (const char16_t* d = delimiters; *d; ++d)
            if (*d == ch)
                return true;
        return false;
    };
    const char16_t* p = *cursor;
    bool quoted = false;
    for (; *p && isDelimiter(*p); ++p) {
        if (*p == '"') {
            quoted = true;
            ++p;
            break;
        }
    }
    const char16_t* start = p;
    // A quoted token may be empty and still returns true, so "" is told apart from the end of the
    // text. Other delimiters inside the quotes are ordinary characters.
    if (quoted) {
        while (*p && *p != '"')
            ++p;
        *token = start;
        *chars = static_cast<unsigned>(p - start);
        if (*p)
            ++p;  // the closing quote
    } else {
        if (!*p) {
            *cursor = p;
            return false;
        }
        while (*p && !isDelimiter(*p))
            ++p;
        *token = start;
        *chars = static_cast<unsigned>(p - start);
    }
    *cursor = p;
    return true;
}

int StrTokenize(const char16_t** cursor, char16_t* dst, unsigned dstChars, const char16_t* delimiters) {
    const char16_t* token;
    unsigned chars;
    if (!StrTokenSpan(cursor, delimiters, &token, &chars))
        return 0;
    // A 10-character token with dstChars 4 gives offset 3, and the cursor has already passed all
    // ten. With dstChars 0 the offset is 0 and the assertion below fails before dst is written.
    unsigned offset = chars < dstChars ? chars : (dstChars ? dstChars - 1 : 0);
    chars = dstChars;
    ASSERT(offset < chars);
    MemCopy(dst, token, offset * sizeof(char16_t));
    dst[offset] = 0;
    return 1;
}

unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes) {
    if (!dstBytes)
        return 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    const uint8_t* last = out + dstBytes - 1;  // where the terminator goes at the latest
    for (;;) {
        unsigned c = *src;
        // The common forms are written directly; surrogates take the
        // general path.
        if (c < 0x80) {
            if (!c || out >= last)
                break;
            *out++ = static_cast<uint8_t>(c);
            ++src;
        } else if (c < 0x800) {
            // Room is checked for the whole sequence, so a character is never split at the cut.
            // U+00E9 becomes C3 A9.
            if (last - out < 2)
                break;
            out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
            out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            out += 2;
            ++src;
        } else if (c < 0xD800 || c >= 0xE000) {
            if (last - out < 3)
                break;
            out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
            out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            out += 3;
            ++src;
        } else {
            uint8_t bytes[4];
            unsigned used;
            // Two units are enough for a pair. If a lone half ends the text, the second unit is
            // the terminator, so the range stays inside the string.
            unsigned n = StrUtf8EncodeOne(src, 2, bytes, &used);
            if (static_cast<unsigned>(last - out) < n)
                break;
            for (unsigned i = 0; i < n; ++i)
                out[i] = bytes[i];
            out += n;
            src += used;
        }
    }
    *out = 0;
    return static_cast<unsigned>(out - reinterpret_cast<uint8_t*>(dst));
}

// Starts at 1 for the terminator and adds each character's encoded size: U+00E9 followed by 'a'
// gives 1 + 2 + 1 = 4.
unsigned StrUtf8Bytes(const char16_t* src, unsigned chars) {
    unsigned bytes = 1;
    for (unsigned i = 0; i < chars && src[i];) {
        uint8_t scratch[4];
        unsigned used;
        bytes += StrUtf8EncodeOne(src + i, chars - i, scratch, &used);
        i += used;
    }
    return bytes;
}

unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(src);
    unsigned out = 0;
    const unsigned room = dstChars - 1;
    while (out < room) {
        unsigned b = p[0];
        // Well-formed short sequences directly (a zero byte is no
        // continuation, so the terminator is never passed); the rest, odd
        // forms included, through the general decoder.
        if (b - 1 < 0x7F) {
            dst[out++] = static_cast<char16_t>(b);
            ++p;
            continue;
        }
        if (b >= 0xC0 && b < 0xE0 && (p[1] & 0xC0) == 0x80) {
            dst[out++] = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        // p[2] is read only after p[1] proved to be a continuation byte and so not the terminator.
        // E2 82 AC becomes 0x20AC.
        if (b >= 0xE0 && b < 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            dst[out++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
            continue;
        }
        char16_t units[2];
        unsigned consumed;
        unsigned n = StrUtf8DecodeOne(p, SIZE_MAX, units, &consumed);
        // Zero consumed must end the loop, since p would no longer move. A surrogate pair with
        // only one place left is dropped whole, while bytes consumed with no output just move p
        // on.
        if (!consumed || room - out < n)
            break;
        for (unsigned i = 0; i < n; ++i)
            dst[out++] = units[i];
        p += consumed;
    }
    dst[out] = 0;
    return out;
}
