/*
 * Folds each character to one form by testing its code range, so that different ways of writing a
 * letter compare equal against the word table.
 */
#include "net/gamelib/chatfilter_internal.h"

namespace {

// Half-width katakana U+FF66 to U+FF9F as offsets from U+3041 in the
// hiragana block.
constexpr uint8_t s_halfWidthKana[0xFF9F - 0xFF66 + 1] = {
    81, 0,  2,  4,  6,  8,  66, 68, 70, 34, 91, 1,  3,  5,  7,  9,  10, 12, 14, 16,
    18, 20, 22, 24, 26, 28, 30, 32, 34, 37, 39, 41, 42, 43, 44, 45, 46, 49, 52, 55,
    58, 61, 62, 63, 64, 65, 67, 69, 71, 72, 73, 74, 75, 76, 78, 82, 90, 91,
};

}  // namespace

char16_t FilterNormalize(char16_t ch) {
    // Has to come first, because the result still goes through the ASCII rules: U+FF21 becomes 'A'
    // here and 'a' below.
    if (ch >= 0xFF01 && ch <= 0xFF5E)
        ch = char16_t(ch - 0xFEE0);
    if (ch <= 0xFF) {
        if (ch >= u'A' && ch <= u'Z')
            return char16_t(ch + 32);
        if ((ch >= 0x20 && ch <= 0x2F) || (ch >= 0x3A && ch <= 0x40) || (ch >= 0x5B && ch <= 0x60) ||
            (ch >= 0x7B && ch <= 0xBF))
            return u' ';
        return ch;
    }
    if ((ch >= 0x3000 && ch <= 0x301F) || (ch >= 0x2010 && ch <= 0x2670) || (ch >= 0xFF61 && ch <= 0xFF65))
        return u' ';
    // The two kana blocks lie 0x60 apart, so U+30A2 becomes U+3042.
    if (ch >= 0x30A1 && ch <= 0x30F6)
        return char16_t(ch - 0x60);
    if (ch >= 0xFF66 && ch <= 0xFF9F)
        return char16_t(0x3041 + s_halfWidthKana[ch - 0xFF66]);
    return ch;
}
