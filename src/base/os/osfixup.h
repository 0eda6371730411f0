// The rule lookup of the text system's fix-up tags.
//
// The text system cuts a decoded string into spans and replaces every tag in
// square brackets by what its rule gives. The rules live in one built-in
// table sorted by the case-insensitive hash of the tag text (StrHashI); this
// module owns the table and the search, so that every caller finds the same
// rule for the same question.
#pragma once

#include <cstdint>

// What a rule does with its tag (the rule's value).
constexpr uint32_t FIXUP_TYPE_BREAK = 0;
constexpr uint32_t FIXUP_TYPE_ESCAPE = 1;
constexpr uint32_t FIXUP_TYPE_GENDER = 2;
constexpr uint32_t FIXUP_TYPE_PLURAL = 3;
constexpr uint32_t FIXUP_TYPE_MARKER = 4;
constexpr uint32_t FIXUP_TYPE_ARTICLE = 5;
constexpr uint32_t FIXUP_TYPE_PARTICLE = 6;

// Where the tag stands: directly after a word, not after a word, or either.
constexpr uint32_t FIXUP_POS_SUFFIX = 0;
constexpr uint32_t FIXUP_POS_START = 1;
constexpr uint32_t FIXUP_POS_ANY = 2;

// Languages 0..5 are English, Korean, French, German, Italian, Spanish; a rule
// of this language holds in every language, and asking with it matches a
// rule of any language.
constexpr uint32_t FIXUP_LANGUAGE_ANY = 18;

struct FixupRule {
    uint32_t language;
    uint32_t type;       // handed back with the rule; the search never reads it
    uint32_t fixup;      // StrHashI of the tag text, the sort key
    uint32_t position;
};

constexpr unsigned FIXUP_RULE_COUNT = 59;

// Sorted by fixup, ascending as unsigned numbers. Among rules with one hash a
// rule for a single language stands before the every-language one, so that
// it takes precedence.
extern const FixupRule g_fixupRules[FIXUP_RULE_COUNT];

// The first rule whose hash is fixup and whose language and position match
// (either side's FIXUP_LANGUAGE_ANY / FIXUP_POS_ANY matches anything), or
// null. Any input is allowed.
const FixupRule* FixupFindRule(uint32_t fixup, uint32_t language, uint32_t position);
