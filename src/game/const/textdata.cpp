/*
 * Holds the text and font tables and answers lookups in them. The rows come from included content
 * files or are written out here, and static_asserts tie the array sizes to the counts callers use.
 * Lookups by index check it first and answer a bad one with null or, for a built-in text, an empty
 * string. A built-in text also depends on the system: its code page and the user's language choose
 * the column, with English as the fallback.
 */
#include "game/const/textdata.h"

#include "base/os/oslocale.h"
#include "game/const/tablecheck.h"

#include <iterator>

namespace {

const char16_t* const s_fileId[LANGUAGES][CONST_TEXT_FILES] = {
#include "textfile.inc"
};
static_assert(std::size(s_fileId) == LANGUAGES);

const uint32_t s_encrypted[] = {
#include "textencrypted.inc"
};
static_assert(std::size(s_encrypted) == CONST_TEXT_ENCRYPTED_WORDS);

const ConstTextEmb s_textEmb[] = {
#include "textemb.inc"
};
static_assert(std::size(s_textEmb) == TEXTEMBS);

const ConstFontData s_font[] = {
#include "font.inc"
};
static_assert(std::size(s_font) == CONST_FONTS);

// The position of a range is also the index into a font's glyphFile, so reordering the ranges
// would pair glyph files with the wrong characters. The end is exclusive: {0x21, 0x7F} covers 0x21
// to 0x7E.
const ConstCharRange s_charRange[] = {
    {0x21, 0x7F},     {0xA1, 0xFF},     {0x100, 0x180},   {0x391, 0x460},   {0x2010, 0x266B},
    {0x3000, 0x3020}, {0x3041, 0x3100}, {0x3105, 0x312A}, {0x3131, 0x318F}, {0xAC00, 0xD7A4},
    {0x4E00, 0x9FA6}, {0xF900, 0xFA6B}, {0xFF01, 0xFFE7},
};
static_assert(std::size(s_charRange) == CONST_FONT_CHAR_RANGES);

// The first number of a row must equal its position, as styles are looked up by position.
const ConstTextStyleData s_textStyle[] = {
    {0, 0, 0, 240, 240, 240, u"Body"},
    {1, 1, 0, 255, 255, 255, u"Emphasis"},
    {2, 0, 0, 180, 180, 180, u"Deemphasis"},
    {3, 0, 0x42, 255, 234, 184, u""},
    {4, 0, 0x42, 160, 160, 160, u""},
    {5, 0, 0x42, 255, 245, 223, u""},
    {6, 2, 0x40, 255, 241, 215, u""},
    {7, 3, 0x40, 255, 245, 223, u"Header1"},
    {8, 4, 0x40, 255, 234, 184, u"Header2"},
    {9, 6, 0x10, 235, 215, 160, u"BannerSub"},
    {10, 7, 0x10, 255, 235, 180, u""},
    {11, 5, 0x40, 240, 240, 240, u""},
    {12, 0, 0, 15, 15, 15, u""},
    {13, 3, 0, 0, 10, 32, u""},
    {14, 4, 0, 0, 21, 71, u""},
};
static_assert(std::size(s_textStyle) == CONST_TEXT_STYLES);

}  // namespace

const char16_t* const* ConstTextGetFileIds(uint32_t language) {
    if (!CONST_CHECK_INDEX(language, std::size(s_fileId), "index < arrsize(s_fileId)"))
        return nullptr;
    // A language without string files still gets a row, with null in its entries, so callers must
    // test the entries too.
    return s_fileId[language];
}

const uint32_t* ConstTextGetEncryptedSet() { return s_encrypted; }

// The result is either the language passed in or English, so it always fits the columns of a row.
// A western code page with German gives 3, with Korean 0.
uint32_t ConstTextEmbColumn(uint32_t codePage, uint32_t language) {
    // A language's column only where the system's code page can show it.
    switch (codePage) {
    case OS_CODEPAGE_WESTERN:
        if (language == OS_LANGUAGE_FRENCH || language == OS_LANGUAGE_GERMAN || language == OS_LANGUAGE_ITALIAN ||
            language == OS_LANGUAGE_SPANISH)
            return language;
        break;
    case OS_CODEPAGE_KOREAN:
        if (language == OS_LANGUAGE_KOREAN)
            return language;
        break;
    case OS_CODEPAGE_CHINESE_TRADITIONAL:
        if (language == OS_LANGUAGE_CHINESE_TRADITIONAL)
            return language;
        break;
    case OS_CODEPAGE_CHINESE_SIMPLIFIED:
        if (language == OS_LANGUAGE_CHINESE_SIMPLIFIED)
            return language;
        break;
    case OS_CODEPAGE_JAPANESE:
        if (language == OS_LANGUAGE_JAPANESE)
            return language;
        break;
    case OS_CODEPAGE_CENTRAL_EUROPEAN:
        if (language == OS_LANGUAGE_POLISH)
            return language;
        break;
    case OS_CODEPAGE_CYRILLIC:
        if (language == OS_LANGUAGE_RUSSIAN)
            return language;
        break;
    default:
        break;
    }
    // English itself ends here too, as does any code page not listed.
    return OS_LANGUAGE_ENGLISH;
}

const char16_t* ConstTextEmbGet(uint32_t textEmb) {
    // The answer is an empty text and not null, so callers can read it unchecked.
    if (!CONST_CHECK_INDEX(textEmb, TEXTEMBS, "textEmb < TEXTEMBS"))
        return u"";
    const ConstTextEmb& row = s_textEmb[textEmb];
    const char16_t* text = row.text[ConstTextEmbColumn(OsGetCodePage(), OsGetUserLanguage())];
    // Until a translation is supplied its column is empty; English beats
    // showing nothing.
    return text ? text : row.text[OS_LANGUAGE_ENGLISH];
}

const ConstFontData* ConstFontGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_font, index, "index < arrsize(s_font)");
}

const ConstCharRange* ConstFontGetCharRanges() { return s_charRange; }

const ConstTextStyleData* ConstTextStyleGetData(uint32_t index) {
    return CONST_TABLE_ROW(s_textStyle, index, "index < arrsize(s_textStyle)");
}
