// The one formatter for both widths. The C library's cannot serve: its %S
// and %ls take 32-bit wchar_t here, and the wide forms would need a wide
// format anyway. Integers and strings are done here; floating point goes
// through std::to_chars (locale-free and exact), and only the rare forms
// that it lacks (%a, the # flag, long double) through snprintf.
#include "base/rtl/str/str.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str_internal.h"
#include "base/rtl/str/strarray.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// va_list is an array type on this machine; a wrapper lets the helpers share
// one argument cursor by reference.
struct Args {
    va_list ap;
};

// A bounded output that stores what fits and counts everything put to it. The write position stops
// at the limit while the total goes on, so the full length of a cut text is known; PrintfArrayV
// relies on that to choose its next room. No terminator is written here: both callers of Format
// hold one place back and add it themselves.
template <typename C>
class Out {
public:
    Out(C* dst, size_t room) : m_p(dst), m_limit(dst + room) {}

    void Put(C ch) {
        if (m_p < m_limit)
            *m_p++ = ch;
        ++m_total;
    }
    void Put(const C* s, size_t n) {
        size_t room = static_cast<size_t>(m_limit - m_p);
        // With 3 places left and n = 5, three characters are stored and the total still grows by
        // 5.
        size_t take = n < room ? n : room;
        std::memcpy(m_p, s, take * sizeof(C));
        m_p += take;
        m_total += n;
    }
    // Narrow text that is ASCII by construction (digits, signs, float forms).
    void PutAscii(const char* s, size_t n) {
        if constexpr (sizeof(C) == 1) {
            Put(s, n);
        } else {
            size_t room = static_cast<size_t>(m_limit - m_p);
            size_t take = n < room ? n : room;
            for (size_t i = 0; i < take; ++i)
                m_p[i] = static_cast<unsigned char>(s[i]);
            m_p += take;
            m_total += n;
        }
    }
    void Fill(C ch, size_t n) {
        size_t room = static_cast<size_t>(m_limit - m_p);
        size_t take = n < room ? n : room;
        for (size_t i = 0; i < take; ++i)
            m_p[i] = ch;
        m_p += take;
        m_total += n;
    }
    C* Position() const { return m_p; }
    size_t Total() const { return m_total; }

private:
    C* m_p;
    C* m_limit;
    size_t m_total = 0;
};

// The argument sizes that length modifiers select. An integer with LEN_WIDE or LEN_LONG_DOUBLE has
// no case of its own in the two functions below and is taken as a plain int.
enum Length { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_J, LEN_Z, LEN_T, LEN_LONG_DOUBLE, LEN_WIDE };

// One parsed conversion, filled in by Format and read by the helpers. A width of 0 means none and
// is never negative, since Format turns a negative one into the left flag. A precision of -1 means
// none was given, which differs from 0: %d of zero prints "0", %.0d prints nothing.
struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
    Length length = LEN_NONE;
    char specifier = 0;   // d, x, s, ...
};

// Fills what len leaves free of the width, on one side. It is called twice around a text, with
// before true and then false, and the left flag lets just one of the calls act. With width 5 and
// len 3, a right-aligned text gets its 2 blanks from the first call.
template <typename C>
void Pad(Out<C>& out, const Conversion& conversion, size_t len, bool before) {
    if (conversion.width > 0 && static_cast<size_t>(conversion.width) > len && conversion.left != before)
        out.Fill(' ', conversion.width - len);
}

// Fetches the argument with the type its length modifier names; a wrong type could put the
// arguments after it out of step too. Types smaller than int arrive promoted, so they are read as
// int-sized and then cut: %hhu of 300 prints 44.
unsigned long long TakeUnsigned(Args& args, Length length) {
    switch (length) {
    case LEN_HH: return static_cast<unsigned char>(va_arg(args.ap, unsigned));
    case LEN_H: return static_cast<unsigned short>(va_arg(args.ap, unsigned));
    case LEN_L: return va_arg(args.ap, unsigned long);
    case LEN_LL: return va_arg(args.ap, unsigned long long);
    case LEN_J: return va_arg(args.ap, uintmax_t);
    case LEN_Z: return va_arg(args.ap, size_t);
    case LEN_T: return static_cast<unsigned long long>(va_arg(args.ap, ptrdiff_t));
    default: return va_arg(args.ap, unsigned);
    }
}

