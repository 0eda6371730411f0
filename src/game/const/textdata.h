// The tables that serve the text system and the fonts: the string files of
// each language, the set of enciphered strings, the built-in texts shown
// before any string file is there, the fonts with their glyph files and the
// text styles.
#pragma once

#include "game/const/table.h"

#include <cstdint>

constexpr uint32_t CONST_TEXT_FILES = 99;   // string files per language
// Words of the enciphered-string set: one bit per string id.
constexpr uint32_t CONST_TEXT_ENCRYPTED_WORDS = (TEXT_STRING_COUNT + 31) / 32;

constexpr uint32_t TEXTEMBS = 72;                // built-in texts
constexpr uint32_t CONST_TEXT_EMB_COLUMNS = 11;  // English to Russian, language ids 0 to 10

constexpr uint32_t CONST_FONTS = 120;
constexpr uint32_t CONST_FONT_CHAR_RANGES = 13;
constexpr uint32_t CONST_TEXT_STYLES = 15;

struct ConstTextEmb {
    uint32_t id;   // the row index
    // The columns by language id 0 to 10. The texts were written in each
    // language's 8-bit code page; we keep them as UTF-16. A column that has
    // no translation yet is null.
    const char16_t* text[CONST_TEXT_EMB_COLUMNS];
};

struct ConstFontData {
    uint32_t key[4];   // the font's key in the frame system's font registry
    uint32_t extentX;
    uint32_t extentY;
    // One archive path of a glyph file per character range, null where the
    // font has no glyphs for that range.
    const char16_t* glyphFile[CONST_FONT_CHAR_RANGES];
};

struct ConstCharRange {
    uint32_t first;   // first code point
    uint32_t end;     // one past the last
};

struct ConstTextStyleData {
    uint32_t id;   // the row index
    uint32_t font;
    uint32_t flags;   // meant for the frame system's text style registry
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    const char16_t* name;   // empty for the styles without one
};

// The CONST_TEXT_FILES string-file paths of a language (each an archive path
// whose characters encode the file id; null where the language has no file;
// file i holds string ids i * 1024 to i * 1024 + 1023). Null for a language
// of 18 or more.
const char16_t* const* ConstTextGetFileIds(uint32_t language);

// The enciphered-string set: bit i of word i / 32 set for string id i,
// CONST_TEXT_ENCRYPTED_WORDS words for TEXT_STRING_COUNT ids.
const uint32_t* ConstTextGetEncryptedSet();

// A built-in text in the user's language when the system's code page can
// show it, else in English; an empty text for an id of TEXTEMBS or more.
const char16_t* ConstTextEmbGet(uint32_t textEmb);
// The column ConstTextEmbGet takes for a code page class and a language
// (OsGetCodePage, OsGetUserLanguage).
uint32_t ConstTextEmbColumn(uint32_t codePage, uint32_t language);

const ConstFontData* ConstFontGetData(uint32_t index);   // null out of range
const ConstCharRange* ConstFontGetCharRanges();          // CONST_FONT_CHAR_RANGES entries
const ConstTextStyleData* ConstTextStyleGetData(uint32_t index);   // null out of range
