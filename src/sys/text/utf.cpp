/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a reader for the source form yields
 * a code point and its length, and an appender writes it in the other form. The strict and lossy
 * conversions share these readers and appenders and differ only in what they do with a break,
 * either stopping with false or writing U+FFFD and moving on. The appenders check nothing, so
 * validity rests on the readers.
 */
#include "sys/text/utf.h"

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

bool IsHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at text[i] and how many units it takes; 0 for a lone
// surrogate.
uint32_t NextUtf16(const char16_t* text, size_t units, size_t i, size_t* taken) {
    uint32_t c = text[i];
    if (IsHigh(c) && i + 1 < units && IsLow(text[i + 1])) {
        *taken = 2;
        // The largest pair, DBFF DFFF, gives 0x10000 + 0xFFC00 + 0x3FF = 0x10FFFF, so a pair
        // cannot exceed the Unicode range.
        return 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    *taken = 1;
    // A real U+0000 also yields 0, so callers must look at text[i] to tell it from a lone
    // surrogate.
    return IsHigh(c) || IsLow(c) ? 0 : c;
}

// How far to skip over a broken UTF-8 sequence: a lead byte with the
// continuation bytes its form promises, as far as they are there, so that
// one break gives one U+FFFD; a byte that cannot lead is one break itself.
size_t BrokenLength(const char* text, size_t bytes) {
    // Needs at least one byte. The result is at least 1, which keeps the lossy loop moving.
    const uint32_t lead = uint8_t(text[0]);
    const size_t promised = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    size_t n = 1;
    // For E4 B8 followed by "c", three bytes are promised but "c" is no continuation byte, so 2 is
    // returned and "c" is kept.
    while (n < bytes && n < promised && (uint8_t(text[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

}  // namespace

void SysUtf8Append(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top 4 bits, then 6, then 6.
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

void SysUtf16Append(std::u16string* out, uint32_t cp) {
    if (cp >= 0x10000) {
        // What remains fits in 20 bits, ten for each half: U+1F600 leaves 0xF600, giving D83D and
        // DE00.
        cp -= 0x10000;
        out->push_back(char16_t(0xD800 + (cp >> 10)));
        out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out->push_back(char16_t(cp));
    }
}

size_t SysUtf8Decode(const char* text, size_t bytes, uint32_t* codePoint) {
    if (bytes == 0)
        return 0;
    const uint32_t lead = uint8_t(text[0]);
    // min is the smallest code point that needs the chosen length; anything below it was written
    // in too many bytes.
    uint32_t cp, min;
    size_t extra;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        cp = lead & 0x1F, extra = 1, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        cp = lead & 0x0F, extra = 2, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        cp = lead & 0x07, extra = 3, min = 0x10000;
    } else {
        return 0;
    }
    // The sequence takes extra + 1 bytes, so this check keeps the loop below inside the text.
    if (extra >= bytes)
        return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const uint32_t c = uint8_t(text[k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        // Each byte adds six bits: E4 BD A0 goes from 4 to 0x13D to 0x4F60.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms would let "/" hide as C0 AF; surrogates and values
    // beyond Unicode are no characters.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *codePoint = cp;
    return extra + 1;
}

bool SysUtf16ToUtf8(const char16_t* text, size_t units, std::string* out) {
    // The output is emptied before the input is read, so text must not point into *out.
    out->clear();
    for (size_t i = 0; i < units;) {
        size_t taken;
        uint32_t cp = NextUtf16(text, units, i, &taken);
        // Zero from a nonzero unit marks a lone surrogate; a genuine U+0000 passes and is
        // converted.
        if (cp == 0 && text[i] != 0)
            return false;
        SysUtf8Append(out, cp);
        i += taken;
    }
    return true;
}

bool SysUtf8ToUtf16(const char* text, size_t bytes, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < bytes;) {
        uint32_t cp;
        size_t n = SysUtf8Decode(text + i, bytes - i, &cp);
        if (n == 0)
            return false;
        SysUtf16Append(out, cp);
        i += n;
    }
    return true;
}

std::string SysUtf16ToUtf8Lossy(const char16_t* text, size_t units) {
    std::string out;
    for (size_t i = 0; i < units;) {
        size_t taken;
        uint32_t cp = NextUtf16(text, units, i, &taken);
        SysUtf8Append(&out, cp == 0 && text[i] != 0 ? REPLACEMENT : cp);
        i += taken;
    }
    return out;
}

std::u16string SysUtf8ToUtf16Lossy(const char* text, size_t bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes;) {
        uint32_t cp;
        size_t n = SysUtf8Decode(text + i, bytes - i, &cp);
        if (n == 0) {
            cp = REPLACEMENT;
            // Skips the whole broken piece, so its continuation bytes do not each add another
            // U+FFFD.
            n = BrokenLength(text + i, bytes - i);
        }
        SysUtf16Append(&out, cp);
        i += n;
    }
    return out;
}