// As TakeUnsigned, but the cut to a smaller type brings the sign back: %hhd of 200 prints -56. A
// LEN_Z argument is read as size_t and then converted to signed.
long long TakeSigned(Args& args, Length length) {
    switch (length) {
    case LEN_HH: return static_cast<signed char>(va_arg(args.ap, int));
    case LEN_H: return static_cast<short>(va_arg(args.ap, int));
    case LEN_L: return va_arg(args.ap, long);
    case LEN_LL: return va_arg(args.ap, long long);
    case LEN_J: return va_arg(args.ap, intmax_t);
    case LEN_Z: return static_cast<long long>(va_arg(args.ap, size_t));
    case LEN_T: return va_arg(args.ap, ptrdiff_t);
    default: return va_arg(args.ap, int);
    }
}

// Prints a magnitude as prefix, zeros and digits inside the width; the sign comes separately in
// negative. The digits are built backwards from the end of the buffer, which leaves p at the first
// of them. A value of zero produces no digits here, and the precision rule below supplies its '0'.
template <typename C>
void FormatInteger(Out<C>& out, const Conversion& conversion, unsigned long long value, bool negative) {
    // A 64-bit value has at most 22 digits in octal, the longest form here. Zeros from the
    // precision or the width go straight to out and need no room in this buffer.
    char digits[72];
    char* end = digits + sizeof(digits);
    char* p = end;
    const char conv = conversion.specifier;
    if (conv == 'x' || conv == 'X' || conv == 'p') {
        const char* set = conv == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        for (; value; value >>= 4)
            *--p = set[value & 15];
    } else if (conv == 'o') {
        for (; value; value >>= 3)
            *--p = static_cast<char>('0' + (value & 7));
    } else {
        while (value >= 10) {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        // The loop leaves 1 to 9 for anything but a value of 0, so the test drops the digit for
        // zero alone.
        if (value)
            *--p = static_cast<char>('0' + value);
    }
    size_t count = static_cast<size_t>(end - p);
    bool nonZero = count != 0;
    // Precision is the minimum digit count; a zero value with precision 0
    // prints no digit at all. The default precision is 1.
    size_t minDigits = conversion.precision < 0 ? 1 : static_cast<size_t>(conversion.precision);
    // %#o asks for a leading zero, which is one digit more than there is unless the precision
    // already adds some. The value 8 has the digits "10" and becomes "010"; zero has count 0, gets
    // one zero from the default precision and stays "0".
    if (conv == 'o' && conversion.alt && count >= minDigits)
        minDigits = count + 1;
    size_t zeros = minDigits > count ? minDigits - count : 0;

    char prefix[2];
    size_t prefixLen = 0;
    // A minus takes precedence over the + flag, and + over the blank. A zero value gets no 0x, as
    // in C.
    if (negative)
        prefix[prefixLen++] = '-';
    else if ((conv == 'd' || conv == 'i') && conversion.plus)
        prefix[prefixLen++] = '+';
    else if ((conv == 'd' || conv == 'i') && conversion.space)
        prefix[prefixLen++] = ' ';
    else if ((conv == 'x' || conv == 'X') && conversion.alt && nonZero) {
        prefix[0] = '0';
        prefix[1] = conv;
        prefixLen = 2;
    }

    size_t len = prefixLen + zeros + count;
    // Zero fill goes between prefix and digits, and yields to the - flag and to a precision. For
    // %06d of -42 len is 3, so three zeros are added and -00042 comes out; len then equals the
    // width and both Pad calls do nothing.
    if (conversion.zero && !conversion.left && conversion.precision < 0 && conversion.width > 0 && static_cast<size_t>(conversion.width) > len) {
        zeros += conversion.width - len;
        len = conversion.width;
    }
    Pad(out, conversion, len, true);
    out.PutAscii(prefix, prefixLen);
    out.Fill('0', zeros);
    out.PutAscii(p, count);
    Pad(out, conversion, len, false);
}

// The sign, zero fill and width around the digits of a floating-point value.
template <typename C>
void PutFloat(Out<C>& out, const Conversion& conversion, bool negative, bool finite, const char* body, size_t count) {
    // body carries no sign, as FormatFloat converts the absolute value. The sign is passed in from
    // signbit, so negative zero keeps its minus.
    char prefix = negative ? '-' : (conversion.plus ? '+' : (conversion.space ? ' ' : 0));
    size_t len = count + (prefix ? 1 : 0);
    size_t zeros = 0;
    // Infinity and NaN are padded with blanks even under the 0 flag: %06f of infinity prints three
    // blanks and "inf".
    if (finite && conversion.zero && !conversion.left && conversion.width > 0 && static_cast<size_t>(conversion.width) > len) {
        zeros = conversion.width - len;
        len = conversion.width;
    }
    Pad(out, conversion, len, true);
    if (prefix)
        out.Put(static_cast<C>(prefix));
    out.Fill('0', zeros);
    out.PutAscii(body, count);
    Pad(out, conversion, len, false);
}

// The rare forms go through the C library with a rebuilt narrow conversion.
template <typename C, typename F>
void FormatFloatByLibrary(Out<C>& out, const Conversion& conversion, F value) {
    // The longest format is the percent sign, five flags, "*.*", an L, the specifier and the
    // terminator, 12 characters in all.
    char fmt[16];
    char* f = fmt;
    *f++ = '%';
    if (conversion.left) *f++ = '-';
    if (conversion.plus) *f++ = '+';
    if (conversion.space) *f++ = ' ';
    if (conversion.alt) *f++ = '#';
    if (conversion.zero) *f++ = '0';
    *f++ = '*';
    *f++ = '.';
    *f++ = '*';
    if (sizeof(F) > sizeof(double)) *f++ = 'L';
    *f++ = conversion.specifier;
    *f = 0;
    char local[512];
    char* text = local;
    // A precision of -1 can be passed on as it is: the library treats a negative precision
    // argument as not given.
    int len = std::snprintf(local, sizeof(local), fmt, conversion.width, conversion.precision, value);
    // The returned length leaves out the terminator, so a text of 512 characters already misses
    // the local buffer and takes a second pass into a heap block of len + 1.
    if (len >= static_cast<int>(sizeof(local))) {
        text = static_cast<char*>(MEM_ALLOC(len + 1));
        std::snprintf(text, len + 1, fmt, conversion.width, conversion.precision, value);
    }
    // A negative length means that the library failed; nothing is printed then.
    if (len > 0)
        out.PutAscii(text, len);
    if (text != local)
        MemFree(text);
}

// Takes one floating-point argument and picks the way to convert it. Each path fetches the
// argument exactly once, with the type the length names, which keeps the cursor in step for what
// follows; a float arrives promoted to double.
template <typename C>
void FormatFloat(Out<C>& out, const Conversion& conversion, Args& args) {
    const char conv = conversion.specifier;
    if (conversion.length == LEN_LONG_DOUBLE) {
        FormatFloatByLibrary(out, conversion, va_arg(args.ap, long double));
        return;
    }
    double value = va_arg(args.ap, double);
    if (conversion.alt || conv == 'a' || conv == 'A') {
        FormatFloatByLibrary(out, conversion, value);
        return;
    }
    const bool upper = conv == 'F' || conv == 'E' || conv == 'G';
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        PutFloat(out, conversion, std::signbit(value), false, text, 3);
        return;
    }
    std::chars_format format = std::chars_format::general;
    if (conv == 'f' || conv == 'F')
        format = std::chars_format::fixed;
    else if (conv == 'e' || conv == 'E')
        format = std::chars_format::scientific;
    // The largest double has 309 digits before the point, so %f with its default 6 decimals needs
    // 316 characters; a larger precision can exceed the buffer.
    char body[400];
    // Given a precision, to_chars follows the printf rules for %f, %e and %g, dropping trailing
    // zeros for %g. The default of 6 has to be filled in here, because to_chars without a
    // precision would print the shortest exact form.
    auto result = std::to_chars(body, body + sizeof(body), std::fabs(value), format,
                                conversion.precision < 0 ? 6 : conversion.precision);
    if (result.ec != std::errc()) {
        // Longer than the local buffer (a huge precision or %f of a huge
        // value): rare enough for the library and a heap buffer.
        FormatFloatByLibrary(out, conversion, value);
        return;
    }
    size_t count = static_cast<size_t>(result.ptr - body);
    // to_chars writes the exponent mark as a small e, which %E and %G need as a capital.
    if (upper)
        for (size_t i = 0; i < count; ++i)
            if (body[i] >= 'a' && body[i] <= 'z')
                body[i] = static_cast<char>(body[i] - 32);
    PutFloat(out, conversion, std::signbit(value), true, body, count);
}

