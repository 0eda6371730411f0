// The chat word filter's word table, generated at build time from
// chatfilter_words.txt by filtergen: a trie of normalised characters.
#pragma once

#include <cstdint>

// Filter levels 1 to 3 pick an action column.
constexpr int FILTER_LEVELS = 3;

// The ring of cursors the filter scans with holds words of at most
// FILTER_CURSORS - 1 characters; the generator refuses longer ones.
constexpr int FILTER_CURSORS = 17;
constexpr int FILTER_WORD_CHARS_MAX = FILTER_CURSORS - 1;

// Actions of a node at a level.
constexpr uint8_t FILTER_ACTION_NONE = 0;
constexpr uint8_t FILTER_ACTION_UNSPACED = 1;     // no space between the letters
constexpr uint8_t FILTER_ACTION_ANYWHERE = 2;     // also with spaces between them
constexpr uint8_t FILTER_ACTION_WORD_START = 3;   // unspaced, at the start of a word
constexpr uint8_t FILTER_ACTION_WHOLE_WORD = 4;   // unspaced, a whole word
constexpr uint8_t FILTER_ACTIONS = 5;

struct FilterRec {
    uint16_t character;    // normalised
    uint16_t firstChild;   // the children are contiguous and sorted by character
    uint16_t childCount;
    uint8_t level[FILTER_LEVELS];
};

// The roots are records 0 to g_filterRootCount - 1.
extern const FilterRec g_filterRecs[];
extern const unsigned g_filterRecCount;
extern const unsigned g_filterRootCount;

// The character the filter compares in place of ch: full-width forms as
// ASCII, capitals as small letters, punctuation and symbols as a space,
// katakana (full and half width) as hiragana. The generator checks that
// every word is written in characters this leaves unchanged.
char16_t FilterNormalize(char16_t ch);
