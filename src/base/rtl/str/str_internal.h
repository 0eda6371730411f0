// Shared pieces of the string functions; not part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

// The span of the next token at *cursor under the tokenizer's rules; false
// at the end of the text. Quotes are never part of the span.
bool StrTokenSpan(const char16_t** cursor, const char16_t* delimiters, const char16_t** token, unsigned* chars);

// One character of UTF-16 as UTF-8: reads s[0] and, when avail > 1 and it
// completes a surrogate pair, s[1]. Writes 1 to 4 bytes to out, returns
// their count and sets *used to the units read.
inline unsigned StrUtf8EncodeOne(const char16_t* s, size_t avail, uint8_t* out, unsigned* used) {
    unsigned c = s[0];
    *used = 1;
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c >= 0xD800 && c < 0xDC00 && avail > 1 && s[1] >= 0xDC00 && s[1] < 0xE000) {
        unsigned cp = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00u);
        *used = 2;
        out[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
        out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 4;
    }
    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
}

// One UTF-8 sequence at p, of which at most avail bytes may be read (a zero
// byte ends the text as well). Writes 0 to 2 units to out and returns their
// count; *consumed is the bytes taken, 0 when the text ends here or a
// sequence is cut short (the caller stops).
inline unsigned StrUtf8DecodeOne(const uint8_t* p, size_t avail, char16_t* out, unsigned* consumed) {
    *consumed = 0;
    if (!avail || !p[0])
        return 0;
    unsigned b = p[0];
    if (b < 0x80) {
        *consumed = 1;
        out[0] = static_cast<char16_t>(b);
        return 1;
    }
    unsigned follow;
    unsigned value;
    if (b >= 0xC0 && b <= 0xDF) {
        follow = 1;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        follow = 2;
        value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
        follow = 3;
        value = b & 0x07;
    } else {
        *consumed = 1;  // a stray continuation byte or an invalid lead: skipped
        return 0;
    }
    for (unsigned i = 1; i <= follow; ++i) {
        if (i >= avail || !p[i])
            return 0;
        if ((p[i] & 0xC0) == 0x80)
            value = (value << 6) | (p[i] & 0x3Fu);
    }
    *consumed = follow + 1;
    if (value < 0x10000) {
        out[0] = static_cast<char16_t>(value);
        return 1;
    }
    if (value > 0x10FFFF) {
        out[0] = 0xFFFD;
        return 1;
    }
    value -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (value >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    return 2;
}