// Length of a string argument, read no further than the precision allows.
template <typename S>
size_t BoundedLen(const S* s, int precision) {
    size_t limit = precision < 0 ? SIZE_MAX : static_cast<size_t>(precision);
    size_t n = 0;
    // The limit is tested before the character is read, so %.3s can print an array of three
    // characters that has no terminator.
    while (n < limit && s[n])
        ++n;
    return n;
}

// A string of the format's own width.
template <typename C>
void FormatSame(Out<C>& out, const Conversion& conversion, const C* s) {
    // Width and precision both count units of C here, not characters made up of several units.
    size_t n = BoundedLen(s, conversion.precision);
    Pad(out, conversion, n, true);
    out.Put(s, n);
    Pad(out, conversion, n, false);
}

// A wide string into narrow output: UTF-8.
void FormatOther(Out<char>& out, const Conversion& conversion, const char16_t* s) {
    // The precision counts UTF-16 units of the argument, while the width counts bytes of the
    // output.
    size_t n = BoundedLen(s, conversion.precision);
    size_t bytes = 0;
    // Padding in front needs the encoded length, so the text is encoded once just to be counted:
    // U+00E9 under %5S takes 2 bytes and gets 3 blanks. Without a width this pass is skipped and
    // bytes stays 0, which does no harm as Pad tests the width first.
    if (conversion.width > 0) {
        for (size_t i = 0; i < n;) {
            uint8_t scratch[4];
            unsigned used;
            bytes += StrUtf8EncodeOne(s + i, n - i, scratch, &used);
            i += used;
        }
    }
    Pad(out, conversion, bytes, true);
    for (size_t i = 0; i < n;) {
        uint8_t encoded[4];
        unsigned used;
        unsigned count = StrUtf8EncodeOne(s + i, n - i, encoded, &used);
        out.Put(reinterpret_cast<const char*>(encoded), count);
        i += used;
    }
    Pad(out, conversion, bytes, false);
}

