#include "base/services/unicode.h"

#include <array>

namespace {

struct Range {
    char16_t first;
    char16_t last;
};

// Ordered, non-overlapping, inclusive; the index is the block number.
constexpr Range s_blocks[UNICODE_BLOCKS] = {
    {0x0000, 0x001F},  // control characters
    {0x0020, 0x007E},  // ASCII
    {0x00A1, 0x017F},  // Latin-1 and Latin Extended-A
    {0x0391, 0x045F},  // Greek and Cyrillic
    {0x2010, 0x20B5},  // general punctuation, super/subscripts, currency
    {0x2100, 0x266A},  // letter-like symbols to miscellaneous symbols
    {0x3000, 0x301F},  // CJK symbols and punctuation
    {0x3041, 0x3094},  // Hiragana
    {0x30A1, 0x30FE},  // Katakana
    {0x3105, 0x3129},  // Bopomofo
    {0x3131, 0x318E},  // Hangul compatibility Jamo
    {0x4E00, 0x9FA5},  // CJK unified ideographs
    {0xAC00, 0xD7A3},  // Hangul syllables
    {0xF900, 0xFA6A},  // CJK compatibility ideographs
    {0xFF01, 0xFF64},  // full-width forms
    {0xFF65, 0xFF9F},  // half-width Katakana
    {0xFFE0, 0xFFE6},  // full-width signs
};

constexpr Range s_letters[] = {
    {u'A', u'Z'},     {u'a', u'z'},     {0x00C0, 0x017F}, {0x0391, 0x045F}, {0x3131, 0x318E},
    {0xAC00, 0xD7A3}, {0x3105, 0x3129}, {0x3041, 0x3094}, {0x30A1, 0x30FE}, {0x4E00, 0x9FA5},
    {0xF900, 0xFA6A}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
};

constexpr char16_t CJK_FIRST = 0x4E00;
constexpr char16_t CJK_LAST = 0x9FA5;
constexpr unsigned CJK_COUNT = CJK_LAST - CJK_FIRST + 1;  // 20,902

// The per-language availability of each ideograph. The entries at the start
// of the range are the known ones; the rest hold 0x55, which passes every
// language mask the name rules apply (0x03, 0x0C, 0x10, 0xC0): the most
// permissive choice until real data replaces them.
constexpr std::array<uint8_t, CJK_COUNT> MakeCjkTable() {
    std::array<uint8_t, CJK_COUNT> table{};
    for (uint8_t& entry : table)
        entry = 0x55;
    constexpr uint8_t known[] = {85, 85, 128, 85, 128, 128, 128, 85};
    for (unsigned i = 0; i < sizeof(known); ++i)
        table[i] = known[i];
    return table;
}

constexpr std::array<uint8_t, CJK_COUNT> s_cjkInfo = MakeCjkTable();

}  // namespace

int UnicodeIsLetter(char16_t ch) {
    for (const Range& r : s_letters)
        if (ch >= r.first && ch <= r.last)
            return 1;
    return 0;
}

char16_t UnicodeToLowerAscii(char16_t ch) { return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch; }
char16_t UnicodeToUpperAscii(char16_t ch) { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; }

int UnicodeGetBlock(char16_t ch) {
    int lo = 0;
    int hi = UNICODE_BLOCKS - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (ch < s_blocks[mid].first)
            hi = mid - 1;
        else if (ch > s_blocks[mid].last)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

uint8_t UnicodeCjkInfo(char16_t ch) {
    if (ch < CJK_FIRST || ch > CJK_LAST)
        return 0;
    return s_cjkInfo[ch - CJK_FIRST];
}
