// The one reader of coded text.
//
// Every operation works on a range [data, term) of units. Validation comes
// in an asserting form (for text the program made itself) and a form that
// returns null, for text from outside; the other operations take text that
// has already been validated and assert on anything malformed, after
// logging the text they were reading.
#pragma once

#include "engine/text/text.h"

#include <cstdint>

// Argument units: WORD_VALUE_BASE + type, types 1 to 15.
inline bool IsParam(char16_t unit) { return unit > WORD_VALUE_BASE && unit <= WORD_VALUE_BASE + TEXT_PARAM_ID_LAST; }
inline bool IsParamSegment(char16_t unit) {
    return unit >= WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_FIRST && unit <= WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_LAST;
}
inline bool IsParamLiteral(char16_t unit) {
    return unit >= WORD_VALUE_BASE + TEXT_PARAM_LITERAL_FIRST && unit <= WORD_VALUE_BASE + TEXT_PARAM_LITERAL_LAST;
}
inline bool IsParamNumeric(char16_t unit) { return IsParam(unit) && !IsParamSegment(unit) && !IsParamLiteral(unit); }

// Validate flag: the checks for text from outside on top of the grammar:
// string ids up to TEXT_STRING_NONE, and no literal whose last character
// is a lone escape ("\" with nothing after it to escape).
constexpr uint32_t PARSER_VALIDATE_OUTSIDE = 1;

class CParser {
public:
    // One past the unit that ends the text (TERM_FINAL, or TERM_INTERMEDIATE
    // for a nested text), or null on error when assertOnError is false. A
    // complete coded text is valid when the result equals term, term being
    // one past its TERM_FINAL. Every form refuses numbers that do not fit
    // their width (32 bits, keys 64) and nesting beyond TEXT_NESTING_MAX.
    static const char16_t* Validate(const char16_t* data, const char16_t* term, bool assertOnError,
                                    uint32_t flags = 0);

    // The asserting validation of a text a decode starts on, which also
    // appends to ids what CollectIds gives and tells, as it does, whether any
    // segment carries a key: a text without nested texts has them all read
    // on the way.
    static const char16_t* ValidateForDecode(const char16_t* data, const char16_t* term, TArray<TextStringId>* ids,
                                             bool* keyed);

    // Appends the ids of the coded segments that can be resolved now: those
    // none of whose nested texts still holds a coded segment, each after the
    // ids of its nested texts, once per occurrence. Returns whether any
    // segment, at any depth, carries a key.
    static bool CollectIds(const char16_t* data, const char16_t* term, TArray<TextStringId>* ids);

    // The key of the last coded segment with this id, in reading order at
    // any depth; 0 when it has none or there is no such segment.
    static uint64_t FindKey(const char16_t* data, const char16_t* term, TextStringId id);

    // Copies the text into dest (appending), replacing every coded segment of
    // id whose nested texts hold only literal segments by a literal segment
    // holding string with that segment's arguments filled in; appends to ids
    // the segments that became resolvable in this step.
    static void Substitute(const char16_t* data, const char16_t* term, TextStringId id, const char16_t* string,
                           TArray<char16_t>* dest, TArray<TextStringId>* ids);
    // The same for a string whose length (units before its terminating 0) is
    // known; a 0 before that still ends it.
    static void Substitute(const char16_t* data, const char16_t* term, TextStringId id, const char16_t* string,
                           uint32_t stringUnits, TArray<char16_t>* dest, TArray<TextStringId>* ids);

    // The copy walk of TextResolveIds, appending to dest.
    static void ResolveIds(const char16_t* data, const char16_t* term, uint32_t firstType, uint32_t lastType,
                           TextResolveFunc resolver, TArray<char16_t>* dest);
};