// A narrow (UTF-8) string into wide output.
void FormatOther(Out<char16_t>& out, const Conversion& conversion, const char* text) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    // Here the precision counts bytes of the UTF-8 argument, while the width counts UTF-16 units
    // of the output.
    size_t n = BoundedLen(s, conversion.precision);
    size_t units = 0;
    if (conversion.width > 0) {
        for (size_t i = 0; i < n;) {
            char16_t scratch[2];
            unsigned consumed;
            units += StrUtf8DecodeOne(s + i, n - i, scratch, &consumed);
            if (!consumed)
                break;
            i += consumed;
        }
    }
    Pad(out, conversion, units, true);
    for (size_t i = 0; i < n;) {
        char16_t decoded[2];
        unsigned consumed;
        unsigned count = StrUtf8DecodeOne(s + i, n - i, decoded, &consumed);
        // Nothing consumed means that a sequence is cut short by the end of the text or by the
        // precision; i would stand still, so the loop must stop and the rest is dropped. The
        // counting pass stops at the same place, which keeps the padding right. A stray byte is
        // different: it is consumed with a count of 0 and so skipped.
        if (!consumed)
            break;
        out.Put(decoded, count);
        i += consumed;
    }
    Pad(out, conversion, units, false);
}

// Prints one character inside the width; a precision has no effect. The argument arrives promoted
// to int size. A wide character in narrow output becomes UTF-8, up to 3 bytes since a single unit
// cannot form a pair, so Pad is given n rather than 1. A zero character is put out and counted
// like others.
template <typename C>
void FormatChar(Out<C>& out, const Conversion& conversion, bool wideArg, Args& args) {
    unsigned value = va_arg(args.ap, unsigned);
    C text[4];
    size_t n = 1;
    if constexpr (sizeof(C) == 1) {
        if (wideArg) {
            char16_t unit = static_cast<char16_t>(value);
            unsigned used;
            n = StrUtf8EncodeOne(&unit, 1, reinterpret_cast<uint8_t*>(text), &used);
        } else {
            text[0] = static_cast<char>(value);
        }
    } else {
        if (wideArg)
            text[0] = static_cast<char16_t>(value);
        else  // a single byte is a character only when it is ASCII
            text[0] = (value & 0xFF) < 0x80 ? static_cast<char16_t>(value & 0xFF) : char16_t(0xFFFD);
    }
    Pad(out, conversion, n, true);
    out.Put(text, n);
    Pad(out, conversion, n, false);
}

