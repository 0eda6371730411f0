// The grammar pass that ends every decode.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// source is coded text made only of literal segments, ending in TERM_FINAL;
// writes its display string into dest (emptied first), terminated by a 0,
// applying the language's grammar to the tags in square brackets the
// strings carry. A "\" takes the next unit literally; a tag the table does
// not know is logged and kept as it stands.
void TextFixupApply(const char16_t* source, TArray<char16_t>* dest, uint32_t language, uint32_t feminine);
// The same for a source whose length (units before its terminating 0) is known.
void TextFixupApply(const char16_t* source, uint32_t sourceUnits, TArray<char16_t>* dest, uint32_t language,
                    uint32_t feminine);

// The same through the span walk whatever tags the text holds; the form
// TextFixupApply takes for texts with tags that look at their neighbours.
// Every text gives the same display string through both.
void TextFixupApplyWalk(const char16_t* source, uint32_t sourceUnits, TArray<char16_t>* dest, uint32_t language,
                        uint32_t feminine);

// ---- The tag table ----

constexpr uint32_t FIXUP_TYPE_BREAK = 0;
constexpr uint32_t FIXUP_TYPE_ESCAPE = 1;
constexpr uint32_t FIXUP_TYPE_GENDER = 2;
constexpr uint32_t FIXUP_TYPE_PLURAL = 3;
constexpr uint32_t FIXUP_TYPE_MARKER = 4;
constexpr uint32_t FIXUP_TYPE_ARTICLE = 5;
constexpr uint32_t FIXUP_TYPE_PARTICLE = 6;

constexpr uint32_t FIXUP_POS_SUFFIX = 0;   // directly after a word
constexpr uint32_t FIXUP_POS_START = 1;    // not after a word
constexpr uint32_t FIXUP_POS_ANY = 2;

constexpr uint32_t FIXUP_LANGUAGE_ANY = 18;

// The speaker markers: the first makes the quoted tag f: take its plain
// form, the second its feminine form, whatever the player's setting.
#define FIXUP_SPEAKER_PLAIN u"spkm"
#define FIXUP_SPEAKER_FEMININE u"spkf"

struct TextFixupEntry {
    uint32_t language;   // 0 to 5, or FIXUP_LANGUAGE_ANY
    uint32_t type;
    uint32_t position;
    const char16_t* tag;   // the text between the brackets; a quoted tag: its name and first quote
};

// The entry for a tag hash (StrHashI of its text, 0 for an empty tag) in a
// language at a position; null when there is none.
const TextFixupEntry* FixupFind(uint32_t hash, uint32_t language, uint32_t position);
