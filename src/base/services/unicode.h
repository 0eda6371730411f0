// Character classes of wide characters: the letter test of the name rules,
// ASCII case mapping, the Unicode block table and the per-language table of
// CJK ideographs.
#pragma once

#include <cstdint>

constexpr int UNICODE_BLOCKS = 17;

// 1 for A-Z, a-z, Latin-1 and Latin Extended-A letters, Greek and Cyrillic,
// Hangul, Bopomofo, Hiragana, Katakana, CJK ideographs and the full-width
// Latin letters; else 0.
int UnicodeIsLetter(char16_t ch);
char16_t UnicodeToLowerAscii(char16_t ch);  // A-Z to a-z, all else unchanged
char16_t UnicodeToUpperAscii(char16_t ch);  // a-z to A-Z, all else unchanged
// The block index 0 to 16, or -1 for a character in none of them.
int UnicodeGetBlock(char16_t ch);
// For U+4E00-U+9FA5 the ideograph's language-availability bits (bit 6 or 7
// is set in every entry: 0x40 simplified Chinese, 0x10 traditional Chinese,
// 0x04 Japanese, ...); 0 for every other character.
uint8_t UnicodeCjkInfo(char16_t ch);