// Takes a string pointer and passes it to FormatSame when its width is that of the format, else to
// FormatOther for conversion. wideArg must agree with what was really passed, as nothing here can
// check the pointer's type. A null pointer prints as "(null)", under the same width and precision
// as other text.
template <typename C>
void FormatString(Out<C>& out, const Conversion& conversion, bool wideArg, Args& args) {
    constexpr bool wideFormat = sizeof(C) == 2;
    if (wideArg) {
        const char16_t* s = va_arg(args.ap, const char16_t*);
        if (!s)
            s = u"(null)";
        // if constexpr is required: for a given Out each helper accepts one string type only, and
        // the branch not taken would fail to compile.
        if constexpr (wideFormat)
            FormatSame(out, conversion, s);
        else
            FormatOther(out, conversion, s);
    } else {
        const char* s = va_arg(args.ap, const char*);
        if (!s)
            s = "(null)";
        if constexpr (wideFormat)
            FormatOther(out, conversion, s);
        else
            FormatSame(out, conversion, s);
    }
}

// Reads decimal digits and leaves f behind them; without digits the result is 0. The value stops
// growing from 100000000 on, so the largest possible result is 999999999, which fits an int, while
// the remaining digits are still consumed.
template <typename C>
int ParseNumber(const C*& f) {
    int n = 0;
    while (*f >= '0' && *f <= '9') {
        if (n < 100000000)
            n = n * 10 + (*f - '0');
        ++f;
    }
    return n;
}

// Walks the format once, copying literal runs and printing conversions, and returns the length of
// the whole text even when dst holds less. Flags, width, precision, length and specifier are read
// in that fixed order, and a width or precision given as * takes its argument before the value
// does, so arguments are consumed strictly from left to right.
template <typename C>
size_t Format(C* dst, size_t room, const C* format, Args& args) {
    Out<C> out(dst, room);
    const C* f = format;
    for (;;) {
        const C* literal = f;
        while (*f && *f != '%')
            ++f;
        if (f != literal)
            out.Put(literal, static_cast<size_t>(f - literal));
        if (!*f)
            break;
        const C* start = f++;
        Conversion conversion;
        // A 0 is a flag only in front of the width: in %08d it sets zero, and 8 is then read as
        // the width. Flags may repeat and come in any order.
        for (;; ++f) {
            if (*f == '-') conversion.left = true;
            else if (*f == '+') conversion.plus = true;
            else if (*f == ' ') conversion.space = true;
            else if (*f == '#') conversion.alt = true;
            else if (*f == '0') conversion.zero = true;
            else break;
        }
        if (*f == '*') {
            ++f;
            conversion.width = va_arg(args.ap, int);
            // A negative width argument means left-aligned at its absolute value, as in C.
            // INT32_MIN has no positive counterpart, and negating it would overflow, so it becomes
            // INT32_MAX.
            if (conversion.width < 0) {
                conversion.left = true;
                conversion.width = conversion.width == INT32_MIN ? INT32_MAX : -conversion.width;
            }
        } else {
            conversion.width = ParseNumber(f);
        }
        if (*f == '.') {
            // A point with no number after it means precision 0, whereas a negative * argument
            // counts as no precision at all.
            ++f;
            if (*f == '*') {
                ++f;
                conversion.precision = va_arg(args.ap, int);
                if (conversion.precision < 0)
                    conversion.precision = -1;
            } else {
                conversion.precision = ParseNumber(f);
            }
        }
        switch (*f) {
        case 'h':
            ++f;
            conversion.length = LEN_H;
            if (*f == 'h') {
                ++f;
                conversion.length = LEN_HH;
            }
            break;
        case 'l':
            ++f;
            conversion.length = LEN_L;
            if (*f == 'l') {
                ++f;
                conversion.length = LEN_LL;
            }
            break;
        case 'w': ++f; conversion.length = LEN_WIDE; break;
        case 'L': ++f; conversion.length = LEN_LONG_DOUBLE; break;
        case 'q': ++f; conversion.length = LEN_LL; break;
        case 'j': ++f; conversion.length = LEN_J; break;
        case 'z': ++f; conversion.length = LEN_Z; break;
        case 't': ++f; conversion.length = LEN_T; break;
        case 'I':
            ++f;
            if (f[0] == '6' && f[1] == '4') {
                f += 2;
                conversion.length = LEN_LL;
            } else if (f[0] == '3' && f[1] == '2') {
                f += 2;
            } else {
                conversion.length = LEN_Z;
            }
            break;
        default: break;
        }
        C conv = *f;
        // A wide unit from 0x80 up is no specifier, but cutting it to char could make it look like
        // one: U+0164 would turn into 'd'. It becomes 0 instead and reaches the default case.
        conversion.specifier = conv < 0x80 ? static_cast<char>(conv) : 0;
        switch (conversion.specifier) {
        case 'd':
        case 'i': {
            long long value = TakeSigned(args, conversion.length);
            // Negating in unsigned arithmetic also works for the lowest value, where -value would
            // overflow.
            unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                     : static_cast<unsigned long long>(value);
            FormatInteger(out, conversion, magnitude, value < 0);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            FormatInteger(out, conversion, TakeUnsigned(args, conversion.length), false);
            break;
        case 'p': {
            Conversion p = conversion;
            // Two digits for each byte of a pointer, zero-filled and in capitals. This replaces a
            // precision from the format, and no 0x is added even with the # flag.
            p.precision = static_cast<int>(sizeof(void*) * 2);
            FormatInteger(out, p, reinterpret_cast<uintptr_t>(va_arg(args.ap, void*)), false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            FormatFloat(out, conversion, args);
            break;
        case 's':
        case 'S':
        case 'c':
        case 'C': {
            // The swap: the lower-case form takes the format's own width.
            bool ownWidth = conversion.specifier == 's' || conversion.specifier == 'c';
            // In a wide format %s and %c take wide arguments and %S and %C narrow ones; in a
            // narrow format it is the reverse. An h, l or w overrides this, so %hs is narrow in
            // both.
            bool wideArg = (sizeof(C) == 2) == ownWidth;
            if (conversion.length == LEN_H)
                wideArg = false;
            else if (conversion.length == LEN_L || conversion.length == LEN_WIDE)
                wideArg = true;
            if (conversion.specifier == 's' || conversion.specifier == 'S')
                FormatString(out, conversion, wideArg, args);
            else
                FormatChar(out, conversion, wideArg, args);
            break;
        }
        case 'n':
            // Writing through an argument is what format attacks use: the
            // pointer is taken and nothing is written.
            (void)va_arg(args.ap, void*);
            break;
        case '%':
            // Flags, width and precision between the two signs are parsed but do not affect the
            // output.
            out.Put('%');
            break;
        default:
            // Unknown or cut short: the conversion's text stands as it is.
            if (!conv) {
                // The format ended inside the conversion, so f is on the terminator and the text
                // from the percent sign on is printed: "50%" stays "50%". Returning here keeps the
                // step at the loop's end from passing the terminator.
                out.Put(start, static_cast<size_t>(f - start));
                return out.Total();
            }
            // The character that was not understood is printed too, hence f + 1.
            out.Put(start, static_cast<size_t>(f + 1 - start));
            break;
        }
        ++f;
    }
    return out.Total();
}

// Formats into dst and terminates it. The result is the number of characters stored, without the
// terminator, so a cut text returns dstChars - 1 and not the full length that C's snprintf would
// give. With dstChars 0 nothing is written and the result is 0.
template <typename C>
int PrintfV(C* dst, unsigned dstChars, const C* format, va_list args) {
    if (!dstChars)
        return 0;
    ASSERT(format);
    // Format moves through its arguments by reference; working on a copy leaves the caller's list
    // where it was.
    Args copy;
    va_copy(copy.ap, args);
    size_t total = Format(dst, dstChars - 1, format, copy);
    va_end(copy.ap);
    unsigned count = dstChars - 1;
    // With dstChars 4 and a text of 6 characters, count is 3, three characters are kept and the
    // terminator goes to dst[3].
    int result = total < count ? static_cast<int>(total) : static_cast<int>(count);
    ASSERT(result <= (int)count);
    dst[result] = 0;
    return result;
}

// Appends by trial: the text is formatted into a first room of 128, and if it does not fit, its
// exact length picks the room for a second pass. A text of 1000 characters fails at 128, raises
// the room to 1024 and fits there.
template <typename C>
void PrintfArrayV(TArray<C>* dest, const C* format, va_list args) {
    ASSERT(format);
    uint32_t length = dest->Count();
    if (length) {
        ASSERT_MSG(!dest->Top(), "!*dest->Top()");  // the text the check has always had
        dest->SetCount(--length);  // the terminator goes; the text is appended in its place
    }
    for (size_t room = 128;;) {
        dest->SetCountAlloc(length + static_cast<uint32_t>(room), length);
        Args copy;
        // Each pass reads the arguments from the beginning, so each needs a fresh copy.
        va_copy(copy.ap, args);
        size_t total = Format(dest->Ptr() + length, room - 1, format, copy);
        va_end(copy.ap);
        // Format was given room - 1 places, so a total below room means that nothing was cut: 127
        // characters and the terminator just fill 128, while 128 characters need the next room.
        if (total < room) {
            // The count shrinks from the trial room to the old text, the new text and one
            // terminator.
            uint32_t count = length + static_cast<uint32_t>(total) + 1;
            dest->SetCountAlloc(count, count);
            (*dest)[count - 1] = 0;
            return;
        }
        // The next room of the 128, 256, 512, ... series that fits: the
        // text's length is known, so one more pass does.
        while (room <= total)
            room *= 2;
    }
}

}  // namespace

// The public functions from here on only fix the character type and hand over to the two
// templates.
void StrPrintfArrayV(TArray<char>* dest, const char* format, va_list args) { PrintfArrayV(dest, format, args); }
void StrPrintfArrayV(TArray<char16_t>* dest, const char16_t* format, va_list args) {
    PrintfArrayV(dest, format, args);
}

void StrPrintfArray(TArray<char>* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfArrayV(dest, format, args);
    va_end(args);
}

void StrPrintfArray(TArray<char16_t>* dest, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfArrayV(dest, format, args);
    va_end(args);
}

// args can still be used after this call, since PrintfV reads a copy; ending it remains the
// caller's task.
int StrPrintfV(char* dst, unsigned dstChars, const char* format, va_list args) {
    return PrintfV(dst, dstChars, format, args);
}

int StrPrintfV(char16_t* dst, unsigned dstChars, const char16_t* format, va_list args) {
    return PrintfV(dst, dstChars, format, args);
}

int StrPrintf(char* dst, unsigned dstChars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is kept in a variable because va_end has to run before the return.
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int StrPrintf(char16_t* dst, unsigned dstChars, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}
